// The update check: one GET of the version record, read into an update offer.
#include <nlohmann/json.hpp>

#include "core/ascii_case.hpp"
#include "core/bounded_json.hpp"
#include "core/diagnostic_line.hpp"
#include "core/version.hpp"
#include "launcher/update/auto_updater.hpp"
#include "launcher/product.hpp"
#include "launcher/update/update_signature.hpp"
#include "net/http_client.hpp"

namespace velmora::launcher {
namespace {

using nlohmann::json;

// The truth of a JSON value: false, null, zero, the empty text and an empty
// array or object are false, everything else is true.
bool truthy(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return false;
        case json::value_t::boolean: return value.get<bool>();
        case json::value_t::number_integer: return value.get<std::int64_t>() != 0;
        case json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
        case json::value_t::number_float: return value.get<double>() != 0.0;
        case json::value_t::string: return !value.get_ref<const std::string&>().empty();
        case json::value_t::array:
        case json::value_t::object:
        case json::value_t::binary: return !value.empty();
        case json::value_t::discarded: return false;
    }
    return false;
}


// A newer record whose signature does not hold: no offer, one line of its own.
class SignatureRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Refuses a record that is not signed by a trusted publisher key (when any
// is built in). A `signature` that is not text counts as malformed.
void check_signature(const json& record, const UpdateInfo& info, const std::string& public_key) {
    if (!has_publisher_key(public_key)) return;
    const auto it = record.find("signature");
    SignatureCheck check = SignatureCheck::malformed;
    if (it == record.end() || it->is_null())
        check = SignatureCheck::missing;
    else if (it->is_string())
        check = verify_update_signature(public_key, info.version, info.sha256_hash, it->get<std::string>());
    if (check != SignatureCheck::valid) throw SignatureRefused(signature_failure_reason(check));
}

// Reads the version record; nothing when no update is due. Throws the JSON
// reader's type errors for a record that is not an object and for a
// `version` or `sha256_hash` that is not text.
std::optional<UpdateInfo> read_update_record(const json& record, const std::string& current_version,
                                             const std::string& site_url, const std::string& public_key) {
    if (!record.is_object())
        throw std::runtime_error("version record is not a JSON object but " + std::string(record.type_name()));

    const auto version_it = record.find("version");
    const json version = version_it == record.end() ? json("") : *version_it;
    if (!truthy(version)) return std::nullopt;
    const std::string version_text = version.get<std::string>();
    if (!core::is_newer_version(version_text, current_version)) return std::nullopt;

    UpdateInfo info;
    info.version = version_text;

    // Absent, null, empty (and any other false value) fall back to the
    // built-in site. A true value that is not text is kept in its JSON form:
    // the download then fails on the malformed address.
    const auto url_it = record.find("download_url");
    if (url_it != record.end() && truthy(*url_it))
        info.download_url = url_it->is_string() ? url_it->get<std::string>() : url_it->dump();
    else
        info.download_url = default_download_address(site_url);

    if (const auto it = record.find("sha256_hash"); it != record.end())
        info.sha256_hash = core::ascii_lower(core::strip_blanks(it->get<std::string>()));

    // Notes that are not text (null included) read as absent.
    const auto notes_it = record.find("release_notes");
    info.release_notes = (notes_it != record.end() && notes_it->is_string()) ? notes_it->get<std::string>()
                                                                              : std::string(DEFAULT_RELEASE_NOTES);

    const auto mandatory_it = record.find("is_mandatory");
    info.is_mandatory = mandatory_it == record.end() || truthy(*mandatory_it);

    if (const auto it = record.find("signature"); it != record.end() && it->is_string())
        info.signature = it->get<std::string>();
    check_signature(record, info, public_key);
    return info;
}

}  // namespace

std::optional<UpdateInfo> read_update_offer(std::string_view body, const std::string& current_version,
                                            const std::string& site_url, const std::string& public_key) {
    return read_update_record(core::parse_bounded_json(body), current_version, site_url, public_key);
}

std::optional<UpdateInfo> AutoUpdater::check_for_updates(core::DiagnosticSink& out,
                                                         std::chrono::milliseconds timeout,
                                                         net::AbortFlag abort) const {
    std::string error;
    try {
        net::Request request;
        request.url = version_api_url_;
        request.timeout = timeout;
        request.abort = std::move(abort);
        const net::Response response = net::send(request);
        if (response.status >= 400) return std::nullopt;
        return read_update_offer(response.body, current_version_, site_url_, update_public_key_);
    } catch (const net::Aborted&) {
        return std::nullopt;  // asked for: the launcher is closing
    } catch (const SignatureRefused& e) {
        core::write_diagnostic_line(out, "Update signature error: ", e.what());
        return std::nullopt;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    core::write_diagnostic_line(out, "Update check error: ", error);
    return std::nullopt;
}

}  // namespace velmora::launcher
