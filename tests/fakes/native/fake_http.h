// A scripted HTTP/1.1 server on a free 127.0.0.1 port for native tests. It records every request
// (method, target, headers, body) and answers from a script per path: status, headers, body
// bytes, a delay, no Content-Length (the body ends with the connection), or closing early
// without reading the request body. It stands in for the online service, the mirrors and the
// update feed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

// One scripted answer. The defaults give a 200 with an empty body and a Content-Length of 0, for
// every request to the path.
struct FakeReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Waited out after the request is in the log and before the answer goes out; a
    // close_before_body reply skips it.
    int delay_ms = 0;
    bool no_content_length = false;  // body ends when the connection closes
    bool close_before_body = false;  // answer and hang up without reading the request body
    int times = -1;                  // how many requests this reply serves; -1: all of them
};

struct RecordedRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// One thread accepts connections and hands each to a worker thread of its own, which serves a
// single request and closes the socket. The test's thread and the workers share the scripts, the
// log and the head count under mutex_; stop_ is atomic because the accept loop reads it without
// the lock.
class FakeHttp {
public:
    FakeHttp() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which getsockname reads back below, so tests
        // can run side by side.
        addr.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 64);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last: the socket already listens and port_ is set, so a client may connect as
        // soon as the constructor returns.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeHttp() {
        // Set before the shutdown, so that the accept it wakes with an error ends the loop. The
        // accept thread is joined before the workers because it is the one that adds to workers_.
        // A worker still in a delay or waiting for its client holds the destructor up.
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
        for (auto& t : workers_) t.join();
    }

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Replies for a path (the target up to "?"); several are used in turn by their `times`.
    void script(const std::string& path, FakeReply reply) {
        std::lock_guard<std::mutex> g(mutex_);
        scripts_[path].push_back(std::move(reply));
    }

    std::vector<RecordedRequest> requests() const {
        std::lock_guard<std::mutex> g(mutex_);
        return log_;
    }
    // Counts logged requests, which can lag behind wait_for: a head is counted before its body is
    // read, while the log gets the request only afterwards.
    std::size_t request_count() const {
        std::lock_guard<std::mutex> g(mutex_);
        return log_.size();
    }
    // Waits until n requests have arrived (their head at least).
    bool wait_for(std::size_t n, int timeout_ms = 10000) {
        std::unique_lock<std::mutex> g(mutex_);
        return seen_cv_.wait_for(g, std::chrono::milliseconds(timeout_ms),
                                 [&] { return heads_seen_ >= n; });
    }

private:
    void serve() {
        while (!stop_) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stop_) return;
                continue;
            }
            std::lock_guard<std::mutex> g(mutex_);
            workers_.emplace_back([this, fd] { handle(fd); });
        }
    }

    // Appends whatever has arrived, up to 64 KiB; false means the peer closed or the read failed,
    // which callers treat alike.
    static bool read_some(int fd, std::string& buf) {
        char chunk[65536];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buf.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    void handle(int fd) {
        std::string buf;
        std::size_t head_end;
        while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
            if (!read_some(fd, buf)) {
                ::close(fd);
                return;
            }
        }
        RecordedRequest req;
        std::string head = buf.substr(0, head_end);
        // Bytes after the blank line are the start of the body and stay in buf for the read loop
        // below.
        buf.erase(0, head_end + 4);
        std::size_t line_end = head.find("\r\n");
        std::string first = head.substr(0, line_end);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
        // position 4.
        std::size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        req.method = first.substr(0, sp1);
        req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
        while (pos < head.size()) {
            std::size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                // Lower-casing lets the lookups of "expect" and "content-length" match however the
                // client spells them; a repeated header keeps its last value.
                std::transform(name.begin(), name.end(), name.begin(), ::tolower);
                std::size_t v = line.find_first_not_of(' ', colon + 1);
                req.headers[name] = v == std::string::npos ? "" : line.substr(v);
            }
            pos = e + 2;
        }
        // The reply is chosen before the head is counted, so a script added once wait_for returns
        // can't change the answer to a request already seen.
        FakeReply reply = take_reply(req.target.substr(0, req.target.find('?')));
        {
            std::lock_guard<std::mutex> g(mutex_);
            ++heads_seen_;
        }
        seen_cv_.notify_all();
        if (reply.close_before_body) {
            send_reply(fd, reply);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
            record(std::move(req));
            return;
        }
        // A client that sent this header may hold its body back until the interim answer comes.
        if (req.header("expect") == "100-continue") {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            ::send(fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
        }
        std::size_t want = 0;
        if (!req.header("content-length").empty()) want = std::stoull(req.header("content-length"));
        // Part of the body may already be in buf. If the client hangs up early, the shorter body
        // is recorded.
        while (buf.size() < want && read_some(fd, buf)) {
        }
        req.body = buf.substr(0, want);
        // Logged before the answer is sent, so a client that has its reply can rely on the request
        // being in requests().
        record(std::move(req));
        if (reply.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
        send_reply(fd, reply);
        ::shutdown(fd, SHUT_WR);
        // Let the client read everything before the socket goes.
        std::string rest;
        // Closing with unread input can reset the connection and cost the client the end of the
        // reply. So only the sending side is shut first, and the socket stays until the client
        // closes or is silent for 2 seconds.
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 2000) > 0 && read_some(fd, rest)) {
        }
        ::close(fd);
    }

    void record(RecordedRequest req) {
        std::lock_guard<std::mutex> g(mutex_);
        log_.push_back(std::move(req));
    }

    FakeReply take_reply(const std::string& path) {
        std::lock_guard<std::mutex> g(mutex_);
        auto it = scripts_.find(path);
        if (it == scripts_.end() || it->second.empty()) {
            FakeReply missing;
            missing.status = 404;
            missing.body = "not found";
            return missing;
        }
        FakeReply& r = it->second.front();
        // Copied first, since the erase below destroys the element r refers to. With replies of
        // times 1 and -1, the first request gets the first reply and later ones the second. A
        // reply with nothing queued behind it stays, even when its count reaches 0.
        FakeReply copy = r;
        if (r.times > 0 && --r.times == 0 && it->second.size() > 1) {
            it->second.erase(it->second.begin());
        }
        return copy;
    }

    static const char* reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 302: return "Found";
            case 401: return "Unauthorized";
            case 404: return "Not Found";
            case 413: return "Payload Too Large";
            case 500: return "Internal Server Error";
            default: return "Status";
        }
    }

    static void send_reply(int fd, const FakeReply& reply) {
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                          "\r\nConnection: close\r\n";
        for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
        if (!reply.no_content_length) {
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        }
        out += "\r\n" + reply.body;
        std::size_t done = 0;
        while (done < out.size()) {
            // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that has hung up into an error return instead of a SIGPIPE that would end the test
            // process.
            ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> workers_;
    mutable std::mutex mutex_;
    std::condition_variable seen_cv_;
    std::size_t heads_seen_ = 0;
    std::map<std::string, std::vector<FakeReply>> scripts_;
    std::vector<RecordedRequest> log_;
};

}  // namespace fakes
