/*
 * Converts C++ strings and numbers to Tcl values and back. Text takes a fast path when both
 * encodings agree byte for byte, and otherwise goes through Tcl's encoder. Each constructor leaves
 * its Obj holding one counted reference, which the destructor gives back.
 */
#include "ui/tk/obj.hpp"

#include "ui/tk/interp.hpp"

namespace velmora::ui::tk {
namespace {

Tcl_Encoding utf8_encoding() {
    static Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
    return encoding;
}

// NUL counts as not plain because Tcl stores it as the two bytes C0 80: "a" followed by NUL is 2
// bytes outside and 3 inside.
bool plain_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') return false;
    return true;
}

}  // namespace

std::string to_tcl_utf(std::string_view utf8) {
    if (plain_ascii(utf8)) return std::string(utf8);
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(utf8_encoding(), utf8.data(), static_cast<int>(utf8.size()), &ds);
    std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    return out;
}

std::string from_tcl_utf(std::string_view tcl_utf) {
    if (plain_ascii(tcl_utf)) return std::string(tcl_utf);
    Tcl_DString ds;
    Tcl_UtfToExternalDString(utf8_encoding(), tcl_utf.data(), static_cast<int>(tcl_utf.size()), &ds);
    std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    return out;
}

Obj::Obj(std::string_view utf8) {
    const std::string converted = to_tcl_utf(utf8);
    raw_ = Tcl_NewStringObj(converted.data(), static_cast<int>(converted.size()));
    // A new Tcl value starts at count 0; this makes it 1, so the destructor's decrement frees it.
    Tcl_IncrRefCount(raw_);
}

Obj::Obj(int value) : Obj(Tcl_NewIntObj(value)) {}
Obj::Obj(long value) : Obj(Tcl_NewLongObj(value)) {}
Obj::Obj(long long value) : Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(value))) {}
Obj::Obj(double value) : Obj(Tcl_NewDoubleObj(value)) {}

Obj Obj::list(std::initializer_list<Obj> items) { return list(std::vector<Obj>(items)); }

Obj Obj::list(const std::vector<Obj>& items) {
    Obj result(Tcl_NewListObj(0, nullptr));
    // Tcl panics on appending to a shared list; result holds the sole reference here. The list
    // takes its own reference to each item.
    for (const Obj& item : items) Tcl_ListObjAppendElement(nullptr, result.get(), item.get());
    return result;
}

std::string Obj::str() const {
    if (!raw_) return {};
    int length = 0;
    const char* text = Tcl_GetStringFromObj(raw_, &length);
    return from_tcl_utf(std::string_view(text, static_cast<std::size_t>(length)));
}

std::vector<Obj> Obj::elements() const {
    std::vector<Obj> out;
    if (!raw_) return out;
    int count = 0;
    Tcl_Obj** items = nullptr;
    // With no interpreter passed, Tcl records no message, so the exception carries the text.
    if (Tcl_ListObjGetElements(nullptr, raw_, &count, &items) != TCL_OK) throw TclError("not a list: " + str());
    out.reserve(static_cast<std::size_t>(count));
    // The array belongs to the list; each Obj adds a reference, so elements outlive it.
    for (int i = 0; i < count; ++i) out.emplace_back(items[i]);
    return out;
}

}  // namespace velmora::ui::tk
