/*
 * Sends the launcher's blocking HTTP reads and turns each result, good or bad, into a JSON value
 * paired with an outcome. The `_outcome` functions do the work: they fill a request from the
 * configuration, send it, check the status, parse the body within limits and catch what was
 * thrown. The plain forms call them without an abort flag and drop the outcome. The library and
 * version reads go to the web API, the store and news reads to the REST database with its key in
 * the headers. No state is kept between calls.
 */
#include "launcher/backend/api_client.hpp"

#include <exception>

#include "core/bounded_json.hpp"
#include "core/diagnostic_line.hpp"
#include "launcher/product.hpp"

#include "platform/platform.hpp"
#include "platform/sha256.hpp"

namespace velmora::launcher {

namespace {

// Each query is appended directly to rest_url, which has no trailing slash, so the leading slash
// here is needed. Filtering, order and limit are left to the server; the replies are not sorted or
// cut again on this side.
constexpr const char* STORE_QUERY = "/mod_packages?select=*&is_active=eq.true&order=display_order.asc";
constexpr const char* CHANGELOGS_QUERY = "/changelogs?select=*&order=release_date.desc&limit=5";
constexpr const char* ROADMAP_QUERY = "/roadmap_items?select=*&order=display_order.asc";

// The double braces matter: the inner pair becomes a member, giving {"library": []}. With single
// braces the JSON library would build the array ["library", []] instead.
nlohmann::json empty_library() { return nlohmann::json{{"library", nlohmann::json::array()}}; }

// One diagnostic line, never holding the REST key.
void write_line(core::DiagnosticSink& out, const std::string& prefix, const std::exception& error,
                const BackendConfig& config) {
    core::write_diagnostic_line(out, prefix, error.what(), config.rest_key);
}

// The flag is taken by value and moved into the request, so a caller that makes two requests can
// pass the same flag to both.
net::Request rest_get(const BackendConfig& config, const char* path_and_query, std::chrono::milliseconds timeout,
                      net::AbortFlag abort) {
    net::Request request;
    request.url = config.rest_url + path_and_query;
    request.headers = get_headers(config);
    request.timeout = timeout;
    request.abort = std::move(abort);
    return request;
}

// A 3xx status that gets this far counts as success too; whether its body parses then decides
// between live and invalid_body.
bool is_success(const net::Response& response) { return response.status < 400; }

// Why a read that threw fell back. `status` is the reply's status when one
// arrived (a body that is not JSON under an error status is that status's
// failure).
FetchOutcome failure_outcome(const std::exception& error, long status) {
    const auto* http = dynamic_cast<const net::HttpError*>(&error);
    // Anything but an HttpError is taken as a failure to parse. With status 502 and an HTML body
    // the outcome is error_status; with 200 and the same body it is invalid_body. Callers that
    // test the status before parsing pass 0, since only a success can reach their parser.
    if (!http) return status >= 400 ? FetchOutcome::error_status : FetchOutcome::invalid_body;
    switch (http->kind()) {
        case net::HttpError::Kind::aborted: return FetchOutcome::aborted;
        case net::HttpError::Kind::timed_out:
        // A transfer below the speed floor is grouped with the time-outs: the server answered, but
        // not fast enough.
        case net::HttpError::Kind::too_slow: return FetchOutcome::timed_out;
        case net::HttpError::Kind::status: return FetchOutcome::error_status;
        case net::HttpError::Kind::too_large: return FetchOutcome::invalid_body;
        // Leaves the switch for the return below, which also covers a kind that has no case here.
        case net::HttpError::Kind::transport: break;
    }
    return FetchOutcome::transport_error;
}

// The platform's SHA-256 (OpenSSL on Linux, CNG on Windows); empty when the
// library cannot provide it.
std::string sha256_hex(std::string_view text) {
    try {
        platform::Sha256 digest;
        digest.update(text);
        return digest.hex_digest();
    } catch (const std::exception&) {
        // The caller's substr(0, 32) accepts an empty text, so a failed digest ends as an empty
        // machine id and not as an exception.
        return {};
    }
}

}  // namespace

UserIdentity make_user_identity(const platform::Platform& platform, const BackendConfig& config) {
    UserIdentity identity;
    identity.launcher_version = config.launcher_version;
    // Windows' own installation id; hashed with a purpose prefix so the value
    // sent cannot be matched with what other programs send.
    std::optional<std::string> install_id = platform.read_registry_string(
        platform::RegistryHive::local_machine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid");
    // A missing and an empty registry value are treated alike. The id then follows the home
    // folder's path, so it differs between users of one machine and changes when that path does.
    std::string seed = install_id && !install_id->empty() ? *install_id : platform.home_folder();
    // The digest has 64 hex digits, of which the first 32 (128 bits) are kept. Changing the prefix
    // or the length would give every installation a new id.
    identity.machine_id = sha256_hex("velmora-launcher-machine:" + seed).substr(0, 32);
    return identity;
}

// An ordered_json keeps members as inserted; a plain json object would sort them by name and put
// machine_id before platform.
nlohmann::ordered_json library_request_body(const UserIdentity& identity) {
    nlohmann::ordered_json body;
    body["launcher_version"] = identity.launcher_version;
    body["platform"] = identity.platform;
    body["steam_app_id"] = identity.steam_app_id;
    body["machine_id"] = identity.machine_id;
    return body;
}

net::Headers get_headers(const BackendConfig& config) {
    return {
        {"apikey", config.rest_key},
        {"Authorization", "Bearer " + config.rest_key},
        {"Content-Type", "application/json"},
    };
}

Fetched fetch_user_library_outcome(const BackendConfig& config, const UserIdentity& identity,
                                   core::DiagnosticSink& out, net::AbortFlag abort) {
    // Declared outside the try block so the last handler can read it. It stays 0 when send()
    // throws, which tells failure_outcome that no reply arrived.
    long status = 0;
    try {
        net::Request request;
        request.method = "POST";
        request.url = library_address(config.api_base_url);
        request.headers = {{"Content-Type", "application/json"}};
        request.body = library_request_body(identity).dump();
        request.timeout = config.timeouts.library;
        request.abort = std::move(abort);
        net::Response response = net::send(request);
        // Must be stored before the parse below, which may throw: an error page that is not JSON
        // is then still reported as error_status.
        status = response.status;
        // The body must be JSON whatever the status.
        nlohmann::json reply = core::parse_bounded_json(response.body);
        if (is_success(response)) return {std::move(reply), FetchOutcome::live};
        // An error status with a JSON body falls back without a diagnostic line; with any other
        // body the parse has already thrown, and the last handler writes one.
        return {empty_library(), FetchOutcome::error_status};
    } catch (const net::Aborted&) {
        // Stands ahead of the general handler, which would write a line for a caller that has
        // gone.
        return {empty_library(), FetchOutcome::aborted};
    } catch (const std::exception& error) {
        write_line(out, "Library fetch error: ", error, config);
        return {empty_library(), failure_outcome(error, status)};
    }
}

nlohmann::json fetch_user_library(const BackendConfig& config, const UserIdentity& identity,
                                  core::DiagnosticSink& out) {
    return fetch_user_library_outcome(config, identity, out).value;
}

Fetched fetch_store_packages_outcome(const BackendConfig& config, core::DiagnosticSink& out,
                                     net::AbortFlag abort) {
    try {
        net::Response response = net::send(rest_get(config, STORE_QUERY, config.timeouts.store, std::move(abort)));
        // Here the status is tested before the parse, unlike in the library read, so an error page
        // is never parsed and no line is written for it.
        if (!is_success(response)) return {nlohmann::json::array(), FetchOutcome::error_status};
        return {core::parse_bounded_json(response.body), FetchOutcome::live};
    } catch (const net::Aborted&) {
        return {nlohmann::json::array(), FetchOutcome::aborted};
    } catch (const std::exception& error) {
        write_line(out, "Store fetch error: ", error, config);
        return {nlohmann::json::array(), failure_outcome(error, 0)};
    }
}

nlohmann::json fetch_store_packages(const BackendConfig& config, core::DiagnosticSink& out) {
    return fetch_store_packages_outcome(config, out).value;
}

NewsFetched fetch_live_news_and_roadmap_outcome(const BackendConfig& config, net::AbortFlag abort) {
    // Reads one table and turns its failures into an empty array, so one half cannot take the
    // other down. The abort flag is copied for each request, not moved, because the second one
    // needs it as well.
    auto read_table = [&](const char* query) -> Fetched {
        try {
            net::Response response = net::send(rest_get(config, query, config.timeouts.news, abort));
            if (!is_success(response)) return {nlohmann::json::array(), FetchOutcome::error_status};
            return {core::parse_bounded_json(response.body), FetchOutcome::live};
        } catch (const std::exception& error) {
            // Silent by design: the view shows empty sections.
            return {nlohmann::json::array(), failure_outcome(error, 0)};
        }
    };
    NewsFetched news;
    news.changelogs = read_table(CHANGELOGS_QUERY);
    // Only an abort skips the second request. After a time-out of the changelogs the roadmap is
    // still asked for, so timed_out beside live is a possible pair, and the two waits add up.
    if (news.changelogs.outcome == FetchOutcome::aborted)
        news.roadmap = {nlohmann::json::array(), FetchOutcome::aborted};
    else
        news.roadmap = read_table(ROADMAP_QUERY);
    return news;
}

std::pair<nlohmann::json, nlohmann::json> fetch_live_news_and_roadmap(const BackendConfig& config) {
    NewsFetched news = fetch_live_news_and_roadmap_outcome(config);
    return {std::move(news.changelogs.value), std::move(news.roadmap.value)};
}

// Both version fields hold the configured launcher version and the update is optional, so a failed
// check neither announces a newer version nor forces an update.
nlohmann::json fallback_version_record(const BackendConfig& config) {
    return nlohmann::json{
        {"version", config.launcher_version},
        {"min_required_version", config.launcher_version},
        {"is_mandatory", false},
        {"download_url", default_download_address(config.api_base_url)},
    };
}

Fetched check_launcher_version_outcome(const BackendConfig& config, core::DiagnosticSink& out,
                                       net::AbortFlag abort) {
    try {
        net::Request request;
        request.url = version_address(config.api_base_url);
        request.timeout = config.timeouts.version;
        request.abort = std::move(abort);
        net::Response response = net::send(request);
        // An error status gives the fallback record without a diagnostic line; a thrown failure,
        // such as a lost connection or a body that does not parse, writes one below.
        if (!is_success(response)) return {fallback_version_record(config), FetchOutcome::error_status};
        return {core::parse_bounded_json(response.body), FetchOutcome::live};
    } catch (const net::Aborted&) {
        return {fallback_version_record(config), FetchOutcome::aborted};
    } catch (const std::exception& error) {
        write_line(out, "Version check error: ", error, config);
        return {fallback_version_record(config), failure_outcome(error, 0)};
    }
}

nlohmann::json check_launcher_version(const BackendConfig& config, core::DiagnosticSink& out) {
    return check_launcher_version_outcome(config, out).value;
}

}  // namespace velmora::launcher
