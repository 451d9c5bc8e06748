// Stands in for the packaged launcher in the replacement test under Wine
// (scripts/windows/test-wine.sh, step "update"): asks the web API given as
// the first argument for the version record, downloads and verifies the
// offered executable, then writes and starts the replacement script and
// exits, exactly as the update dialog drives the engine.
//   update_probe.exe <version api address> <site address>
#include <iostream>
#include <string>

#include "launcher/auto_updater.hpp"
#include "launcher/backend_config.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cout << "usage: update_probe <version api address> <site address>\n";
        return 2;
    }
    try {
        auto platform = velmora::platform::make_native_platform();
        velmora::launcher::BackendConfig config;
        config.site_url = argv[2];
        config.api_base_url = argv[2];
        const velmora::launcher::AutoUpdater updater(*platform, config, "v1.0.0", std::string(argv[1]),
                                                     "Velmora_Launcher", true);
        std::cout << "executable " << updater.executable_path() << "\n" << std::flush;
        const auto info = updater.check_for_updates(std::cout);
        if (!info) {
            std::cout << "no update offered\n";
            return 3;
        }
        std::cout << "update " << info->version << " from " << info->download_url << "\n" << std::flush;
        const std::string downloaded = updater.download_update(info->download_url, info->sha256_hash);
        std::cout << "downloaded " << downloaded << "\n" << std::flush;
        updater.apply_update_and_restart(downloaded, std::cout);
        std::cout << "replacement not started\n";
        return 4;
    } catch (const std::exception& e) {
        std::cout << "error: " << e.what() << "\n";
        return 5;
    }
}
