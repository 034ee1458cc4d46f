// What an area may fill when it joins the program: its command rows, the neighbour slots the
// setup hook and the handlers call, and a hook that receives the application handle at setup.
// Each area has one `void install(shell::Joins&)` (src/<area>/install.h); the area list above
// the shell (src/areas.cpp) runs them all before the program starts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_table.h"
#include "shell/neighbours.h"

namespace framework {
class App;
}

namespace shell {

class Joins {
  public:
    using AppHook = std::function<void(const framework::App&)>;

    // The rows to fill (the whole table unless a test hands its own) and the neighbour set.
    // Rows that already carry an operation are the shell's own.
    explicit Joins(std::vector<CommandRow> rows = all_commands(),
                   Neighbours& slots = shell::neighbours());

    // Runs one area's install on its behalf; `area` is its folder name under src/.
    void join(std::string_view area, const std::function<void(Joins&)>& install);

    // Fills a row. Each row is filled by exactly one area: a row already filled, or a name the
    // table has no row for, throws std::logic_error naming the command and the areas.
    void provide(std::string_view command, Operation op);
    Neighbours& neighbours() { return slots_; }
    // Called by the setup hook with the application, before the shell's own setup work.
    void on_app(AppHook hook);

    // The area that filled a row ("shell" for the shell's own), or nothing while it is empty.
    std::optional<std::string> filled_by(std::string_view command) const;

    // For the program once every area has joined.
    std::vector<CommandRow> take_rows() { return std::move(rows_); }
    std::vector<AppHook> take_app_hooks() { return std::move(app_hooks_); }

  private:
    std::vector<CommandRow> rows_;
    std::vector<std::string> fillers_;  // per row; empty while the row is
    Neighbours& slots_;
    std::vector<AppHook> app_hooks_;
    std::string joining_;
};

}  // namespace shell
