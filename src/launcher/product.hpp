// What the product is called and where its web pages and API answer. Each
// name is written here once; an address is one of these paths under an
// origin the caller takes from its backend configuration (API_BASE_URL or
// the built-in site address), so the call site shows which origin serves it.
#pragma once

#include <string>
#include <string_view>

namespace velmora::launcher {

// The Steam application id of The Bus (text, not a number).
inline constexpr std::string_view STEAM_APP_ID = "491560";

// The launcher's name: its executable is "<APP_NAME>.exe", and its
// temporary files begin with it (launcher/update/leftover_name.hpp).
inline constexpr std::string_view APP_NAME = "Velmora_Launcher";

// Paths under an origin.
inline constexpr std::string_view LIBRARY_ENDPOINT = "/api/launcher/library";  // POST: the user's library
inline constexpr std::string_view VERSION_ENDPOINT = "/api/launcher/version";  // GET: the version record
inline constexpr std::string_view DOWNLOAD_PAGE_PATH = "/indir";               // the download page
inline constexpr std::string_view PURCHASE_PAGE_PATH = "/satin-al";            // the purchase page

std::string library_address(std::string_view origin);
std::string version_address(std::string_view origin);
// "/<APP_NAME>.exe": the launcher's executable, when the version record
// names no download.
std::string default_download_address(std::string_view origin);
std::string download_page_address(std::string_view origin);
std::string purchase_page_address(std::string_view origin);

// "steam://rungameid/<STEAM_APP_ID>": the Steam client starts the game.
std::string steam_launch_address();

}  // namespace velmora::launcher
