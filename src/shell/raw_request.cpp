/*
 * Reads one request header for a command, undoing percent-encoding only when asked for "x-name".
 */
#include "shell/command_table.h"
#include "shell/percent_decode.h"

namespace shell {

std::string raw_header(const CallContext& ctx, std::string_view name) {
    std::string value = header_text(ctx.call.headers, name);
    if (name == "x-name") return percent_decode_header(value);
    return value;
}

}  // namespace shell
