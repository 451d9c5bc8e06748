#include "ui/tk/toolkit_texts.hpp"

#include "ui/tk/interp.hpp"

namespace velmora::ui::tk {
namespace {

struct Translation {
    const char* english;  // the toolkit's key, "&" before the underlined letter
    const char* turkish;
};

// The texts of tk_messageBox (msgbox.tcl) and tk_chooseDirectory
// (choosedir.tcl over tkfbox.tcl), and of the warnings the chooser shows.
constexpr Translation TRANSLATIONS[] = {
    {"&OK", "&Tamam"},
    {"OK", "Tamam"},
    {"&Yes", "&Evet"},
    {"&No", "&Hayır"},
    {"&Cancel", "&İptal"},
    {"Cancel", "İptal"},
    {"&Abort", "&Durdur"},
    {"&Retry", "&Yeniden Dene"},
    {"&Ignore", "&Yok Say"},
    {"Choose Directory", "Klasör Seçin"},
    {"&Directory:", "&Klasör:"},
    {"&Selection:", "&Seçim:"},
    {"Show &Hidden Directories", "&Gizli Klasörleri Göster"},
    {"Show &Hidden Files and Directories", "&Gizli Dosya ve Klasörleri Göster"},
    {"&Open", "&Aç"},
    {"Open", "Aç"},
    {"&Save", "&Kaydet"},
    {"Save As", "Farklı Kaydet"},
    {"File &name:", "Dosya &adı:"},
    {"File &names:", "Dosya &adları:"},
    {"Files of &type:", "Dosya &türü:"},
    {"Directory \"%1$s\" does not exist.", "\"%1$s\" klasörü bulunamadı."},
    {"Cannot change to the directory \"%1$s\".\nPermission denied.",
     "\"%1$s\" klasörüne geçilemiyor.\nErişim izni yok."},
    {"Invalid file name \"%1$s\".", "Geçersiz dosya adı: \"%1$s\"."},
    {"File \"%1$s\"  does not exist.", "\"%1$s\" dosyası bulunamadı."},
    {"File \"%1$s\" already exists.\nDo you want to overwrite it?",
     "\"%1$s\" dosyası zaten var.\nÜzerine yazılsın mı?"},
};

// The catalog's language for these texts.
constexpr const char* LOCALE = "tr";
// Tk looks its texts up from its own namespace.
constexpr const char* TOOLKIT_NAMESPACE = "::tk";

}  // namespace

void install_turkish_toolkit_texts(Interp& interp) {
    if (interp("tk", "windowingsystem").str() != "x11") return;
    interp("package", "require", "msgcat");
    // `namespace inscope` appends the words as list elements: each text is
    // one argument of mcset, never read as script.
    for (const Translation& t : TRANSLATIONS)
        interp("namespace", "inscope", TOOLKIT_NAMESPACE, "::msgcat::mcset", LOCALE, t.english, t.turkish);
    interp("::msgcat::mclocale", LOCALE);
}

}  // namespace velmora::ui::tk
