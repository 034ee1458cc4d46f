/*
 * Takes each call from its name to its one answer. The constructor indexes the table by name
 * length, provide swaps operations into rows, and dispatch finds the row, checks the arguments and
 * sends the work to a task, a pool queue or the calling thread. All three ways meet in run, which
 * calls the row's operation and turns an escaped exception into a failure reply. Jobs keep
 * pointers to the dispatcher and its rows, so it must outlive them, and operations should be
 * provided before calls arrive.
 */
#include "shell/dispatcher.h"

#include <stdexcept>

namespace shell {

namespace {

// Gives the exception's own message for standard exceptions; a null pointer or any other thrown
// type falls through to the fixed text.
std::string escaped_text(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "the command failed";
}

}  // namespace

std::string_view area_name(Area area) {
    switch (area) {
        case Area::shell:
            return "shell";
        case Area::overlay:
            return "overlay windows";
        case Area::tosu:
            return "tosu integration";
        case Area::osu:
            return "osu! installations";
        case Area::online:
            return "online link";
        case Area::replay:
            return "replays and videos";
        case Area::skins:
            return "skins";
        case Area::cursor:
            return "cursor capture";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new Area lacks a case.
    return "unknown";
}

std::string not_built_text(std::string_view command, Area area) {
    return std::string(command) + ": this part of Mireloquin is not built yet (" +
           std::string(area_name(area)) + ")";
}

// The index points into rows_, so rows_ must never grow, shrink or be reordered after this, and a
// copied dispatcher would still point at the rows of the first.
Dispatcher::Dispatcher(Host& host, std::shared_ptr<SharedState> sh, std::vector<CommandRow> rows)
    : host_(host), sh_(std::move(sh)), rows_(std::move(rows)) {
    for (const CommandRow& row : rows_) {
        // With 24 slots the longest name is 23 bytes, which tosu_set_close_with_app just reaches;
        // one byte more throws here, while the dispatcher is being built.
        if (row.name.size() >= by_length_.size()) throw std::logic_error("command name too long");
        by_length_[row.name.size()].push_back(&row);
    }
}

void Dispatcher::provide(std::string_view name, Operation op) {
    for (CommandRow& row : rows_)
        if (row.name == name) {
            // Only the operation changes and the row stays in place, so the pointers in by_length_
            // remain valid.
            row.op = std::move(op);
            return;
        }
    throw std::logic_error("no command " + std::string(name));
}

const CommandRow* Dispatcher::find(std::string_view name) const {
    // Must come before the index below, since the name comes from the caller and can have any
    // length. A call of "tosu_fix" is then compared only with the 8-byte names, such as have_map
    // and play_map.
    if (name.size() >= by_length_.size()) return nullptr;
    for (const CommandRow* row : by_length_[name.size()])
        if (row->name == name) return row;
    return nullptr;
}

void Dispatcher::run(const CommandRow& entry, std::shared_ptr<framework::CommandCall> call,
                     Args args, framework::Responder reply) {
    try {
        if (!entry.op) {
            reply.fail(not_built_text(entry.name, entry.owner));
            return;
        }
        CallContext ctx{host_, *sh_, *call};
        entry.op(ctx, args, reply);
    } catch (...) {
        reply.fail(escaped_text(std::current_exception()));
    }
}

bool Dispatcher::dispatch(framework::CommandCall call, framework::Responder reply) {
    const CommandRow* entry = find(call.name);
    if (!entry) {
        reply.fail("Command " + call.name + " not found");
        return false;
    }
    if (entry->runs == Runs::task) {
        auto shared = std::make_shared<framework::CommandCall>(std::move(call));
        host_.run_task([this, entry, shared, reply] {
            try {
                // Task rows take their arguments inside the task, so dispatch has already returned
                // true when a rejection is answered. The try around it is needed because run
                // catches only what the operation throws.
                Extracted ex = extract_args(entry->name, entry->args, *shared);
                if (ex.rejection) {
                    reply.fail(std::move(*ex.rejection));
                    return;
                }
                run(*entry, shared, std::move(ex.args), reply);
            } catch (...) {
                reply.fail(escaped_text(std::current_exception()));
            }
        });
        return true;
    }
    // Synchronous rows are refused on the calling thread, before anything of theirs runs.
    Extracted ex = extract_args(entry->name, entry->args, call);
    if (ex.rejection) {
        reply.fail(std::move(*ex.rejection));
        return true;
    }
    auto shared = std::make_shared<framework::CommandCall>(std::move(call));
    if (entry->runs == Runs::pool) {
        // The lambda is mutable so that args can be moved out of it, which is fine as the job runs
        // once.
        host_.run_blocking(entry->queue,
                           [this, entry, shared, args = std::move(ex.args), reply]() mutable {
                               run(*entry, shared, std::move(args), reply);
                           });
    } else {
        run(*entry, std::move(shared), std::move(ex.args), reply);
    }
    return true;
}

// For operations that go on to blocking work of their own. Only exceptions are answered here, so
// work itself must send the reply on success.
void on_pool(Host& host, std::string_view command, const framework::Responder& reply,
             std::function<void()> work) {
    // The name is copied because the view may not last until the job runs; the empty queue means
    // no order between such jobs.
    host.run_blocking("", [command = std::string(command), reply, work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& e) {
            reply.fail("the blocking work of " + command + " failed: " + e.what());
        } catch (...) {
            reply.fail("the blocking work of " + command + " failed");
        }
    });
}

}  // namespace shell
