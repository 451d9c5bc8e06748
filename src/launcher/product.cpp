/*
 * Joins an origin and a path or name into one address, adding no separator of its own. The path
 * constants begin with "/", so an origin is expected to end without one.
 */
#include "launcher/product.hpp"

namespace velmora::launcher {
namespace {

std::string under(std::string_view origin, std::string_view path) {
    std::string address(origin);
    address += path;
    return address;
}

}  // namespace

std::string library_address(std::string_view origin) { return under(origin, LIBRARY_ENDPOINT); }

std::string version_address(std::string_view origin) { return under(origin, VERSION_ENDPOINT); }

std::string default_download_address(std::string_view origin) {
    std::string address = under(origin, "/");
    address += APP_NAME;
    address += ".exe";
    return address;
}

std::string download_page_address(std::string_view origin) { return under(origin, DOWNLOAD_PAGE_PATH); }

std::string purchase_page_address(std::string_view origin) { return under(origin, PURCHASE_PAGE_PATH); }

std::string steam_launch_address() { return under("steam://rungameid/", STEAM_APP_ID); }

}  // namespace velmora::launcher
