// The update check's reading of the version reply (first line: the running
// launcher's version; the rest: the reply body): it never offers a record
// that is not newer, and an offer is complete.
#include "core/version.hpp"
#include "fuzz_check.hpp"
#include "launcher/update/auto_updater.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    const auto fields = fuzz::input_fields(fuzz::input_text(data, size), 2);
    const std::string& current = fields[0];
    std::optional<launcher::UpdateInfo> offer;
    try {
        offer = launcher::read_update_offer(fields[1], current, "https://velmora.example");
    } catch (const std::exception&) {
        return 0;  // an invalid reply: the check writes its line and offers nothing
    }
    if (!offer) return 0;
    FUZZ_CHECK(core::is_newer_version(offer->version, current), "only a newer version is offered");
    FUZZ_CHECK(!offer->download_url.empty(), "an offer has a download address");
    for (char c : offer->sha256_hash) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'), "the digest is lower case");
    FUZZ_CHECK(core::strip_blanks(offer->sha256_hash) == offer->sha256_hash, "the digest is trimmed");
    return 0;
}
