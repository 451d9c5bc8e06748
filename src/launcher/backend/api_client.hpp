// The backend client: every read from the product's web API and from the
// hosted REST database. Each operation is one blocking call that never
// throws: a failure becomes a fallback value, sometimes with one diagnostic
// line on `out`. The `_outcome` forms return the same value together with
// how the read ended (a live reply, or the fallback and why), and take an
// abort flag that ends their transfer at once: an aborted read writes no
// line, since its caller has already gone.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

#include "core/diagnostic_sink.hpp"
#include "launcher/backend/backend_config.hpp"
#include "launcher/product.hpp"
#include "net/http_client.hpp"

namespace velmora::platform {
class Platform;
}

namespace velmora::launcher {

// What the library request tells the web API about the user. Nothing in it
// is secret: the machine id is a one-way hash of the operating system's
// installation id, stable across launcher updates.
struct UserIdentity {
    std::string launcher_version = CURRENT_LAUNCHER_VERSION;
    std::string platform = "windows";
    std::string steam_app_id{STEAM_APP_ID};
    std::string machine_id;
};

UserIdentity make_user_identity(const platform::Platform& platform, const BackendConfig& config);

// The JSON body of the library request, members in a fixed order.
nlohmann::ordered_json library_request_body(const UserIdentity& identity);

// The three REST headers (apikey, Authorization, Content-Type), built afresh.
net::Headers get_headers(const BackendConfig& config);

// How a read ended.
enum class FetchOutcome {
    live,             // a success status and a JSON body: the value is the reply
    transport_error,  // no connection, name, TLS, redirects, bad address, a cut body
    timed_out,        // no data for the time-out, or no whole answer by the deadline
    error_status,     // a status of 400 or above, whatever the body
    invalid_body,     // a success status with a body that is not JSON or is over the limits
    aborted,          // the abort flag was raised
};

// A read's value (the reply, or the fallback) and how the read ended.
struct Fetched {
    nlohmann::json value;
    FetchOutcome outcome = FetchOutcome::live;
    bool live() const { return outcome == FetchOutcome::live; }
};

// The parsed library reply, or {"library": []}.
nlohmann::json fetch_user_library(const BackendConfig& config, const UserIdentity& identity,
                                  core::DiagnosticSink& out);
Fetched fetch_user_library_outcome(const BackendConfig& config, const UserIdentity& identity,
                                   core::DiagnosticSink& out, net::AbortFlag abort = {});

// The active store packages in display order, or an empty array.
nlohmann::json fetch_store_packages(const BackendConfig& config, core::DiagnosticSink& out);
Fetched fetch_store_packages_outcome(const BackendConfig& config, core::DiagnosticSink& out,
                                     net::AbortFlag abort = {});

// The five newest changelogs and the roadmap items; either may be empty.
// Writes nothing. Each half has its own outcome; once the first is aborted
// the second is not asked for (and reads as aborted too).
std::pair<nlohmann::json, nlohmann::json> fetch_live_news_and_roadmap(const BackendConfig& config);
struct NewsFetched {
    Fetched changelogs;
    Fetched roadmap;
};
NewsFetched fetch_live_news_and_roadmap_outcome(const BackendConfig& config, net::AbortFlag abort = {});

// The version record, or the fallback record built from the configuration.
nlohmann::json check_launcher_version(const BackendConfig& config, core::DiagnosticSink& out);
Fetched check_launcher_version_outcome(const BackendConfig& config, core::DiagnosticSink& out,
                                       net::AbortFlag abort = {});

// The record check_launcher_version falls back to.
nlohmann::json fallback_version_record(const BackendConfig& config);

}  // namespace velmora::launcher
