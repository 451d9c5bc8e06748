// Modal dialogs behind one small interface, so tests can answer them without
// blocking. `parent` is the Tk path of the window the dialog belongs to.
#pragma once

#include <optional>
#include <string>

namespace velmora::platform {
class Platform;
}

namespace velmora::ui::tk {

class Interp;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void show_info(const std::string& title, const std::string& message, const std::string& parent) = 0;
    virtual void show_warning(const std::string& title, const std::string& message, const std::string& parent) = 0;
    virtual void show_error(const std::string& title, const std::string& message, const std::string& parent) = 0;
    virtual bool ask_yes_no(const std::string& title, const std::string& message, const std::string& parent) = 0;
    // The chosen folder, or nullopt when the user cancelled.
    virtual std::optional<std::string> choose_folder(const std::string& title, const std::string& initial_folder,
                                                     const std::string& parent) = 0;
    // Opens a web address in the default browser without waiting for it;
    // false when it could not even be handed over.
    virtual bool open_url(const std::string& address) = 0;
};

// The real dialogs: tk_messageBox, tk_chooseDirectory and the platform's shell.
class TkDialogs final : public Dialogs {
public:
    TkDialogs(Interp& interp, platform::Platform& platform) : interp_(interp), platform_(platform) {}
    void show_info(const std::string& title, const std::string& message, const std::string& parent) override;
    void show_warning(const std::string& title, const std::string& message, const std::string& parent) override;
    void show_error(const std::string& title, const std::string& message, const std::string& parent) override;
    bool ask_yes_no(const std::string& title, const std::string& message, const std::string& parent) override;
    std::optional<std::string> choose_folder(const std::string& title, const std::string& initial_folder,
                                             const std::string& parent) override;
    bool open_url(const std::string& address) override;

private:
    std::string message_box(const char* icon, const char* type, const std::string& title, const std::string& message,
                            const std::string& parent);
    Interp& interp_;
    platform::Platform& platform_;
};

}  // namespace velmora::ui::tk
