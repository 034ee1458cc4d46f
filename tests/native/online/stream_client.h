// A raw loopback HTTP client for the stream server's tests: it sends exactly the bytes given
// (broken requests too) and reads one answer back, framed by Content-Length or chunks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stream_client {

struct Reply {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [n, v] : headers)
            if (n == name) return v;
        return std::nullopt;
    }
    bool closes() const { return header("connection") == std::optional<std::string>("close"); }
};

inline int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A listening socket on 127.0.0.1:port, or -1 when the port is taken.
inline int hold_port(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;  // as servers do: connections left from before do not count
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

class Reader {
  public:
    explicit Reader(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10))
        : fd_(fd), limit_(limit) {}

    // One answer; nothing when the connection closed or stalled first. A HEAD answer has no body.
    std::optional<Reply> read(bool head = false) {
        Reply r;
        std::string line;
        if (!line_(line) || line.size() < 12 || line.compare(0, 5, "HTTP/") != 0) return std::nullopt;
        r.status = std::stoi(line.substr(9, 3));
        while (true) {
            if (!line_(line)) return std::nullopt;
            if (line.empty()) break;
            const auto colon = line.find(':');
            std::string name = line.substr(0, colon);
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            r.headers.emplace_back(std::move(name), std::move(value));
        }
        if (head || r.status == 100) return r;
        if (r.header("transfer-encoding") == std::optional<std::string>("chunked")) {
            while (true) {
                if (!line_(line)) return std::nullopt;
                const auto size = std::stoul(line, nullptr, 16);
                std::string part;
                if (!bytes_(size + 2, part)) return std::nullopt;
                r.body += part.substr(0, size);
                if (size == 0) break;
            }
        } else if (const auto length = r.header("content-length")) {
            if (!bytes_(std::stoul(*length), r.body)) return std::nullopt;
        }
        return r;
    }

    // True when the server closed the connection (end of stream) within the limit.
    bool closed() { return buf_.empty() && fill_() == 0; }

  private:
    // Bytes read; 0 at the end of the stream, -1 on a stall or error.
    long fill_() {
        pollfd p{fd_, POLLIN, 0};
        const auto waited = ::poll(&p, 1, static_cast<int>(limit_.count()));
        if (waited <= 0) return -1;
        char chunk[16384];
        const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) buf_.append(chunk, static_cast<std::size_t>(n));
        return n;
    }
    bool line_(std::string& out) {
        while (true) {
            const auto end = buf_.find("\r\n");
            if (end != std::string::npos) {
                out = buf_.substr(0, end);
                buf_.erase(0, end + 2);
                return true;
            }
            if (fill_() <= 0) return false;
        }
    }
    bool bytes_(std::size_t n, std::string& out) {
        while (buf_.size() < n)
            if (fill_() <= 0) return false;
        out = buf_.substr(0, n);
        buf_.erase(0, n);
        return true;
    }

    int fd_;
    std::chrono::milliseconds limit_;
    std::string buf_;
};

// One request on a connection of its own.
inline std::optional<Reply> round_trip(std::uint16_t port, std::string_view request, bool head = false) {
    const int fd = connect_to(port);
    if (fd < 0) return std::nullopt;
    std::optional<Reply> r;
    if (send_all(fd, request)) r = Reader(fd).read(head);
    ::close(fd);
    return r;
}

}  // namespace stream_client
