// Single instance and deep links: a Unix socket in the program's private runtime folder, through
// which a second launch hands its arguments and working folder to the running program; and the
// desktop entry that makes the desktop hand mireloquin:// links to the program.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/result.h"

namespace framework {

class AppCore;
struct AppConfig;

class InstanceServer {
public:
    // Listens in dir; lock_fd is the held instance lock, kept (and released) with the server.
    static Result<std::unique_ptr<InstanceServer>> listen(std::shared_ptr<AppCore> core, const std::filesystem::path& dir,
                                                          int lock_fd);
    ~InstanceServer();
    void close();  // stops listening, removes the socket and gives the lock back (restart, exit)
    // The arguments of the later launches this program has taken, in order (the first 256).
    std::vector<std::vector<std::string>> received() const;

private:
    InstanceServer() = default;
    void serve();
    std::weak_ptr<AppCore> core_;
    std::filesystem::path path_;
    int fd_ = -1;
    int lock_fd_ = -1;
    std::thread thread_;
    std::atomic<bool> closed_{false};
    mutable std::mutex received_mutex_;
    std::vector<std::vector<std::string>> received_;
};

// What a start-up found: the server when this program is the one; handed when the running
// program took the arguments (the caller then exits 0); else why another copy, which holds the
// lock, could not be reached (the caller must not start beside it).
struct InstanceClaim {
    std::unique_ptr<InstanceServer> server;
    bool handed = false;
    std::string unreachable;
};

// Takes the instance lock in dir (a private folder, made when missing) and listens; when another
// launch holds the lock, hands the arguments to it, waiting up to `patience` for its socket.
Result<InstanceClaim> claim_instance(std::shared_ptr<AppCore> core, const std::filesystem::path& dir,
                                     const std::vector<std::string>& args, const std::string& cwd,
                                     std::chrono::milliseconds patience);

std::filesystem::path instance_lock_path(const std::filesystem::path& dir);

// The socket's path in a runtime folder.
std::filesystem::path instance_socket_path(const std::filesystem::path& dir);

// Writes <identifier>.desktop (Exec=<program> %u) and makes it the default handler of each scheme
// in mimeapps.list, under XDG_DATA_HOME and XDG_CONFIG_HOME (or their defaults below HOME).
Status register_desktop_schemes(const std::string& identifier, const std::string& product_name,
                                const std::string& program, const std::vector<std::string>& schemes);

// The Exec= value for a program path, quoted by the desktop entry rules.
std::string desktop_exec_line(const std::string& program);

}  // namespace framework
