/*
 * Joins the folder with one candidate name after another and lets the exclusive creation itself
 * decide whether a name is free, so nothing can take the name between a check and the creation.
 * Only a taken name leads to the next counter; another platform error goes straight to the caller.
 */
#include "launcher/update/unique_file.hpp"

#include "core/path_style.hpp"

namespace velmora::launcher {

namespace {

// A Linux desktop's own paths take a slash, every other style a backslash.
std::string in_folder(core::PathStyle style, std::string_view folder, const std::string& name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += core::path_separator(style);
    path += name;
    return path;
}

}  // namespace

CreatedFile create_unique_file(platform::Platform& platform, std::string_view folder, const NameForCounter& name_for) {
    // Both ends count: 0 to 999 gives 1000 attempts before the error below.
    for (int counter = 0; counter <= MAX_NAME_COUNTER; ++counter) {
        std::string path = in_folder(platform.path_style(), folder, name_for(counter));
        try {
            return {path, platform.create_new_file(path)};
        } catch (const platform::PlatformError& error) {
            if (error.reason() != platform::PlatformError::Reason::already_exists) throw;
        }
    }
    std::string message = "[Errno 17] File exists: '";
    message += in_folder(platform.path_style(), folder, name_for(MAX_NAME_COUNTER));
    message += '\'';
    throw platform::PlatformError(message, platform::PlatformError::Reason::already_exists);
}

}  // namespace velmora::launcher
