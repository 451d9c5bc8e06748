// The four views of the main window, in sidebar order: the one table that
// the sidebar, the titles and the dispatch all read.
#pragma once

#include <memory>

#include "ui/views/view.hpp"

namespace velmora::ui {

struct NavigationEntry {
    const char* tab_id;
    const char* label;  // the sidebar button's text
    const char* title;  // the top bar's title while the view is shown
    std::unique_ptr<View> (*make)(const ViewHost& host);
};
extern const NavigationEntry NAVIGATION_ENTRIES[4];

}  // namespace velmora::ui
