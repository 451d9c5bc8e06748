/*
 * Writes the diagnostic line at once on the calling thread, even for an ended round; only the
 * failure callback depends on the round.
 */
#include "ui/tk/background.hpp"

#include "core/diagnostic_line.hpp"

namespace velmora::ui {

void Background::report(const std::string& prefix, std::string_view detail, const Round& round,
                        std::function<void()> failed) const {
    if (out_) core::write_diagnostic_line(*out_, prefix, detail, secret_);
    if (failed) deliver(round, std::move(failed));
}

}  // namespace velmora::ui
