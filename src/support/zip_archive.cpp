/*
 * Builds a zip archive in memory on a libzip buffer source. Entries are only registered by add,
 * and libzip reads their bytes when finish closes the archive, so copies are held until then.
 * finish then reads the result back from the buffer, which outlives the archive through a second
 * reference. After a successful finish, add and finish both throw.
 */
#include "support/zip_archive.hpp"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace velmora::support {
namespace {

// Takes over the caller's error: the message is copied out before zip_error_fini releases it.
[[noreturn]] void fail(const char* what, zip_error_t* error) {
    const std::string text = std::string(what) + ": " + zip_error_strerror(error);
    zip_error_fini(error);
    throw std::runtime_error(text);
}

}  // namespace

struct ZipArchive::State {
    zip_source_t* buffer = nullptr;  // the archive's bytes, kept past zip_close
    zip_t* archive = nullptr;
    std::vector<std::unique_ptr<char[]>> kept;  // entry bytes until the archive is written
};

ZipArchive::ZipArchive() : state_(std::make_unique<State>()) {
    zip_error_t error;
    zip_error_init(&error);
    state_->buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!state_->buffer) fail("zip buffer", &error);
    state_->archive = zip_open_from_source(state_->buffer, ZIP_TRUNCATE, &error);
    if (!state_->archive) {
        // Freed by hand, because the destructor does not run when the constructor throws and a
        // failed open leaves the source with the caller.
        zip_source_free(state_->buffer);
        state_->buffer = nullptr;
        fail("zip archive", &error);
    }
    // zip_close must not free the buffer: its bytes are read afterwards.
    zip_source_keep(state_->buffer);
    zip_error_fini(&error);
}

ZipArchive::~ZipArchive() {
    // Still set only if finish did not succeed; the archive is then dropped without being written.
    if (state_->archive) zip_discard(state_->archive);
    if (state_->buffer) zip_source_free(state_->buffer);
}

void ZipArchive::add(const std::string& name, std::string_view bytes) {
    if (!state_->archive) throw std::logic_error("zip archive already finished");
    auto copy = std::make_unique<char[]>(bytes.size() + 1);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    // The final 0 tells libzip not to free the memory, so it stays ours and must outlive
    // zip_close.
    zip_source_t* source = zip_source_buffer(state_->archive, copy.get(), bytes.size(), 0);
    if (!source) throw std::runtime_error(std::string("zip entry: ") + zip_strerror(state_->archive));
    // A name added twice replaces the earlier entry. On success libzip owns the source; on failure
    // it must be freed here.
    const zip_int64_t index = zip_file_add(state_->archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        throw std::runtime_error(std::string("zip entry: ") + zip_strerror(state_->archive));
    }
    zip_set_file_compression(state_->archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
    // Moving the pointer leaves the array where it is, so the address given to libzip stays valid.
    state_->kept.push_back(std::move(copy));
}

std::string ZipArchive::finish() {
    if (!state_->archive) throw std::logic_error("zip archive already finished");
    if (zip_close(state_->archive) < 0) {
        const std::string text = std::string("zip archive: ") + zip_strerror(state_->archive);
        throw std::runtime_error(text);
    }
    // zip_close has freed the archive, so clearing the pointer keeps the destructor from
    // discarding it again and marks it as finished. Had the close failed, the pointer would stay
    // for the destructor.
    state_->archive = nullptr;
    state_->kept.clear();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(state_->buffer, &stat) < 0 || zip_source_open(state_->buffer) < 0)
        throw std::runtime_error("zip archive: the written bytes cannot be read");
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t read = zip_source_read(state_->buffer, bytes.data(), bytes.size());
    zip_source_close(state_->buffer);
    if (read < 0 || static_cast<std::size_t>(read) != bytes.size())
        throw std::runtime_error("zip archive: the written bytes cannot be read");
    return bytes;
}

}  // namespace velmora::support
