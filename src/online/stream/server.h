// The stream server's listener on 127.0.0.1: the first free port of the range, served while the
// switch is on, closed within half a second of it going off however many clients hang. One
// thread watches every connection (a slow client holds no thread); only /proxy calls, which wait
// on the service, go to the request pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "online/stream/handler.h"
#include "online/stream/pool.h"
#include "shell/shared_state.h"

namespace online::stream {

struct ServerOptions {
    std::uint16_t first_port = 24060;
    unsigned port_count = 10;
    std::chrono::milliseconds watch{100};  // how often the switch is looked at (at most 500 ms)
    // A connection's whole request head must come within this, from when it opened or its last
    // answer went; a kept-alive connection left idle as long is closed too.
    std::chrono::milliseconds head_deadline{5000};
    std::shared_ptr<RequestPool> pool;    // empty: the process's own
    RequestPool::Spawn spawn;             // the server thread and the listener; empty: std::thread
};

// The pool every server of the process shares, so that a quick off and on never doubles it.
std::shared_ptr<RequestPool> process_request_pool();

// The body of the server thread: binds, serves while `enabled` stays set, then records port 0
// and clears `alive` (in that order); serves again when the switch came back on meanwhile.
void stream_server_thread(std::shared_ptr<shell::StreamState> state, StreamDeps deps,
                          ServerOptions options);

// Starts the server thread unless one is alive.
void start_stream_server(std::shared_ptr<shell::StreamState> state, StreamDeps deps,
                         ServerOptions options = {});

}  // namespace online::stream
