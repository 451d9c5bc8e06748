// The SHA-256 digest the download feeds piece by piece, against published
// test vectors (FIPS 180-2 examples).
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.hpp"
#include "platform/sha256.hpp"

namespace velmora::testing {
namespace {

using platform::Sha256;

// Checks that Sha256 gives the known digests however its input is cut, and how it behaves once a
// digest is taken. The helper feeds a new object slices of at most piece bytes, the last possibly
// shorter; piece must not be zero, or the loop would never advance.
std::string digest_in_pieces(std::string_view data, std::size_t piece) {
    Sha256 sha;
    for (std::size_t i = 0; i < data.size(); i += piece) sha.update(data.substr(i, piece));
    return sha.hex_digest();
}

TEST(Sha256, MatchesTheStandardVectorsWhateverThePieces) {
    EXPECT_EQ(Sha256().hex_digest(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digest_in_pieces("abc", 1), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes leave no room in a 64-byte block for the padding and length, so a second
    // block is needed.
    const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(digest_in_pieces(two_blocks, 7), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const std::string million(1000000, 'a');
    const std::string expected = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    // This makes 15 full pieces and a last one of 16960 bytes.
    EXPECT_EQ(digest_in_pieces(million, 65536), expected);
    EXPECT_EQ(digest_in_pieces(million, million.size()), expected);
}

TEST(Sha256, RepeatsTheDigestAndRefusesMoreInput) {
    Sha256 sha;
    sha.update("abc");
    sha.update("");
    const std::string first = sha.hex_digest();
    EXPECT_EQ(sha.hex_digest(), first);
    EXPECT_THROW(sha.update("d"), platform::PlatformError);
}

}  // namespace
}  // namespace velmora::testing
