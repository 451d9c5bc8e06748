// Widgets as small values holding their Tk path name. Options travel as
// name/value pairs in an argument vector.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/tk/interp.hpp"

namespace velmora::ui::tk {

// Flattened option pairs: {"-text", title, "-bg", BG_APP, ...}.
using Options = std::vector<Obj>;

// {"Segoe UI" size ?bold?}
Obj font(int size, bool bold = false);

class Widget {
public:
    Widget() = default;
    Widget(Interp* interp, std::string path) : interp_(interp), path_(std::move(path)) {}

    // Creates a widget of `kind` ("frame", "label", "button", ...) in `parent`.
    static Widget create(Interp& interp, const char* kind, const Widget& parent, const Options& options = {});
    static Widget root(Interp& interp) { return Widget(&interp, "."); }

    const std::string& path() const { return path_; }
    Interp& interp() const { return *interp_; }
    bool valid() const { return interp_ != nullptr; }

    void configure(const Options& options) const;
    std::string cget(const char* option) const;
    void pack(const Options& options = {}) const;
    void pack_propagate(bool on) const;
    void destroy() const;
    bool exists() const;
    std::vector<std::string> children() const;

    // Sets -command to a C++ callable owned by this widget.
    void on_command(CommandFn fn) const;

private:
    Interp* interp_ = nullptr;
    std::string path_;
};

}  // namespace velmora::ui::tk
