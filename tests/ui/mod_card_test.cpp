// The library card's file check end to end: a demo backend on loopback lists
// files that the test writes into the mods folder of the in-memory platform,
// the card's button is pressed, and the message box says what was found.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/sha256.hpp"
#include "support/demo_fixture.hpp"
#include "support/launcher_fixture.hpp"
#include "ui/app/main_window.hpp"
#include "ui/views/mod_card.hpp"

namespace velmora::testing {
namespace {

using nlohmann::json;

const std::string MODS = "D:\\Oyunlar\\The Bus\\TheBus\\Content\\Paks\\~mods";

std::string sha256(const std::string& data) {
    platform::Sha256 digest;
    digest.update(data);
    return digest.hex_digest();
}

json listed(const std::string& path, const std::string& contents) {
    return {{"path", path}, {"sha256", sha256(contents)}, {"size", contents.size()}};
}

class ModCheckButton : public LauncherWindowTest {
protected:
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (IsSkipped()) return;
        demo = std::make_unique<DemoBackend>();
        *backend = demo->config();
        platform->add_folder(MODS);
    }

    // Serves the records, builds the window and waits for the cards.
    void open(const json& records) {
        demo->server().set_document("library.json", json{{"library", records}}.dump());
        make_launcher();
        ASSERT_TRUE(wait_for_library_draw());
        window().mods_dir() = MODS;
    }
    // The card's first button: the cards follow the header on the content
    // area, and each packs its button row first.
    std::string button(std::size_t card) {
        const auto parts = window().content().parts();
        return children(children(parts.at(1 + card)).at(0)).at(0);
    }
    // Presses the card's button and waits for the message box.
    ScriptedDialogs::Shown check(std::size_t card) {
        const std::size_t before = dialogs.shown.size();
        call({button(card), "invoke"});
        EXPECT_TRUE(pump_until([&] { return dialogs.shown.size() > before; }, std::chrono::seconds(20)));
        return dialogs.shown.empty() ? ScriptedDialogs::Shown{} : dialogs.shown.back();
    }

