/*
 * Keeps one copy of the program running per runtime folder and brings links to it. A launch that
 * wins the file lock gets a server whose thread takes one connection at a time; a launch that
 * loses sends its arguments as JSON over the socket and waits for the answer "ok". The server
 * thread posts the second-launch handler to the main thread instead of calling it. The lock's
 * descriptor passes to the server, which closes it last. The remaining code finds links among
 * arguments by scheme and writes the desktop entry and the default-handler lines that lead the
 * desktop to this program.
 */
#include "framework/gtk/instance.h"
#include "platform/text.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "framework/gtk/core.h"
#include "framework/paths.h"
#include "platform/atomic_write.h"

namespace framework {
namespace {

// In bytes, 1,048,576. read_all tests it after adding a piece of at most 8192 bytes, so a message
// of exactly this size still passes and the buffer stays at or below 1,056,768 bytes.
constexpr std::size_t max_message = 1 << 20;
// Limits only the record that received() returns; later launches are still answered and still
// reach the handler.
constexpr std::size_t max_received = 256;

// Reads errno, so it has to run before any call that may change it; that is why the callers build
// the text before they close a descriptor.
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// False when the path and its closing zero byte do not fit. On Linux sun_path has 108 bytes, so a
// path of 107 bytes passes and one of 108 is refused.
bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string s = path.string();
    if (s.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

bool write_all(int fd, const std::string& data) {
    std::size_t off = 0;
    while (off < data.size()) {
        // send may take only part of the data, so the loop goes on from off. MSG_NOSIGNAL turns a
        // peer that has gone into an error here; without it SIGPIPE would end the program.
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until end of stream, giving up after `timeout_ms` of silence or past the cap.
std::optional<std::string> read_all(int fd, int timeout_ms) {
    std::string out;
    char buf[8192];
    while (true) {
        // The timeout starts afresh with each piece that arrives, so a slow sender that keeps
        // sending is not cut off.
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return std::nullopt;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // A peer that closes without sending gives an empty string, not nullopt. Both callers turn
        // that down: it is not "ok" for hand_over and not a JSON object for serve.
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > max_message) return std::nullopt;
    }
}

// A fresh home has no applications folder yet.
Status write_atomically(const std::filesystem::path& target, const std::string& text) {
    std::error_code ec;
    // The error code is not looked at: when the folder cannot be made, the write below fails and
    // reports why.
    std::filesystem::create_directories(target.parent_path(), ec);
    std::string why;
    if (!platform::write_file_atomically(target, text, &why)) return fail(target.string() + ": " + why);
    return {};
}

// Takes the variable only when it holds an absolute path, else the fallback below HOME: with
// HOME=/home/u and XDG_DATA_HOME unset, ".local/share" gives /home/u/.local/share. Without HOME
// the result is empty, which the caller must test.
std::filesystem::path xdg_dir(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    if (v && *v && v[0] == '/') return v;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return std::filesystem::path(home) / fallback;
}

}  // namespace

std::filesystem::path instance_socket_path(const std::filesystem::path& dir) { return dir / "instance.sock"; }

namespace {

// no_listener means nothing was sent, so the caller may try again. unconfirmed means the
// connection was made and the message may have arrived, so trying again could deliver it twice.
enum class Handed { yes, no_listener, unconfirmed };

// Sends the arguments to the program listening in dir. A message that went out is never sent
// again, so the running program hears each launch once.
Handed hand_over(const std::filesystem::path& dir, const std::vector<std::string>& args, const std::string& cwd) {
    sockaddr_un addr;
    if (!fill_address(instance_socket_path(dir), addr)) return Handed::no_listener;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Handed::no_listener;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return Handed::no_listener;
    }
    nlohmann::json message = {{"args", args}, {"cwd", cwd}};
    // Arguments need not be valid UTF-8, and a strict dump would throw on them; replace puts a
    // substitution character in their place. The half-close after this marks the end of the
    // message: the server reads to end of stream before it answers, so without it both sides would
    // wait for each other.
    bool sent = write_all(fd, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    ::shutdown(fd, SHUT_WR);
    // The running program answers once it has taken the message; a program that hangs does not
    // keep this launch waiting for ever.
    auto ack = sent ? read_all(fd, 10000) : std::nullopt;
    ::close(fd);
    return ack && *ack == "ok" ? Handed::yes : Handed::unconfirmed;
}

}  // namespace

std::filesystem::path instance_lock_path(const std::filesystem::path& dir) { return dir / "instance.lock"; }

Result<InstanceClaim> claim_instance(std::shared_ptr<AppCore> core, const std::filesystem::path& dir,
                                     const std::vector<std::string>& args, const std::string& cwd,
                                     std::chrono::milliseconds patience) {
    auto folder = ensure_private_folder(dir);
    if (!folder) return fail(folder.error());
    auto lock_path = instance_lock_path(dir);
    // The lock belongs to the open file, so a child process that inherited the descriptor could
    // keep it locked after this program ends; O_CLOEXEC prevents that. O_NOFOLLOW makes the open
    // fail when the lock's name is a symbolic link.
    int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return fail(errno_text(lock_path.c_str()));
    // The lock decides which program is the one: it is held for the holder's whole life and
    // given back by the kernel however that ends, so a socket file alone never decides it.
    auto deadline = std::chrono::steady_clock::now() + patience;
    // Each round tries the lock first and the socket second. If the holder ends while this launch
    // waits, the next round takes the lock and this launch becomes the running program.
    while (true) {
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
            auto server = InstanceServer::listen(core, dir, lock);
            // listen() stores the lock's descriptor only after its last error return, so on
            // failure it is still this function's to close.
            if (!server) {
                ::close(lock);
                return fail(server.error());
            }
            InstanceClaim claim;
            claim.server = std::move(server.value());
            return claim;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            std::string e = errno_text(lock_path.c_str());
            ::close(lock);
            return fail(e);
        }
        // Another launch holds it: it listens as soon as it has it, so wait for its socket.
        switch (hand_over(dir, args, cwd)) {
        case Handed::yes:
            ::close(lock);
            return InstanceClaim{nullptr, true, {}};
        case Handed::unconfirmed:
            ::close(lock);
            return InstanceClaim{nullptr, false, "the running program took the arguments but did not confirm them"};
        case Handed::no_listener:
            break;
        }
        // Tested after an attempt, so even a patience of zero gets one try at the lock and one at
        // the socket. The wait for an answer is hand_over's own and does not count here.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(lock);
            return InstanceClaim{nullptr, false,
                                 "another copy of the program holds " + lock_path.string() + " but does not answer on " +
                                     instance_socket_path(dir).string()};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

Result<std::unique_ptr<InstanceServer>> InstanceServer::listen(std::shared_ptr<AppCore> core, const std::filesystem::path& dir,
                                                               int lock_fd) {
    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<InstanceServer> server(new InstanceServer());
    server->core_ = core;
    server->path_ = instance_socket_path(dir);
    sockaddr_un addr;
    if (!fill_address(server->path_, addr)) return fail("the socket path is too long: " + server->path_.string());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errno_text("socket"));
    // Only the lock's holder gets here: whatever socket is left is a stale one of a program that
    // ended without removing it.
    ::unlink(server->path_.c_str());
    ::fchmod(fd, 0600);
    // fd_ is not set yet, so the server's destructor would not close this descriptor and the error
    // path does it by hand.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        std::string e = errno_text(server->path_.c_str());
        ::close(fd);
        return fail(e);
    }
    ::chmod(server->path_.c_str(), 0600);
    // The descriptors are stored before the thread starts because serve() reads fd_ without a
    // lock.
    server->fd_ = fd;
    server->lock_fd_ = lock_fd;
    server->thread_ = std::thread([s = server.get()] { s->serve(); });
    return server;
}

std::vector<std::vector<std::string>> InstanceServer::received() const {
    std::lock_guard lock(received_mutex_);
    return received_;
}

void InstanceServer::serve() {
    while (!closed_.load()) {
        pollfd p{fd_, POLLIN, 0};
        // Wakes at least every 200 ms to look at closed_, which is how close() gets the thread to
        // end without a signal or a second descriptor.
        int r = ::poll(&p, 1, 200);
        if (r <= 0) continue;
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        auto text = read_all(client, 2000);
        // Parsing runs without exceptions: broken text gives a discarded value and missing text
        // gives null. Neither is an object, so both end as "bad".
        nlohmann::json message = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
        std::vector<std::string> args;
        std::string cwd;
        bool valid = message.is_object() && message.contains("args") && message["args"].is_array();
        if (valid) {
            for (auto& a : message["args"])
                if (a.is_string()) args.push_back(a.get<std::string>());
            if (message.contains("cwd") && message["cwd"].is_string()) cwd = message["cwd"].get<std::string>();
        }
        if (valid) {
            std::lock_guard lock(received_mutex_);
            if (received_.size() < max_received) received_.push_back(args);
        }
        // The answer comes after the launch is recorded and before the handler runs: "ok" says the
        // arguments were taken, not that they were dealt with, and a slow handler does not hold up
        // the second launch.
        write_all(client, valid ? "ok" : "bad");
        ::close(client);
        if (!valid) continue;
        // The core owns this server, so the server keeps only a weak reference; a strong one would
        // form a cycle and neither would be freed.
        auto core = core_.lock();
        if (!core) continue;
        core->post([core, args, cwd] {
            if (!core->on_second_instance) return;
            App app(core);
            try {
                core->on_second_instance(app, args, cwd);
            } catch (...) {
                std::fprintf(stderr, "mireloquin: second launch handler: %s\n", exception_text(std::current_exception()).c_str());
            }
        });
    }
}

void InstanceServer::close() {
    // The exchange lets the first caller through and turns later ones away, so an explicit close()
    // followed by the destructor does the work once.
    if (closed_.exchange(true)) return;
    if (thread_.joinable()) {
        if (std::this_thread::get_id() == thread_.get_id()) thread_.detach();
        else thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // The socket goes before the lock, so the next holder never finds ours.
    ::unlink(path_.c_str());
    // Closing the descriptor is what releases the lock.
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
}

InstanceServer::~InstanceServer() { close(); }

// ---- Deep links --------------------------------------------------------------------------------

std::vector<std::string> deep_link_arguments(const AppConfig& config, const std::vector<std::string>& args, bool skip_first) {
    std::vector<std::string> schemes;
    if (auto dl = config.plugins.find("deep-link"); dl != config.plugins.end() && dl->is_object()) {
        auto desktop = dl->find("desktop");
        if (desktop != dl->end() && desktop->is_object()) {
            auto list = desktop->find("schemes");
            if (list != desktop->end() && list->is_array())
                for (auto& s : *list)
                    if (s.is_string()) schemes.push_back(s.get<std::string>());
        }
    }
    std::vector<std::string> out;
    for (std::size_t i = skip_first ? 1 : 0; i < args.size(); ++i) {
        const std::string lower = platform::ascii_lower(args[i]);
        for (auto& s : schemes) {
            if (lower.rfind(s + ":", 0) == 0) {
                out.push_back(args[i]);
                break;
            }
        }
    }
    return out;
}

std::string desktop_exec_line(const std::string& program) {
    // Quoted argument rules of the desktop entry format, then the file's own string escaping of
    // backslashes.
    std::string quoted = "\"";
    // First pass, for the quoted argument: /opt/$a/5% becomes "/opt/\$a/5%%". A percent sign is
    // doubled because a single one starts a field code.
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') {
            quoted += "%%";
            continue;
        }
        quoted += c;
    }
    quoted += "\"";
    std::string escaped;
    // Second pass, over the first one's result: its backslashes are doubled in turn, so the
    // example ends as "/opt/\\$a/5%%". Swapping the passes would leave the added backslashes
    // unescaped.
    for (char c : quoted) {
        if (c == '\\') escaped += "\\\\";
        else if (c == '\n') escaped += "\\n";
        else escaped += c;
    }
    // Stands outside the quotes, since the format does not expand field codes inside a quoted
    // argument.
    return escaped + " %u";
}

Status register_desktop_schemes(const std::string& identifier, const std::string& product_name, const std::string& program,
                                const std::vector<std::string>& schemes) {
    auto data = xdg_dir("XDG_DATA_HOME", ".local/share");
    auto config = xdg_dir("XDG_CONFIG_HOME", ".config");
    if (data.empty() || config.empty()) return fail(std::string(unknown_path_text));
    std::string desktop_name = identifier + ".desktop";
    std::ostringstream entry;
    entry << "[Desktop Entry]\nType=Application\nName=" << product_name << "\nExec=" << desktop_exec_line(program)
          << "\nTerminal=false\nNoDisplay=true\nMimeType=";
    for (auto& s : schemes) entry << "x-scheme-handler/" << s << ";";
    entry << "\n";
    // Written before mimeapps.list, so a failure here leaves the defaults alone instead of naming
    // an entry that does not exist.
    if (auto written = write_atomically(data / "applications" / desktop_name, entry.str()); !written) return written;

    // mimeapps.list: our lines replace earlier ones for the same schemes; everything else stays.
    std::filesystem::path mimeapps = config / "mimeapps.list";
    std::vector<std::string> lines;
    {
        std::ifstream in(mimeapps);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    std::vector<std::string> out;
    bool in_defaults = false, placed = false;
    // The "=" is part of the match, so the scheme "demo" does not claim a line for "demo2".
    auto ours = [&](const std::string& line) {
        for (auto& s : schemes)
            if (line.rfind("x-scheme-handler/" + s + "=", 0) == 0) return true;
        return false;
    };
    auto add_ours = [&] {
        for (auto& s : schemes) out.push_back("x-scheme-handler/" + s + "=" + desktop_name);
        placed = true;
    };
    // With the scheme "demo", a group [Default Applications] holding
    // x-scheme-handler/demo=old.desktop and text/html=b.desktop comes out as the header, our demo
    // line, then the text/html line. The same key in another group is copied unchanged.
    for (auto& line : lines) {
        bool header = !line.empty() && line[0] == '[';
        if (header) {
            if (in_defaults && !placed) add_ours();
            in_defaults = line == "[Default Applications]";
            out.push_back(line);
            if (in_defaults && !placed) add_ours();
            continue;
        }
        if (in_defaults && ours(line)) continue;
        out.push_back(line);
    }
    // No such group was found, or the file is missing or empty: the group goes at the end, after a
    // blank line when there is text before it.
    if (!placed) {
        if (!out.empty() && !out.back().empty()) out.push_back("");
        out.push_back("[Default Applications]");
        add_ours();
    }
    std::string text;
    for (auto& l : out) text += l + "\n";
    return write_atomically(mimeapps, text);
}

Status App::register_link_schemes() const {
    std::vector<std::string> schemes;
    auto dl = core_->config.plugins.find("deep-link");
    if (dl != core_->config.plugins.end())
        for (auto& s : dl->value("desktop", nlohmann::json::object()).value("schemes", nlohmann::json::array()))
            if (s.is_string()) schemes.push_back(s.get<std::string>());
    // Without schemes nothing is written and the call counts as a success.
    if (schemes.empty()) return {};
    return register_desktop_schemes(core_->config.info.identifier, core_->config.info.product_name, core_->program_path, schemes);
}

void App::handle_link_arguments(const std::vector<std::string>& args) const {
    auto links = deep_link_arguments(core_->config, args, false);
    if (links.empty()) return;
    auto core = core_;
    // All links go out as one array in a single event, and arguments without a link cause no
    // event.
    nlohmann::json payload = links;
    core->post([core, payload] { core->deliver(std::string(opened_link_event), payload, nullptr, ""); });
}

}  // namespace framework
