/*
 * Picks the warning or the information box by the notice's flag; the caller gets no answer back.
 */
#include "ui/services/notice.hpp"

namespace velmora::ui {

void show_notice(tk::Dialogs& dialogs, const Notice& notice, const std::string& parent) {
    if (notice.warning)
        dialogs.show_warning(notice.title, notice.message, parent);
    else
        dialogs.show_info(notice.title, notice.message, parent);
}

}  // namespace velmora::ui
