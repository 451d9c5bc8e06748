// Tcl values on the C++ side. Text crosses the boundary through Tcl's own
// "utf-8" encoding, so characters beyond the Basic Multilingual Plane (the
// emoji of the labels) reach Tcl in the form it keeps internally and come
// back as ordinary UTF-8.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <tcl.h>

namespace velmora::ui::tk {

std::string to_tcl_utf(std::string_view utf8);
std::string from_tcl_utf(std::string_view tcl_utf);

// An owning reference to a Tcl_Obj.
class Obj {
public:
    Obj() = default;
    explicit Obj(Tcl_Obj* raw) : raw_(raw) {
        if (raw_) Tcl_IncrRefCount(raw_);
    }
    Obj(const Obj& other) : Obj(other.raw_) {}
    Obj(Obj&& other) noexcept : raw_(other.raw_) { other.raw_ = nullptr; }
    Obj& operator=(Obj other) noexcept {
        std::swap(raw_, other.raw_);
        return *this;
    }
    ~Obj() {
        if (raw_) Tcl_DecrRefCount(raw_);
    }

    // Construction from C++ values.
    Obj(std::string_view utf8);  // NOLINT(google-explicit-constructor): texts are the common case
    Obj(const char* utf8) : Obj(std::string_view(utf8)) {}
    Obj(const std::string& utf8) : Obj(std::string_view(utf8)) {}
    Obj(int value);
    Obj(long value);
    Obj(long long value);
    Obj(double value);
    static Obj list(std::initializer_list<Obj> items);
    static Obj list(const std::vector<Obj>& items);

    Tcl_Obj* get() const { return raw_; }
    std::string str() const;            // as UTF-8
    std::vector<Obj> elements() const;  // as a Tcl list; throws TclError when it is none

private:
    Tcl_Obj* raw_ = nullptr;
};

}  // namespace velmora::ui::tk
