// The replacement under Wine with a health check shortened for the test.
//   replacement_probe.exe NEW_EXE VERSION SECONDS
//       replaces this very executable by NEW_EXE through the updater's own
//       apply_update_and_restart (a packaged run, a health check of SECONDS)
//       and ends, as the launcher does;
//   replacement_probe.exe
//       (as the script starts the old launcher again) appends "restarted" to
//       restarted.txt beside itself.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/standard_streams.hpp"
#include "core/diagnostic_sink.hpp"
#include "launcher/update/auto_updater.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    using namespace velmora;
    std::unique_ptr<platform::Platform> platform = platform::make_native_platform();
    if (argc == 1) {
        const std::string self = platform->executable_path();
        const std::string marker = self.substr(0, self.find_last_of('\\') + 1) + "restarted.txt";
        if (FILE* file = std::fopen(marker.c_str(), "ab")) {
            std::fputs("restarted\n", file);
            std::fclose(file);
        }
        return 0;
    }
    if (argc != 4) {
        std::fputs("usage: replacement_probe NEW_EXE VERSION SECONDS\n", stderr);
        return 2;
    }
    const launcher::BackendConfig config;
    launcher::AutoUpdater updater(*platform, config, "v1.1.0", std::nullopt, "Velmora_Launcher", true);
    updater.set_health_check_seconds(std::atoi(argv[3]));
    updater.apply_update_and_restart(argv[1], argv[2], platform::standard_output());
    return 1;  // reached only when the script could not be written or started
}
