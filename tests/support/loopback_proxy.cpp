/*
 * Accepts connections on a loopback port and serves each on its own thread. The accept loop hands
 * a client to serve, which reads the request head, records the request, connects to the local
 * target and then lets relay copy bytes both ways. Sockets, threads and recorded requests are
 * shared under mutex_. Serving threads shut their sockets down but leave closing them to the
 * destructor, which first stops the accept loop, then wakes and joins the rest.
 */
#include "support/loopback_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace velmora::testing {
namespace {

// Loops because send may take just part of the bytes. MSG_NOSIGNAL turns a write to a closed peer
// into an error return; without it SIGPIPE could end the whole test process.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

int connect_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// "127.0.0.1:8765" or "localhost:8765" -> 8765; 0 for any other host.
std::uint16_t loopback_port(std::string_view authority) {
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos) return 0;
    const std::string_view host = authority.substr(0, colon);
    if (host != "127.0.0.1" && host != "localhost") return 0;
    // stoi throws when there are no leading digits or the number does not fit an int; both become
    // 0, the same answer as a foreign host.
    try {
        const int port = std::stoi(std::string(authority.substr(colon + 1)));
        return port > 0 && port < 65536 ? static_cast<std::uint16_t>(port) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Copies bytes both ways until either side closes.
void relay(int a, int b) {
    char buffer[65536];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    for (;;) {
        // Ten seconds without traffic on either side also ends the relay, as does a poll error.
        if (::poll(fds, 2, 10000) <= 0) return;
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors go on to recv as well, whose result of 0 or less then ends the
            // relay.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            if (!send_all(fds[1 - i].fd, std::string_view(buffer, static_cast<std::size_t>(n)))) return;
        }
    }
}

}  // namespace

LoopbackProxy::LoopbackProxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("proxy: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so bind picks a free one and getsockname reads it back for port_.
    // The thread starts last, once the listener is ready for it.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("proxy: cannot listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackProxy::~LoopbackProxy() {
    // Set before the shutdown, so that the accept call it wakes with an error finds the flag and
    // returns instead of trying again.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // After this join nothing adds to connections_, so it can be walked below without the lock.
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // Wakes threads blocked in recv or poll. The lock is dropped before the joins because
        // serve takes it too.
        for (int fd : open_sockets_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& connection : connections_) connection.join();
    // Closed after the joins, so a descriptor number cannot be reused while a thread still works
    // with it.
    for (int fd : open_sockets_) ::close(fd);
    ::close(listener_);
}

std::string LoopbackProxy::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> LoopbackProxy::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackProxy::accept_loop() {
    for (;;) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (stopping_) return;
            continue;
        }
        std::lock_guard lock(mutex_);
        // A client accepted just as the proxy stops is closed here and gets no thread.
        if (stopping_) {
            ::close(client);
            return;
        }
        open_sockets_.push_back(client);
        connections_.emplace_back([this, client] { serve(client); });
    }
}

void LoopbackProxy::serve(int client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const std::size_t first_space = line.find(' ');
    const std::size_t second_space = line.find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos) return;
    const std::string method = line.substr(0, first_space);
    const std::string target = line.substr(first_space + 1, second_space - first_space - 1);
    {
        std::lock_guard lock(mutex_);
        // Recorded before the target is checked, so refused requests show up in requests() too.
        requests_.push_back(method + " " + target);
    }
    std::string authority, rest;
    if (method == "CONNECT") {
        authority = target;
    } else if (target.rfind("http://", 0) == 0) {
        const std::size_t path = target.find('/', 7);
        authority = target.substr(7, path == std::string::npos ? std::string::npos : path - 7);
        rest = method + " " + (path == std::string::npos ? "/" : target.substr(path)) + line.substr(second_space) +
               head.substr(line_end);
    }
    // A target in another form leaves authority empty and so yields port 0. That and a failed
    // connection both end in the 403.
    const std::uint16_t port = loopback_port(authority);
    const int upstream = port ? connect_loopback(port) : -1;
    if (upstream < 0) {
        send_all(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Listed so that the destructor can wake the relay on this socket and close it.
        open_sockets_.push_back(upstream);
    }
    const bool ready = method == "CONNECT" ? send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n")
                                           : send_all(upstream, rest);
    if (ready) relay(client, upstream);
    ::shutdown(upstream, SHUT_RDWR);
    ::shutdown(client, SHUT_RDWR);
}

}  // namespace velmora::testing
