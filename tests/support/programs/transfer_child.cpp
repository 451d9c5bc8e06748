// A program that runs one resumable transfer and nothing else, for tests
// that kill a transfer's process mid-way and resume in another:
//   transfer_child <drive root> <folder> <partial name> <url> <size> <sha256>
// The folder is Windows path text on the posix platform under the drive
// root. Prints "done <bytes received>" and exits 0 when the file is whole
// and verified; prints the failure and exits 1 otherwise.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/posix/posix_platform.hpp"
#include "transfer/file_transfer.hpp"

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: transfer_child root folder name url size sha256\n");
        return 2;
    }
    velmora::platform::PosixPlatform platform(argv[1]);
    velmora::transfer::FileTransfer transfer;
    transfer.folder = argv[2];
    transfer.partial_name = argv[3];
    transfer.url = argv[4];
    transfer.expected_size = std::stoull(argv[5]);
    transfer.expected_sha256 = argv[6];
    transfer.keep_partial_on_cancel = true;
    try {
        const auto result = velmora::transfer::fetch_file(platform, transfer);
        std::printf("done %llu\n", static_cast<unsigned long long>(result.bytes_received));
        return 0;
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
}
