// Single instance and deep links: a Unix socket in the program's private runtime folder, through
// which a second launch hands its arguments and working folder to the running program; and the
// desktop entry that makes the desktop hand mireloquin:// links to the program.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/result.h"

namespace framework {

class AppCore;
struct AppConfig;

// True when a running instance took the arguments (the caller then exits 0).
bool hand_to_running_instance(const std::filesystem::path& dir, const std::vector<std::string>& args,
                              const std::string& cwd);

class InstanceServer {
public:
    static Result<std::unique_ptr<InstanceServer>> listen(std::shared_ptr<AppCore> core, const std::filesystem::path& dir);
    ~InstanceServer();
    void close();  // stops listening and removes the socket (before a restart, at exit)

private:
    InstanceServer() = default;
    void serve();
    std::weak_ptr<AppCore> core_;
    std::filesystem::path path_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> closed_{false};
};

// The socket's path in a runtime folder.
std::filesystem::path instance_socket_path(const std::filesystem::path& dir);

// Writes <identifier>.desktop (Exec=<program> %u) and makes it the default handler of each scheme
// in mimeapps.list, under XDG_DATA_HOME and XDG_CONFIG_HOME (or their defaults below HOME).
Status register_desktop_schemes(const std::string& identifier, const std::string& product_name,
                                const std::string& program, const std::vector<std::string>& schemes);

// The Exec= value for a program path, quoted by the desktop entry rules.
std::string desktop_exec_line(const std::string& program);

}  // namespace framework
