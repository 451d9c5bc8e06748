/*
 * Builds an ordered list of checks on a finished download and runs them until one fails. The
 * constructor queues size, executable prefix and digest, from cheapest to strictest; add_check
 * appends behind them, so an added check sees only files whose digest already matched.
 */
#include "launcher/update/download_verifier.hpp"

#include "core/ascii_case.hpp"

namespace velmora::launcher {

namespace {

const char* const TOO_SMALL_TEXT = "İndirilen dosya boyutu beklenenden küçük: ";
const char* const NOT_EXECUTABLE_TEXT = "İndirilen dosya geçerli bir Windows .exe dosyası değil.";
const char* const DIGEST_MISMATCH_TEXT = "Bütünlük doğrulama hatası! (SHA-256 Uyuşmazlığı)";

}  // namespace

DownloadVerifier::DownloadVerifier(const platform::Platform& platform, std::string expected_sha256) {
    checks_.push_back([](const DownloadedFile& file) -> std::optional<std::string> {
        if (file.size < MINIMUM_EXECUTABLE_SIZE) return TOO_SMALL_TEXT + std::to_string(file.size) + " byte";
        return std::nullopt;
    });
    // The platform is held by reference, so it must outlive the verifier. Only two bytes are read,
    // and a read error leaves as an exception, not as a failure text.
    checks_.push_back([&platform](const DownloadedFile& file) -> std::optional<std::string> {
        if (platform.read_file_prefix(file.path, 2) != "MZ") return std::string(NOT_EXECUTABLE_TEXT);
        return std::nullopt;
    });
    checks_.push_back([expected = core::ascii_lower(expected_sha256)](
                          const DownloadedFile& file) -> std::optional<std::string> {
        // An empty expected digest is a mismatch: nothing is accepted unverified.
        if (expected.empty() || file.sha256 != expected) return std::string(DIGEST_MISMATCH_TEXT);
        return std::nullopt;
    });
}

// Stops at the first failure; later checks do not run.
std::optional<std::string> DownloadVerifier::first_failure(const DownloadedFile& file) const {
    for (const DownloadCheck& check : checks_)
        if (auto failure = check(file)) return failure;
    return std::nullopt;
}

}  // namespace velmora::launcher
