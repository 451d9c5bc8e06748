#include "ui/tk/widget.hpp"

#include <atomic>

namespace velmora::ui::tk {
namespace {
std::atomic<unsigned long long> g_next_widget{0};

std::vector<Obj> with_options(std::vector<Obj> words, const Options& options) {
    words.insert(words.end(), options.begin(), options.end());
    return words;
}
}  // namespace

Obj font(int size, bool bold) {
    if (bold) return Obj::list({"Segoe UI", size, "bold"});
    return Obj::list({"Segoe UI", size});
}

Widget Widget::create(Interp& interp, const char* kind, const Widget& parent, const Options& options) {
    std::string path = (parent.path() == "." ? std::string() : parent.path()) + ".w" + std::to_string(++g_next_widget);
    interp.call(with_options({kind, path}, options));
    return Widget(&interp, std::move(path));
}

void Widget::configure(const Options& options) const { interp_->call(with_options({path_, "configure"}, options)); }

std::string Widget::cget(const char* option) const { return (*interp_)(path_, "cget", option).str(); }

void Widget::pack(const Options& options) const { interp_->call(with_options({"pack", path_}, options)); }

void Widget::pack_propagate(bool on) const { (*interp_)("pack", "propagate", path_, on ? 1 : 0); }

void Widget::destroy() const { (*interp_)("destroy", path_); }

bool Widget::exists() const { return (*interp_)("winfo", "exists", path_).str() == "1"; }

std::vector<std::string> Widget::children() const {
    std::vector<std::string> out;
    for (const Obj& child : (*interp_)("winfo", "children", path_).elements()) out.push_back(child.str());
    return out;
}

void Widget::on_command(CommandFn fn) const {
    Obj name = interp_->command(std::move(fn), path_);
    configure({"-command", Obj::list({name})});
}

}  // namespace velmora::ui::tk