    std::unique_ptr<DemoBackend> demo;
    const std::string harita = "KESTRAVA HARİTA " + std::string(200000, 'k');
    const std::string doku = "doku verisi";
};

TEST_F(ModCheckButton, TheRightFilesGiveTheSuccessBox) {
    platform->add_file(MODS + "\\Kestrava\\harita.pak", harita);
    platform->add_file(MODS + "\\Kestrava\\Doku Klasörü!\\doku.utoc", doku);
    open({{{"title", "Kestrava [Harita] $Modu"},
           {"files", {listed("Kestrava\\harita.pak", harita), listed("Kestrava/Doku Klasörü!/doku.utoc", doku)}}}});

    const auto box = check(0);
    EXPECT_EQ(box.kind, "info");
    EXPECT_EQ(box.title, "Bütünlük Onayı");
    EXPECT_EQ(box.message, "'Kestrava [Harita] $Modu' dosyaları ve SHA-256 imzaları başarıyla doğrulandı. Mod hazır!");
    EXPECT_EQ(box.parent, ".");
    EXPECT_EQ(cget(button(0), "-text"), ui::VERIFY_BUTTON_TEXT);
    EXPECT_EQ(cget(button(0), "-state"), "normal");
}

TEST_F(ModCheckButton, OneCorruptedByteOrOneMissingFileIsNamed) {
    std::string corrupt = harita;
    corrupt[150000] ^= 1;
    platform->add_file(MODS + "\\Kestrava\\harita.pak", corrupt);
    platform->add_file(MODS + "\\Kestrava\\doku.utoc", doku);
    open({{{"title", "Bozuk"}, {"files", {listed("Kestrava\\harita.pak", harita), listed("Kestrava\\doku.utoc", doku)}}},
          {{"title", "Eksik"}, {"files", {listed("Kestrava\\doku.utoc", doku), listed("Kestrava\\yok.pak", "x")}}}});

    auto box = check(0);
    EXPECT_EQ(box.kind, "warning");
    EXPECT_EQ(box.title, "Bütünlük Uyarısı");
    EXPECT_EQ(box.message,
              "'Bozuk' için 1 dosya eksik ya da bozuk:\nKestrava\\harita.pak\nModu yeniden yükleyin veya destekle "
              "iletişime geçin.");
    box = check(1);
    EXPECT_EQ(box.kind, "warning");
    EXPECT_EQ(box.message,
              "'Eksik' için 1 dosya eksik ya da bozuk:\nKestrava\\yok.pak\nModu yeniden yükleyin veya destekle "
              "iletişime geçin.");
}

TEST_F(ModCheckButton, ATraversalGivesTheInvalidListBoxAndReadsNothing) {
    platform->add_file("D:\\Oyunlar\\The Bus\\TheBus\\Content\\secret.txt", "gizli");
    platform->add_file(MODS + "\\a.pak", "a");
    open({{{"title", "Kaçak"}, {"files", {listed("a.pak", "a"), listed("..\\..\\secret.txt", "gizli")}}}});
    const auto box = check(0);
    EXPECT_EQ(box.kind, "warning");
    EXPECT_EQ(box.title, "Bütünlük Uyarısı");
    EXPECT_EQ(box.message, "'Kaçak' için gelen dosya listesi geçersiz; dosyalar denetlenmedi.");
    EXPECT_TRUE(platform->opened_beneath.empty());
}

TEST_F(ModCheckButton, ARecordWithoutFilesGivesTheNoListBox) {
    open({{{"title", "Listesiz"}}});
    const auto box = check(0);
    EXPECT_EQ(box.kind, "info");
    EXPECT_EQ(box.title, "Bütünlük Onayı");
    EXPECT_EQ(box.message, "'Listesiz' için sunucu bir dosya listesi göndermedi; dosyalar denetlenmedi.");
}

// Large enough that hashing it takes a while.
const std::size_t BIG = 32u << 20;

TEST_F(ModCheckButton, WhileRunningTheButtonShowsProgressAndASecondPressDoesNothing) {
    const std::string big(BIG, 'b');
    platform->add_file(MODS + "\\buyuk.pak", big);
    open({{{"title", "Büyük"}, {"files", {listed("buyuk.pak", big)}}}});

    const auto start = std::chrono::steady_clock::now();
    call({button(0), "invoke"});
    EXPECT_EQ(cget(button(0), "-state"), "disabled");
    EXPECT_EQ(cget(button(0), "-text"), "⏳  Doğrulanıyor… %0");
    call({button(0), "invoke"});

    std::vector<std::string> texts{cget(button(0), "-text")};
    ASSERT_TRUE(pump_until(
        [&] {
            const std::string text = cget(button(0), "-text");
            if (text != texts.back()) texts.push_back(text);
            return !dialogs.shown.empty();
        },
        std::chrono::seconds(60)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pump_until([] { return false; }, std::chrono::milliseconds(200));  // a second check would report by now

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Bütünlük Onayı");
    EXPECT_EQ(texts.back(), ui::VERIFY_BUTTON_TEXT);
    // Every text on the way is a progress text with a rising percentage, at
    // most ten changes a second.
    int last = -1;
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
        const std::string prefix = "⏳  Doğrulanıyor… %";
        ASSERT_EQ(texts[i].rfind(prefix, 0), 0u) << texts[i];
        const int percent = std::stoi(texts[i].substr(prefix.size()));
        EXPECT_GT(percent, last);
        EXPECT_LE(percent, 100);
        last = percent;
    }
    EXPECT_LE(static_cast<double>(texts.size()), 2 + seconds * 10);
    std::printf("[ figures  ] %zu MiB checked in %.2f s, %zu button texts\n", BIG >> 20, seconds, texts.size());
}

TEST_F(ModCheckButton, LeavingTheViewCancelsQuietly) {
    const std::string big(BIG, 'b');
    platform->add_file(MODS + "\\buyuk.pak", big);
    open({{{"title", "Büyük"}, {"files", {listed("buyuk.pak", big)}}}});
    call({button(0), "invoke"});
    call({window().nav_buttons().at("settings").path(), "invoke"});
    pump_until([] { return false; }, std::chrono::seconds(2));  // the whole check takes less
    EXPECT_TRUE(dialogs.shown.empty());
}

// A card far out of sight has no widgets; the one built when the view comes
// back shows the check that went on meanwhile, and its end.
TEST_F(ModCheckButton, ACardBuiltAgainShowsTheCheckOfItsRecord) {
    const std::string big(BIG, 'b');
    platform->add_file(MODS + "\\buyuk.pak", big);
    json records = json::array({{{"title", "Büyük"}, {"files", {listed("buyuk.pak", big)}}}});
    for (int i = 1; i < 60; ++i) records.push_back({{"title", "Mod " + std::to_string(i)}});
    open(records);
    ui::ScrollingContent& content = window().content();
    const auto first_button = [&] { return children(children(content.part(1)).at(0)).at(0); };
    call({first_button(), "invoke"});
    const std::string old_card = content.part(1);

    content.scroll_to(1.0);
    content.layout_now();
    ASSERT_TRUE(content.part(1).empty());
    EXPECT_EQ(call({"winfo", "exists", old_card}), "0");
    content.scroll_to(0.0);
    content.layout_now();
    ASSERT_FALSE(content.part(1).empty());
    EXPECT_NE(content.part(1), old_card);
    EXPECT_EQ(cget(first_button(), "-state"), "disabled");
    EXPECT_EQ(cget(first_button(), "-text").rfind("⏳  Doğrulanıyor… %", 0), 0u);
    // The other cards have no check of their own.
    EXPECT_EQ(cget(children(children(content.part(2)).at(0)).at(0), "-text"), ui::VERIFY_BUTTON_TEXT);

    // It ends while its card is away: the box comes, and the card built
    // next is ready again.
    content.scroll_to(1.0);
    content.layout_now();
    ASSERT_TRUE(pump_until([&] { return !dialogs.shown.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(dialogs.shown[0].title, "Bütünlük Onayı");
    content.scroll_to(0.0);
    content.layout_now();
    EXPECT_EQ(cget(first_button(), "-state"), "normal");
    EXPECT_EQ(cget(first_button(), "-text"), ui::VERIFY_BUTTON_TEXT);
}

}  // namespace
}  // namespace velmora::testing
