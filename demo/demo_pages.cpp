/*
 * Builds the demo site's Turkish pages as complete HTML strings. The public functions supply a
 * title and a body fragment, and page() wraps them in the shared head and style. Nothing is stored
 * between calls, and the HTTP status and content type are left to the caller.
 */
#include "demo_pages.hpp"

namespace velmora::demo {

namespace {

// Both arguments go into the markup as they are, so they must already be valid HTML with special
// characters escaped.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"tr\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n<style>body{font-family:'Segoe UI',sans-serif;background:#0f1117;color:#e6e6e6;"
           "max-width:720px;margin:40px auto;padding:0 16px}a{color:#4ade80}"
           ".btn{display:inline-block;background:#16a34a;color:#fff;padding:10px 18px;border-radius:6px;"
           "text-decoration:none}</style>\n</head>\n<body>\n" +
           body + "</body>\n</html>\n";
}

}  // namespace

std::string download_page(const std::string& base_url) {
    return page("Velmora Launcher İndir",
                "<h1>Velmora Launcher</h1>\n"
                "<p>Kestrava Harita Modu için resmi başlatıcı. Sürüm v1.1.0, Windows 10 ve 11.</p>\n"
                "<p><a class=\"btn\" href=\"" + base_url + "/Velmora_Launcher.exe\">Velmora_Launcher.exe indir</a></p>\n"
                "<p>Kurulum gerekmez: dosyayı bir klasöre koyup çalıştırmanız yeterli. Başlatıcı yeni sürümleri "
                "kendisi denetler ve güncellemeleri SHA-256 ile doğrular.</p>\n");
}

// The link is relative to the host, so this page needs no base URL.
std::string purchase_page() {
    return page("Kestrava Harita Modu Satın Al",
                "<h1>Kestrava Harita Modu</h1>\n"
                "<p>1:1 ölçekli Kestrava şehir haritası, ZENTA hatları ve gerçek durak düzeni.</p>\n"
                "<ul>\n<li>Standart Paket: 249,90 ₺</li>\n<li>Genişletilmiş Paket: 379,90 ₺</li>\n"
                "<li>Koleksiyoncu Paketi: 549,90 ₺</li>\n</ul>\n"
                "<p>Ödeme sonrası paket Velmora Launcher kütüphanenizde görünür.</p>\n"
                "<p><a class=\"btn\" href=\"/indir\">Başlatıcıyı indir</a></p>\n");
}

std::string home_page() {
    return page("Velmora", "<h1>Velmora</h1>\n<p><a href=\"/satin-al\">Satın al</a> · <a href=\"/indir\">İndir</a></p>\n");
}

std::string not_found_page() {
    return page("Sayfa bulunamadı", "<h1>404</h1>\n<p>Aradığınız sayfa bulunamadı.</p>\n");
}

}  // namespace velmora::demo
