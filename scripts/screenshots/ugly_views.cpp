// Draws the main window's views with the data real users have (long Turkish
// titles and descriptions, a long install path, many records) and saves a
// PNG of the window per view, for the pictures in docs/. Built by
// scripts/screenshots/take.sh; needs an X display and ImageMagick's import.
//
//   ugly_views <output-prefix>   writes <prefix>-library.png, -store.png,
//                                -news.png, and <prefix>-demo.png: the library
//                                of the demo data, for comparison
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/closed_backend.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"
#include "support/tk_fixture.hpp"
#include "support/launcher_access.hpp"
#include "ui/app/main_window.hpp"

using namespace velmora;
using namespace velmora::testing;

namespace {

std::string long_text(std::size_t length, std::size_t seed) {
    static const char* const words[] = {"Kestrava", "Şehir",   "Merkezi", "Genişletilmiş", "Gece",
                                        "Trafiği",  "Özel",    "Ücretsiz", "Güncellemeler", "İçeren",
                                        "Büyük",    "Otobüs",  "Hatları", "Sahil",          "Bölgesi"};
    std::string text;
    for (std::size_t i = seed; text.size() < length; ++i) text += std::string(text.empty() ? "" : " ") + words[i % 15];
    return text;
}

void settle(ui::tk::Interp& interp) {
    pump_until([] { return false; }, std::chrono::milliseconds(1500));
    interp("update");
}

void shoot(ui::tk::Interp& interp, const std::string& file) {
    // The pointer rests on the empty foot of the sidebar: left where Xvfb
    // puts it (the middle of the screen) it would sit on a card and open a
    // tooltip over the picture.
    interp("event", "generate", ".", "<Motion>", "-warp", 1, "-x", 120, "-y", 660);
    settle(interp);
    const std::string window = interp("wm", "frame", ".").str();
    const std::string command = "import -window " + window + " '" + file + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not save %s\n", file.c_str());
    else std::printf("%s\n", file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "usage (with an X display): ugly_views <output-prefix>\n");
        return 1;
    }
    const std::string prefix = argv[1];
    auto* platform = new MemoryPlatform();
    auto* backend = new launcher::BackendConfig();
    point_at_closed_port(*backend);
    ScriptedDialogs dialogs;
    velmora::testing::DiscardingSink out;
    auto& interp = shared_interp();
    const LauncherTestAccess window(
        *new ui::VelmoraLauncher(interp, ui::LauncherContext{*platform, *backend, dialogs, out, "C:\\c.json"}));
    settle(interp);  // the start-up fetch fails at once against the closed port

    // The demo's own library, as the run command shows it.
    std::ifstream demo_file(std::string(VELMORA_DEMO_DATA_DIR) + "/library.json");
    std::stringstream demo_text;
    demo_text << demo_file.rdbuf();
    window.game_dir() = "D:\\SteamLibrary\\steamapps\\common\\The Bus";
    window.library().set_user_library(nlohmann::json::parse(demo_text.str()).at("library"));
    window.library().render_library_items();
    shoot(interp, prefix + "-demo.png");

    window.game_dir() =
        "E:\\Oyunlar\\Steam Kütüphanesi Yedek Diski\\steamapps\\common\\The Bus\\Yüklemeler ve Yamalar\\Son Sürüm";
    nlohmann::json library = nlohmann::json::array();
    for (std::size_t i = 0; i < 30; ++i)
        library.push_back({{"title", long_text(120, i)}, {"description", long_text(300, i + 3)}, {"version", "v1.4.2"}});
    window.library().set_user_library(library);
    window.library().render_library_items();
    shoot(interp, prefix + "-library.png");

    nlohmann::json packages = nlohmann::json::array();
    for (std::size_t i = 0; i < 12; ++i)
        packages.push_back({{"title", long_text(120, i)},
                            {"description", long_text(300, i + 1)},
                            {"features", {long_text(60, i), long_text(60, i + 2), long_text(60, i + 4)}},
                            {"price", 1299.99}});
    // Each view is opened first, so that the sidebar and the title are its
    // own; its fetch fails against the closed port, then the records are drawn.
    window.window().show_view("store");
    settle(interp);
    window.store().render_store_items(packages);
    shoot(interp, prefix + "-store.png");

    nlohmann::json releases = nlohmann::json::array();
    for (std::size_t i = 0; i < 5; ++i)
        releases.push_back({{"title", long_text(120, i)},
                            {"version", "v2." + std::to_string(i) + ".0"},
                            {"added_features", {long_text(300, i), long_text(300, i + 1), long_text(300, i + 2)}}});
    window.window().show_view("news");
    settle(interp);
    window.news().render_news_items(releases, nlohmann::json::array());
    shoot(interp, prefix + "-news.png");
    std::fflush(stdout);
    std::_Exit(0);
}
