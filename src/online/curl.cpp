/*
 * Runs the curl program for one request and turns its output into a reply or a failure text.
 * curl_argv builds the arguments, run_curl feeds the token and body through descriptors and
 * records how the process ended, and reply_from_curl interprets that record.
 */
#include "online/curl.h"

#include "platform/child_process.h"
#include "platform/text.h"

namespace online {
// The two positions index request.args and may equal its size, which is why the loop runs one step
// past the end. With args {"-s", "URL"} and token_at 1 the result is -q -g -s --config - URL.
std::vector<std::string> curl_argv(const CurlRequest& request) {
    // curl honours -q, which skips the user's curlrc, only as the first argument. -g stops
    // brackets and braces in an address from being expanded.
    std::vector<std::string> argv{"-q", "-g"};
    for (std::size_t i = 0; i <= request.args.size(); ++i) {
        if (request.token && i == request.token_at) {
            // The token goes through stdin because command-line arguments can show up in process
            // listings.
            argv.push_back("--config");
            argv.push_back("-");
        }
        if (request.body && i == request.body_at) {
            argv.push_back("--data-binary");
            argv.push_back("@/dev/fd/3");
        }
        if (i < request.args.size()) argv.push_back(request.args[i]);
    }
    return argv;
}

CurlOutcome run_curl(const LinkSettings& settings, const CurlRequest& request,
                     const std::function<void(int)>& on_started) {
    platform::ChildCommand launch;
    launch.program = settings.curl_path;
    launch.args = curl_argv(request);
    // stdin: the config with the secret header, or nothing. fd 3: the body, when there is one.
    launch.inputs.push_back(request.token
                              ? "header = \"Authorization: Bearer " + *request.token + "\"\n"
                              : std::string());
    // The stdin entry above is pushed even when empty, so the body stays second and lands on fd 3.
    if (request.body) launch.inputs.push_back(*request.body);
    launch.on_started = on_started;

    platform::ChildRun run = platform::run_child(launch);
    CurlOutcome outcome;
    outcome.started = run.stage != platform::ChildRun::Stage::start_failed;
    outcome.waited = run.ran();
    outcome.exit_code = run.exit_code;
    outcome.error = std::move(run.error);
    outcome.out = std::move(run.out);
    outcome.err = std::move(run.err);
    return outcome;
}

// Expects the status code on the last line of the output: "{}\n200" gives body "{}" and status
// 200.
ReplyOrFailure reply_from_curl(const CurlOutcome& outcome) {
    ReplyOrFailure result;
    if (!outcome.started) {
        result.failure = "curl failed to start: " + outcome.error;
        return result;
    }
    if (!outcome.waited) {
        result.failure = outcome.error;
        return result;
    }
    if (outcome.exit_code != 0) {
        result.failure =
            std::string(platform::trim_unicode_space(platform::utf8_lossy(outcome.err)));
        if (result.failure.empty()) result.failure = "network error";
        return result;
    }
    std::string text = platform::utf8_lossy(outcome.out);
    HttpReply reply;
    // Searching from the end keeps newlines inside the body intact.
    std::size_t lf = text.rfind('\n');
    if (lf == std::string::npos) {
        reply.body = std::move(text);
    } else {
        const std::string_view trailer =
            platform::trim_unicode_space(std::string_view(text).substr(lf + 1));
        unsigned long value = 0;
        bool number = !trailer.empty();
        for (char c : trailer) {
            // Stopping once the value passes 65535 prevents overflow on long digit runs. "70000"
            // ends before this test can see it, so the range is checked again below and the status
            // becomes 0.
            if (c < '0' || c > '9' || value > 65535) {
                number = false;
                break;
            }
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        reply.status = (number && value <= 65535) ? static_cast<std::uint16_t>(value) : 0;
        text.resize(lf);
        reply.body = std::move(text);
    }
    result.reply = std::move(reply);
    return result;
}

}  // namespace online
