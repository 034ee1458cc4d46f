// One row per command: name, arguments in the order they are taken, result kind, where it runs,
// which part of the program does its work, and the operation. Each owning area contributes its
// rows (commands_<area>.cpp); the dispatcher joins them.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/command.h"
#include "shell/args.h"
#include "shell/host.h"
#include "shell/shared_state.h"

namespace shell {

enum class ResultKind : std::uint8_t {
    nothing,
    truth,
    text,
    text_or_nothing,
    texts,
    reals,
    record,
    record_or_nothing,
    three_valued,
    raw_bytes,
    never,
};

// Where a command's operation is called. `main`: the event loop (flags, windows, GTK); `pool`:
// the blocking pool, in call order per queue (files, processes, folders), or in no order when the
// row names no queue (network waits); `task`: a worker task
// that takes its own arguments.
enum class Runs : std::uint8_t { main, pool, task };

enum class Area : std::uint8_t { shell, overlay, tosu, osu, online, replay, skins, cursor };
std::string_view area_name(Area area);

struct CallContext {
    Host& host;
    SharedState& sh;
    const framework::CommandCall& call;
};

using Operation =
    std::function<void(CallContext& ctx, const Args& args, const framework::Responder& reply)>;

// Runs an operation's slow half on the host's blocking pool, on no queue of its own. An exception
// that escapes `work` answers the call with "the blocking work of {command} failed[: what]"; the
// work answers every other way itself.
void on_pool(Host& host, std::string_view command, const framework::Responder& reply,
             std::function<void()> work);

struct CommandRow {
    std::string_view name;
    std::vector<ArgRule> args;
    ResultKind result = ResultKind::nothing;
    Runs runs = Runs::main;
    Area owner = Area::shell;
    std::string_view queue;  // the pool queue of a `pool` row (one per file it works on)
    Operation op;            // empty: the area's work is not part of the program yet
};

// "{command}: this part of Mireloquin is not built yet ({area})"
std::string not_built_text(std::string_view command, Area area);

// The parts, one per owning area.
std::vector<CommandRow> shell_commands();
std::vector<CommandRow> overlay_commands();
std::vector<CommandRow> tosu_commands();
std::vector<CommandRow> osu_commands();
std::vector<CommandRow> online_commands();
std::vector<CommandRow> replay_commands();
std::vector<CommandRow> skins_commands();
std::vector<CommandRow> cursor_commands();

// All 101 rows.
std::vector<CommandRow> all_commands();

// The raw request's headers as a raw-body command reads them (x-name percent-decoded).
std::string raw_header(const CallContext& ctx, std::string_view name);

}  // namespace shell
