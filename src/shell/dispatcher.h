// The dispatcher: matches a call's name exactly against the table, takes the arguments, runs the
// command where its row says and answers once. Matching allocates nothing.
#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "shell/command_table.h"

namespace shell {

class Dispatcher {
  public:
    Dispatcher(Host& host, std::shared_ptr<SharedState> sh, std::vector<CommandRow> rows);

    // A subsystem's operation in place of the row's default.
    void provide(std::string_view name, Operation op);

    // Answers the call (now, or from its task or pool job). False for an unknown name, which is
    // answered "Command {} not found".
    bool dispatch(framework::CommandCall call, framework::Responder reply);

    const CommandRow* find(std::string_view name) const;
    const std::vector<CommandRow>& rows() const { return rows_; }
    void set_shared_state(std::shared_ptr<SharedState> sh) { sh_ = std::move(sh); }

  private:
    void run(const CommandRow& entry, std::shared_ptr<framework::CommandCall> call, Args args,
             framework::Responder reply);

    Host& host_;
    std::shared_ptr<SharedState> sh_;
    std::vector<CommandRow> rows_;
    // Rows grouped by name length (names are 7 to 23 bytes).
    std::array<std::vector<const CommandRow*>, 24> by_length_;
};

}  // namespace shell
