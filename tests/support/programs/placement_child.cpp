// A program that brings one mod's files to a given set and nothing else,
// for tests that kill a placement at random points and recover in another
// process:
//   placement_child <drive root> <job file>
// The job file (JSON): {"mods_dir", "record_path", "id", "version",
// "pause_ms", "files": [{"path", "size", "sha256", "source"}]}, paths as
// Windows path text on the posix platform under the drive root, "source"
// a host path holding the file's bytes. The files whose recorded digest
// differs are staged, the journal is written and placed, with a pause after
// every step. Prints the outcome and exits 0 once placed.
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/windows_path.hpp"
#include "mods/placement_executor.hpp"
#include "platform/posix/posix_platform.hpp"

namespace {

using namespace velmora;

std::string read_host_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string with_backslashes(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

int run(const std::string& drive_root, const nlohmann::json& job) {
    platform::PosixPlatform platform(drive_root);
    const mods::PlacementPaths paths{job.at("mods_dir"), job.at("record_path")};
    mods::PlacementExecutor executor(platform, paths, {std::chrono::milliseconds(200), std::chrono::milliseconds(20)});
    const int pause = job.at("pause_ms");
    executor.on_step = [pause](const mods::PlacementStep&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    };

    const std::string id = job.at("id");
    mods::RecordedMod result{id, job.at("version"), {}};
    std::map<std::string, std::string> sources;
    for (const auto& file : job.at("files")) {
        result.files.push_back({file.at("path"), file.at("size"), file.at("sha256")});
        sources[file.at("path")] = file.at("source");
    }
    std::sort(result.files.begin(), result.files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    const mods::InstallRecord record = executor.read_record();
    const mods::RecordedMod* previous = record.find(id);
    std::vector<std::string> fetched;
    for (const mods::RecordedFile& file : result.files) {
        bool same = false;
        if (previous != nullptr)
            for (const mods::RecordedFile& had : previous->files) same = same || had == file;
        if (!same || !executor.exists(file.path)) fetched.push_back(file.path);
    }
    const mods::PlacementJournal journal = mods::build_placement_journal(id, previous, result, fetched,
                                                                         [&](const std::string& path) {
                                                                             return executor.exists(path);
                                                                         });
    platform.create_folder_beneath(paths.mods_dir, mods::staging_folder(id));
    for (std::size_t i = 0; i < journal.entries.size(); ++i) {
        if (!journal.entries[i].has_new) continue;
        const std::string staged = core::join_path(paths.mods_dir, with_backslashes(mods::staged_path(id, i)));
        platform.remove_file_or_link(staged);
        auto out = platform.create_new_file(staged);
        out->write(read_host_file(sources.at(journal.entries[i].path)));
        out->close();
    }
    const mods::PlacementResult placed = executor.place(journal);
    std::printf("outcome %d %s\n", static_cast<int>(placed.outcome), placed.error.c_str());
    return placed.outcome == mods::PlacementResult::Outcome::new_set ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: placement_child root job.json\n");
        return 2;
    }
    try {
        return run(argv[1], nlohmann::json::parse(read_host_file(argv[2])));
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 3;
    }
}
