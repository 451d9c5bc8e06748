// velmora_demo_backend --port N --data DIR --rest-key KEY [--exe FILE] [--signing-key FILE]
// Serves the demo web API and REST tables on 127.0.0.1 until it receives
// SIGINT or SIGTERM.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "demo_server.hpp"
#include "launcher/update/update_signature.hpp"

namespace {

// Returns 2, so that main can end with `return usage();` and a wrong command line is told apart
// from a failed start, which gives 1.
int usage() {
    std::cerr << "usage: velmora_demo_backend --port N --data DIR --rest-key KEY [--exe FILE] [--signing-key FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    velmora::demo::DemoOptions options;
    int port = 0;
    std::string update_secret_key;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        // Each flag takes a value, so a flag in last place is refused here, before argv[++i] could
        // pick up the null pointer that ends argv.
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (flag == "--port") {
            try {
                std::size_t used = 0;
                port = std::stoi(value, &used);
                // stoi stops at the first character that is no digit: "80x" gives 80 with used 2
                // against a size of 3, and is refused. Port 0 passes and lets the server choose a
                // free one.
                if (used != value.size() || port < 0 || port > 65535) return usage();
            } catch (const std::exception&) {
                return usage();
            }
        } else if (flag == "--data") {
            options.data_dir = value;
        } else if (flag == "--rest-key") {
            options.rest_key = value;
        } else if (flag == "--exe") {
            options.executable_file = value;
        } else if (flag == "--signing-key") {
            // Signs the offered update (${EXE_SIGNATURE} in version.json).
            std::ifstream in(value, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            auto key = velmora::launcher::parse_secret_key_file(text.str());
            if (!in || !key) {
                std::cerr << "velmora_demo_backend: no secret key in " << value << "\n";
                return 2;
            }
            update_secret_key = std::move(*key);
        } else {
            return usage();
        }
    }
    if (options.data_dir.empty()) return usage();

    // Wait for the end signal on this thread; the server threads must not
    // receive it.
    sigset_t end_signals;
    sigemptyset(&end_signals);
    sigaddset(&end_signals, SIGINT);
    sigaddset(&end_signals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, so this has to come before
    // start(). sigwait also needs the signals blocked, or their default action would end the
    // process.
    pthread_sigmask(SIG_BLOCK, &end_signals, nullptr);
    // A client that hangs up in the middle of a reply then makes the write fail instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        velmora::demo::DemoServer server(options);
        // Set before start(), so that the first request for the version document already finds the
        // key.
        server.set_update_secret_key(update_secret_key);
        server.start(port);
        // base_url() knows the port only after start(), and endl flushes the line at once for a
        // program reading it through a pipe.
        std::cout << "Velmora demo backend: " << server.base_url() << std::endl;
        int received = 0;
        sigwait(&end_signals, &received);
        server.stop();
    } catch (const std::exception& error) {
        std::cerr << "velmora_demo_backend: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
