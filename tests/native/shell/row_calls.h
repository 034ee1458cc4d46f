// A command run through an area's rows on the fake host, and its answer's JSON, for the tests of
// the rows an area joins.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "native/shell/calls.h"
#include "native/shell/fake_host.h"
#include "shell/dispatcher.h"

namespace shell::testing {

// Dispatches the call through the rows and runs the host's queued work until it is done.
inline std::shared_ptr<Answer> call_rows(FakeHost& host, std::shared_ptr<SharedState> sh,
                                         const std::vector<CommandRow>& rows, framework::CommandCall c) {
    Dispatcher d(host, std::move(sh), rows);
    auto a = std::make_shared<Answer>();
    d.dispatch(std::move(c), recorder(a));
    host.run_all();
    return a;
}

// The answer's JSON, whether it came as JSON text or as a value.
inline json answer_json(const Answer& a) {
    if (const auto* j = std::get_if<framework::JsonText>(&a.reply)) return json::parse(j->text);
    return value_of(a);
}

}  // namespace shell::testing
