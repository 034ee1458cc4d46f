// The command channel between pages and native code: one call as the framework hands it to the
// program's dispatcher, and the one-shot responder that answers it. The framework builds both;
// the dispatcher (shell/) never sees how the call travelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace framework {

using Bytes = std::vector<std::uint8_t>;

struct CommandCall {
    std::string name;   // the command name exactly as the page sent it
    std::string label;  // the calling window's label, taken from the web view, never the page
    bool raw = false;   // true when the body is raw bytes rather than JSON arguments
    nlohmann::json payload;  // the JSON arguments (null for a raw call)
    Bytes body;              // the raw body (empty for a JSON call)
    // Request headers whose names start with "x-", names lower-cased, values as received.
    std::vector<std::pair<std::string, std::string>> headers;
};

// A command's answer: a JSON value, raw bytes (an ArrayBuffer in the page) or a failure text
// (a plain-string rejection in the page).
struct Failure {
    std::string text;
};
// A JSON answer already written out, sent as it stands: for answers whose member order is part
// of their form, which a JSON value (members sorted by name) would lose.
struct JsonText {
    std::string text;
};
using Reply = std::variant<nlohmann::json, Bytes, Failure, JsonText>;

// Answers one call exactly once. Copies share the one answer; the first answer wins and later
// ones are ignored. When the last copy goes away unanswered the page gets a failure, so a call
// that a bug drops never hangs the page.
class Responder {
public:
    using Sink = std::function<void(Reply)>;

    Responder() = default;
    explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void ok(nlohmann::json value) const { send(Reply{std::move(value)}); }
    void bytes(Bytes data) const { send(Reply{std::move(data)}); }
    void fail(std::string text) const { send(Reply{Failure{std::move(text)}}); }
    void ok_text(std::string json_text) const { send(Reply{JsonText{std::move(json_text)}}); }
    void send(Reply reply) const {
        if (state_) state_->answer(std::move(reply));
    }
    bool answered() const { return !state_ || state_->done.load(); }

private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        ~State() {
            if (!done.load()) answer(Reply{Failure{"the command ended without an answer"}});
        }
        void answer(Reply reply) {
            bool expected = false;
            if (!done.compare_exchange_strong(expected, true)) return;
            if (sink) sink(std::move(reply));
        }
        Sink sink;
        std::atomic<bool> done{false};
    };
    std::shared_ptr<State> state_;
};

using CommandHandler = std::function<void(CommandCall call, Responder responder)>;

}  // namespace framework
