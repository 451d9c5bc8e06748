// Pictures of the launcher as a user sees it: the four views, the message
// boxes of the file check and of the cache clean-up (real Tk message boxes),
// and the update dialog (mandatory, optional, after a failed download). The
// window is reached only through its constructor and its widget tree (buttons
// found by their text), so pictures taken from two builds can be compared
// pixel by pixel (ImageMagick: compare -metric AE a.png b.png null:). Each
// scene runs in a process of its own, with the demo backend on loopback and
// the in-memory platform. Run by scripts/screenshots/take-every-view.sh.
//
//   every_view <scene> <output.png>
//   scenes: library store news settings file-check cache update-mandatory
//           update-optional update-failed
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "support/demo_fixture.hpp"
#include "support/memory_platform.hpp"
#include "support/text_sink.hpp"
#include "support/tk_fixture.hpp"
#include "ui/app/main_window.hpp"
#include "ui/tk/dialogs.hpp"

using namespace velmora;
using namespace velmora::testing;

namespace {

ui::tk::Interp* tcl;

void settle(int ms = 1500) {
    pump_until([] { return false; }, std::chrono::milliseconds(ms));
    (*tcl)("update");
}

// Presses the button showing `text`; `nth` skips that many earlier ones.
void press(const std::string& text, int nth = 0) {
    std::string path;
    std::function<void(const std::string&)> walk = [&](const std::string& p) {
        for (const auto& child : (*tcl)("winfo", "children", p).elements()) {
            const std::string c = child.str();
            if (!path.empty()) return;
            if ((*tcl)("winfo", "class", c).str() == "Button" && (*tcl)(c, "cget", "-text").str() == text) {
                if (nth-- == 0) {
                    path = c;
                    return;
                }
            }
            walk(c);
        }
    };
    walk(".");
    if (path.empty()) {
        std::fprintf(stderr, "no button %s\n", text.c_str());
        std::_Exit(2);
    }
    (*tcl)(path, "invoke");
}

void shoot(const std::string& file) {
    (*tcl)("event", "generate", ".", "<Motion>", "-warp", 1, "-x", 120, "-y", 660);
    settle(800);
    const std::string command = "import -window root '" + file + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not save %s\n", file.c_str());
}

// Shoots the first message box when it shows, then presses its OK button.
void shoot_box_when_shown(const std::string& file) {
    auto poll = std::make_shared<ui::tk::Obj>();
    auto seen = std::make_shared<int>(0);
    *poll = tcl->command([file, poll, seen](const ui::tk::CommandArgs&) {
        if ((*tcl)("winfo", "exists", ".__tk__messagebox").str() == "1" &&
            (*tcl)("winfo", "viewable", ".__tk__messagebox").str() == "1") {
            if (++*seen > 8) {
                const std::string command = "import -window root '" + file + "'";
                if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not save %s\n", file.c_str());
                (*tcl)(".__tk__messagebox.ok", "invoke");
                return;
            }
        }
        (*tcl)("after", 100, *poll);
    });
    (*tcl)("after", 100, *poll);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "usage (with an X display): every_view <scene> <output.png>\n");
        return 1;
    }
    const std::string scene = argv[1], file = argv[2];
    if (file.find('\'') != std::string::npos) {
        std::fprintf(stderr, "every_view: the output path must not hold a quotation mark\n");
        return 1;
    }
    auto* platform = new MemoryPlatform();
    const std::string game = "D:\\SteamLibrary\\steamapps\\common\\The Bus";
    platform->add_folder(game);
    platform->set_env("APPDATA", "C:\\Users\\Oyuncu\\AppData\\Roaming");
    platform->add_folder("C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora");
    platform->add_folder(platform->temp);
    const std::string config = "C:\\Users\\Oyuncu\\AppData\\Roaming\\Velmora\\launcher_config.json";
    platform->add_file(config, R"({"custom_game_dir": "D:\\SteamLibrary\\steamapps\\common\\The Bus"})");
    auto* demo = new DemoBackend();
    if (scene == "update-mandatory" || scene == "update-optional" || scene == "update-failed") {
        const bool mandatory = scene == "update-mandatory";
        const std::string sha = scene == "update-failed" ? std::string(64, '0') : "${EXE_SHA256}";
        nlohmann::json version = {
            {"version", "v1.2.0"},
            {"download_url", "${BASE_URL}/Velmora_Launcher.exe"},
            {"sha256_hash", sha},
            {"release_notes", "• Mağaza sayfası hızlandırıldı\n• Güncelleme indirmesi artık SHA-256 ile "
                              "doğrulanıyor\n• Oyun klasörü algılama iyileştirildi"},
            {"is_mandatory", mandatory}};
        demo->server().set_document("version.json", version.dump());
        if (scene == "update-failed") {
            demo::Fault f;
            f.kind = demo::Fault::Kind::no_content_length;
            demo->server().set_fault("/Velmora_Launcher.exe", f);
        }
    }
    auto* backend = new launcher::BackendConfig(demo->config());
    velmora::testing::DiscardingSink out;
    tcl = &shared_interp();
    auto* dialogs = new ui::tk::TkDialogs(*tcl, *platform);
    new ui::VelmoraLauncher(*tcl, ui::LauncherContext{*platform, *backend, *dialogs, out, config});
    settle();

    if (scene == "library") {
        shoot(file);
    } else if (scene == "store") {
        press("🛒  Mod Mağazası");
        settle();
        shoot(file);
    } else if (scene == "news") {
        press("📢  Yama Notları");
        settle();
        shoot(file);
    } else if (scene == "settings") {
        press("⚙️  Ayarlar");
        settle();
        shoot(file);
    } else if (scene == "file-check") {
        (*tcl)("event", "generate", ".", "<Motion>", "-warp", 1, "-x", 120, "-y", 660);
        settle(300);
        shoot_box_when_shown(file);
        press("🛠️  Dosyaları Doğrula", 1);
        settle(4000);
    } else if (scene == "cache") {
        press("⚙️  Ayarlar");
        (*tcl)("event", "generate", ".", "<Motion>", "-warp", 1, "-x", 120, "-y", 660);
        settle();
        shoot_box_when_shown(file);
        press("🧹  Önbelleği Temizle");
        settle(4000);
    } else if (scene == "update-mandatory" || scene == "update-optional") {
        shoot(file);
    } else if (scene == "update-failed") {
        press("🚀  Otomatik Güncelle ve Yeniden Başlat");
        settle(3000);
        shoot(file);
    }
    std::fflush(stdout);
    std::_Exit(0);
}
