/*
 * Starts a thread that nobody joins and turns the system's refusal of one into false.
 */
#include "platform/threads.h"

#include <system_error>
#include <thread>

namespace platform {

bool spawn_detached_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace platform
