// Calls made the way the framework hands them to the dispatcher, and what they answered, for the
// tests that run commands through a table.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "framework/command.h"
#include "shell/args.h"

namespace shell::testing {

using nlohmann::json;

// Builds commands in the shapes a page can send and catches the reply for a test to look at. The
// test and the responder share one Answer: dispatch a json_call or raw_call, let the queued work
// run, then read the reply with failure or value_of. Before answered is set, reply holds just its
// default value, so a test about timing has to check the flag.
struct Answer {
    bool answered = false;
    framework::Reply reply;
};

inline framework::Responder recorder(std::shared_ptr<Answer> a) {
    return framework::Responder([a](framework::Reply r) {
        a->answered = true;
        a->reply = std::move(r);
    });
}

// A reply of another kind gives a marker text instead of throwing, so the comparison in the test
// fails with something readable.
inline std::string failure(const Answer& a) {
    const auto* f = std::get_if<framework::Failure>(&a.reply);
    return f ? f->text : "<not a failure>";
}

inline json value_of(const Answer& a) {
    const auto* j = std::get_if<json>(&a.reply);
    return j ? *j : json("<not json>");
}

inline framework::CommandCall json_call(std::string name, json payload) {
    framework::CommandCall c;
    c.name = std::move(name);
    c.payload = std::move(payload);
    return c;
}

inline framework::CommandCall raw_call(std::string name, framework::Bytes body = {1, 2, 3}) {
    framework::CommandCall c;
    c.name = std::move(name);
    c.raw = true;
    c.body = std::move(body);
    return c;
}

inline json good_value(Kind kind) {
    // 0.5 and 0.25 are exact in binary, so they still compare equal after a trip through a 32-bit
    // float.
    switch (kind) {
        case Kind::text:
            return "t";
        case Kind::boolean:
            return true;
        case Kind::real:
            return 0.5;
        case Kind::real32:
            return 0.25;
        case Kind::u8:
        case Kind::u32:
            return 7;
        case Kind::u64:
            return 123;
        case Kind::texts:
            return json::array({"a"});
        case Kind::bytes:
            return json::array({0, 255});
        case Kind::rects:
            return json::array({json::array({1, -2, 3, 4})});
        case Kind::score_states:
            return json::array({json::array({1, 2, 3, 4, 5, 6, 7})});
        case Kind::layout_map:
            // Leaves out mon, ax and ay, so that a test can see what the reader fills in.
            return json{{"chat", {{"enabled", false}, {"fx", 0.5}, {"fy", 1}}}};
        default:
            return nullptr;
    }
}

// A key the page sends (not the app handle, the shared state or the raw request).
inline bool is_json_arg(const ArgRule& a) {
    return a.kind != Kind::app && a.kind != Kind::sh && a.kind != Kind::raw;
}

}  // namespace shell::testing
