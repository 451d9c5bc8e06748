/*
 * Runs the demo server inside the test and builds the launcher configuration that leads to it. The
 * fault shorthands each fill one demo::Fault and hand it to the server under a route, so a test
 * sets them before the request they should affect. A separate class holds a bare loopback port for
 * connections that are refused or stall.
 */
#include "support/demo_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "net/http_client.hpp"

namespace velmora::testing {

const char* const TEST_REST_KEY =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJyb2xlIjoiYW5vbiIsInJlZiI6InRlc3QtdmVsbW9yYSJ9."
    "T3N0LXNpZ25hdHVyZS1mb3ItdGhlLWxvb3BiYWNrLWRhdGFiYXNlLW9ubHk";

namespace {

demo::DemoOptions demo_options(const std::string& rest_key) {
    demo::DemoOptions options;
    options.data_dir = VELMORA_DEMO_DATA_DIR;
    options.rest_key = rest_key;
    return options;
}

// Returns an open socket that the caller must close and stores the port the system chose for it.
// Binding to port 0 asks for a free one, so tests running side by side do not collide.
int bound_socket(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket() failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind() failed");
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// The argument is moved away first, so the server options must read the member rest_key_. That
// works because rest_key_ is declared before server_ and members are initialised in declaration
// order.
DemoBackend::DemoBackend(std::string rest_key) : rest_key_(std::move(rest_key)), server_(demo_options(rest_key_)) {
    net::global_init();
    server_.start();
}

launcher::BackendConfig DemoBackend::config() const {
    launcher::BackendConfig config;
    config.api_base_url = server_.base_url();
    config.site_url = server_.base_url();
    config.rest_url = server_.base_url() + "/rest/v1";
    config.rest_key = rest_key_;
    // The same 400 ms goes into all four time-outs, so a test of a stalled route ends soon; a test
    // may change them in the returned copy.
    auto short_wait = std::chrono::milliseconds(400);
    config.timeouts = {short_wait, short_wait, short_wait, short_wait};
    return config;
}

void DemoBackend::fail_with_status(const std::string& route, int status, std::string body, std::string content_type) {
    demo::Fault fault;
    fault.kind = demo::Fault::Kind::status;
    fault.status = status;
    fault.body = std::move(body);
    fault.content_type = std::move(content_type);
    server_.set_fault(route, std::move(fault));
}

void DemoBackend::fail(const std::string& route, demo::Fault::Kind kind, std::size_t cut_after) {
    demo::Fault fault;
    fault.kind = kind;
    fault.cut_after = cut_after;
    server_.set_fault(route, std::move(fault));
}

void DemoBackend::redirect(const std::string& route, std::string location, int status) {
    demo::Fault fault;
    fault.kind = demo::Fault::Kind::redirect;
    fault.status = status;
    fault.location = std::move(location);
    server_.set_fault(route, std::move(fault));
}

void DemoBackend::trickle(const std::string& route, std::size_t piece, std::chrono::milliseconds interval) {
    demo::Fault fault;
    fault.kind = demo::Fault::Kind::trickle;
    // A trickle has no cut, so cut_after carries the piece size here: piece 1 with an interval of
    // 50 ms sends about 20 bytes a second.
    fault.cut_after = piece;
    fault.interval = interval;
    server_.set_fault(route, std::move(fault));
}

LoopbackPort::LoopbackPort(Mode mode) {
    socket_ = bound_socket(port_);
    // The socket is closed by hand before the throw, because the destructor does not run for an
    // object whose constructor fails.
    if (mode == Mode::stall && ::listen(socket_, 16) != 0) {
        ::close(socket_);
        throw std::runtime_error("listen() failed");
    }
}

LoopbackPort::~LoopbackPort() { ::close(socket_); }

std::string LoopbackPort::url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace velmora::testing
