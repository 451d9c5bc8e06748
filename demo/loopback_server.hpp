// An httplib server that handles one request per connection on a socket
// stream of its own, so that it can keep the request head exactly as it
// arrived (header order and case) and give up promptly when asked to stop.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::demo {

class ConnectionStream final : public httplib::Stream {
public:
    // `sent` (optional) counts every byte written to the socket.
    ConnectionStream(int socket, const std::atomic<bool>& stopping, std::atomic<std::uint64_t>* sent = nullptr)
        : socket_(socket), stopping_(stopping), sent_(sent) {}

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* data, size_t size) override;
    ssize_t write(const char* data, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return socket_; }

    // The header lines of the request, in the order received.
    std::vector<std::pair<std::string, std::string>> request_headers() const;
    // True once the peer has closed its side (or the connection broke).
    bool peer_gone() const;

private:
    bool wait_for(short events) const;

    int socket_;
    const std::atomic<bool>& stopping_;
    std::atomic<std::uint64_t>* sent_;
    std::string head_;  // bytes read until the end of the request head
    bool head_complete_ = false;
};

class LoopbackServer final : public httplib::Server {
public:
    // `sent` (optional) counts the bytes written to every connection.
    explicit LoopbackServer(const std::atomic<bool>& stopping, std::atomic<std::uint64_t>* sent = nullptr)
        : stopping_(stopping), sent_(sent) {}

    // The stream of the connection being handled on the calling thread.
    static ConnectionStream* current_stream();

private:
    bool process_and_close_socket(socket_t sock) override;

    const std::atomic<bool>& stopping_;
    std::atomic<std::uint64_t>* sent_;
};

}  // namespace velmora::demo
