// The demo site's HTML pages.
#pragma once

#include <string>

namespace velmora::demo {

std::string download_page(const std::string& base_url);  // /indir
std::string purchase_page();                              // /satin-al
std::string home_page();                                  // /
std::string not_found_page();

}  // namespace velmora::demo
