/*
 * Carries one request per connection over a raw socket. process_and_close_socket wraps the
 * accepted socket in a ConnectionStream, publishes it to the handling thread through `current`,
 * runs httplib's request processing on it and then closes the socket. While httplib reads, the
 * stream keeps its own copy of the request head, which request_headers later splits into lines.
 * Reads and writes wait in short polls, so that the shared stopping flag ends them early.
 */
#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace velmora::demo {

namespace {

constexpr int POLL_SLICE_MS = 20;
constexpr auto IO_TIMEOUT = std::chrono::seconds(10);

// Set only while process_and_close_socket is handling a connection on this thread, null otherwise.
// It points to a local object, so it must not be kept beyond the request.
thread_local ConnectionStream* current = nullptr;

void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

// Waits in 20 ms slices so that a stop is noticed soon, and gives up after 10 s. A hangup or error
// counts as ready: the recv or send that follows then reports it.
bool ConnectionStream::wait_for(short events) const {
    auto deadline = std::chrono::steady_clock::now() + IO_TIMEOUT;
    while (!stopping_.load()) {
        pollfd entry{socket_, events, 0};
        int ready = ::poll(&entry, 1, POLL_SLICE_MS);
        if (ready > 0) return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
        if (ready < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return false;
}

bool ConnectionStream::is_readable() const { return wait_for(POLLIN); }
bool ConnectionStream::is_writable() const { return wait_for(POLLOUT); }

ssize_t ConnectionStream::read(char* data, size_t size) {
    if (!is_readable()) return -1;
    ssize_t n = ::recv(socket_, data, size, 0);
    if (n > 0 && !head_complete_) {
        // Searches the whole head again, as the blank line may be split between two reads. Keeping
        // end + 2 bytes leaves the last header's own CRLF and drops any body bytes that came
        // along.
        head_.append(data, static_cast<std::size_t>(n));
        auto end = head_.find("\r\n\r\n");
        if (end != std::string::npos) {
            head_.resize(end + 2);
            head_complete_ = true;
        }
    }
    return n;
}

ssize_t ConnectionStream::write(const char* data, size_t size) {
    if (!is_writable()) return -1;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process. The send may be partial, so n is counted, not size.
    const ssize_t n = ::send(socket_, data, size, MSG_NOSIGNAL);
    if (n > 0 && sent_ != nullptr) *sent_ += static_cast<std::uint64_t>(n);
    return n;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) address_of(address, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) address_of(address, ip, port);
}

std::vector<std::pair<std::string, std::string>> ConnectionStream::request_headers() const {
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t start = head_.find("\r\n");
    if (start == std::string::npos) return headers;
    start += 2;
    while (start < head_.size()) {
        auto end = head_.find("\r\n", start);
        if (end == std::string::npos) end = head_.size();
        std::string line = head_.substr(start, end - start);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            auto first = value.find_first_not_of(" \t");
            auto last = value.find_last_not_of(" \t");
            // For "Host: \ta b " the value is " \ta b ", first is 2 and last is 4, which gives "a
            // b". A blank value becomes empty.
            value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
            headers.emplace_back(line.substr(0, colon), std::move(value));
        }
        start = end + 2;
    }
    return headers;
}

bool ConnectionStream::peer_gone() const {
    pollfd entry{socket_, POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0) return false;
    if (entry.revents & (POLLHUP | POLLERR)) return true;
    char byte = 0;
    // Peeking leaves the byte for a later read. Zero means an orderly close.
    ssize_t n = ::recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

ConnectionStream* LoopbackServer::current_stream() { return current; }

bool LoopbackServer::process_and_close_socket(socket_t sock) {
    bool ok = false;
    {
        ConnectionStream stream(sock, stopping_, sent_);
        current = &stream;
        bool closed = false;
        // An exception must not skip the lines below, which reset `current` and close the socket.
        try {
            // Handlers answer byte ranges themselves: this httplib would
            // also cut the body of an answer that is not a 206.
            ok = process_request(stream, true, closed, [](httplib::Request& request) { request.ranges.clear(); });
        } catch (...) {
            ok = false;
        }
        current = nullptr;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace velmora::demo
