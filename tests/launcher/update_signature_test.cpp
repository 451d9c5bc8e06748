// Ed25519 release signatures: the signed text, the verdicts and the
// publisher's key files, on every host's libsodium.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/update/update_signature.hpp"
#include "platform/ed25519.hpp"

namespace velmora::testing {
namespace {

using launcher::SignatureCheck;
using launcher::verify_update_signature;

// Digest shared by the signature cases. No test here hashes a file: the 64 hex digits only serve
// as text that goes into the signed message.
const std::string SHA = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// RFC 8032, test 1: the empty message under a fixed key.
TEST(Ed25519, VerifiesTheStandardTestVector) {
    const auto key = platform::base64_decode("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
    const auto signature = platform::base64_decode(
        "5VZDAMNgrHKQhuLMgG6CioSHfx645dl02HPgZSJJAVVfuIIVkKM7rMYeOXAc+bRr0lv18FlbviRlUUFDjnoQCw==");
    // An ASSERT, not an EXPECT, because both optionals are dereferenced below and that is
    // undefined when one is empty.
    ASSERT_TRUE(key && signature);
    EXPECT_TRUE(platform::ed25519_verify(*key, "", *signature));
    EXPECT_FALSE(platform::ed25519_verify(*key, "x", *signature));
    // Dropping the first byte leaves 31 of the 32 key bytes. A key of the wrong length has to give
    // a plain false, like a wrong signature.
    EXPECT_FALSE(platform::ed25519_verify(key->substr(1), "", *signature));
}

TEST(Base64, DecodesOnlyCanonicalStandardText) {
    EXPECT_EQ(platform::base64_decode("aGVsbG8="), "hello");
    EXPECT_EQ(platform::base64_encode("hello"), "aGVsbG8=");
    EXPECT_EQ(platform::base64_decode(""), "");
    // Strictness gives each byte string a single spelling. "hello" ends in a two-byte group, so
    // its last digit carries two spare bits: '8' is 60, binary 111100, with both spare bits zero,
    // while '9' is 61 and sets one, so "aGVsbG9=" is refused though its data bits are the same.
    // The others lack or double the padding, hold a blank or line end, or use characters outside
    // the standard alphabet, such as '-' and '_' of the URL form.
    for (const char* bad : {"aGVsbG8", "aGVsbG9=", "aGVs bG8=", "aGVsbG8=\n", "a-_b", "aGVsbG8==", "!!!!"})
        EXPECT_FALSE(platform::base64_decode(bad)) << bad;
}

TEST(UpdateSignature, SignsVersionAndDigestInOneText) {
    // Signer and verifier must build exactly these bytes. A fixed tag, the version and the digest
    // each end in a line feed, so changing one separator would void every signature made before.
    EXPECT_EQ(launcher::update_signature_message("v1.2.0", SHA), "velmora-update-v1\nv1.2.0\n" + SHA + "\n");
}

TEST(UpdateSignature, VerdictsForEveryKindOfSignature) {
    // Fresh pairs on each run: no secret key is stored in the source, and no verdict can hang on
    // one particular key.
    const auto publisher = platform::ed25519_generate_key_pair();
    const auto stranger = platform::ed25519_generate_key_pair();
    const std::string key = platform::base64_encode(publisher.public_key);
    const std::string good = launcher::sign_update(publisher.secret_key, "v1.2.0", SHA);
    // Also 64 digits long, so the case that uses it fails on the digest's content and not on its
    // length.
    const std::string other_sha = std::string(63, '0') + "1";

    struct Case {
        const char* name;
        std::string version, sha;
        // An absent signature and an empty one are different inputs with the same verdict,
        // missing.
        std::optional<std::string> signature;
        SignatureCheck expected;
    };
    // The rows separate three failures. Missing means there is nothing to check; malformed means
    // the text is not base64 of a 64-byte Ed25519 signature, so 32 decoded bytes are refused
    // before any key matters; mismatch means a well-formed signature that does not fit the key,
    // version and digest. Signature text is not trimmed: one leading blank makes a good signature
    // malformed, although blanks are allowed between keys in a key list.
    const Case cases[] = {
        {"signed by the publisher", "v1.2.0", SHA, good, SignatureCheck::valid},
        {"no signature", "v1.2.0", SHA, std::nullopt, SignatureCheck::missing},
        {"empty signature", "v1.2.0", SHA, "", SignatureCheck::missing},
        {"not base64", "v1.2.0", SHA, "not a signature!", SignatureCheck::malformed},
        {"32 bytes only", "v1.2.0", SHA, platform::base64_encode(std::string(32, 'x')), SignatureCheck::malformed},
        {"blank around it", "v1.2.0", SHA, " " + good, SignatureCheck::malformed},
        {"signed by another key", "v1.2.0", SHA, launcher::sign_update(stranger.secret_key, "v1.2.0", SHA),
         SignatureCheck::mismatch},
        // An older signed release replayed under a newer number.
        {"signed for another version", "v9.0.0", SHA, good, SignatureCheck::mismatch},
        {"version spelled differently", "1.2.0", SHA, good, SignatureCheck::mismatch},
        {"signed for another file", "v1.2.0", other_sha, good, SignatureCheck::mismatch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verify_update_signature(key, c.version, c.sha, c.signature), c.expected) << c.name;

    // A publisher key that does not decode matches nothing.
    EXPECT_EQ(verify_update_signature("AAAA", "v1.2.0", SHA, good), SignatureCheck::mismatch);
    // The reasons are C strings, so STREQ compares their characters where EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(launcher::signature_failure_reason(SignatureCheck::mismatch), "does not match the publisher key");
    EXPECT_STREQ(launcher::signature_failure_reason(SignatureCheck::missing), "missing");
    EXPECT_STREQ(launcher::signature_failure_reason(SignatureCheck::malformed), "malformed");
}

TEST(UpdateSignature, ReadsAListOfKeysSeparatedByCommasAndBlanks) {
    using Keys = std::vector<std::string_view>;
    // Splitting does not judge the items: "A=" is no usable key but is still returned. Decoding is
    // left to the verification. The items are string_views and own no text, so a caller has to
    // keep the list alive.
    EXPECT_EQ(launcher::publisher_keys("A="), (Keys{"A="}));
    EXPECT_EQ(launcher::publisher_keys("A=,B="), (Keys{"A=", "B="}));
    EXPECT_EQ(launcher::publisher_keys(" A=  B=\t\r\nC= "), (Keys{"A=", "B=", "C="}));
    // Runs of separators, leading and trailing ones included, yield no empty items.
    EXPECT_EQ(launcher::publisher_keys(",, A= , ,B=,"), (Keys{"A=", "B="}));
    EXPECT_EQ(launcher::publisher_keys(""), Keys{});
    EXPECT_EQ(launcher::publisher_keys(" ,\t, "), Keys{});
    // Separators alone count as having no key, in step with the empty result of publisher_keys.
    EXPECT_FALSE(launcher::has_publisher_key(" , "));
    EXPECT_TRUE(launcher::has_publisher_key(" , A="));
}

// A release trusting an old and a new key (the middle of a key rotation):
// either signs, a third does not, however the list is written.
TEST(UpdateSignature, AnyTrustedKeyOfAListSigns) {
    const auto a = platform::ed25519_generate_key_pair();
    const auto b = platform::ed25519_generate_key_pair();
    const auto c = platform::ed25519_generate_key_pair();
    const std::string key_a = platform::base64_encode(a.public_key);
    const std::string key_b = platform::base64_encode(b.public_key);
    // Both orders occur, so a check that stopped at the first key would reject one of the two
    // signers in each list.
    const std::string lists[] = {key_a + "," + key_b, key_b + " " + key_a, "\n " + key_a + " ,\t" + key_b + ",",
                                 // an item that is no key matches nothing and spoils nothing
                                 "AAAA," + key_a + ",not-base64!," + key_b};
    for (const std::string& list : lists) {
        EXPECT_EQ(verify_update_signature(list, "v1.2.0", SHA, launcher::sign_update(a.secret_key, "v1.2.0", SHA)),
                  SignatureCheck::valid)
            << list;
        EXPECT_EQ(verify_update_signature(list, "v1.2.0", SHA, launcher::sign_update(b.secret_key, "v1.2.0", SHA)),
                  SignatureCheck::valid)
            << list;
        EXPECT_EQ(verify_update_signature(list, "v1.2.0", SHA, launcher::sign_update(c.secret_key, "v1.2.0", SHA)),
                  SignatureCheck::mismatch)
            << list;
        // Each key still binds the version.
        EXPECT_EQ(verify_update_signature(list, "v9.0.0", SHA, launcher::sign_update(b.secret_key, "v1.2.0", SHA)),
                  SignatureCheck::mismatch)
            << list;
    }
    // The counterpart: with key_a alone the signature by b fails, so the lists above accept it
    // only because key_b is in them.
    EXPECT_EQ(verify_update_signature(key_a, "v1.2.0", SHA, launcher::sign_update(b.secret_key, "v1.2.0", SHA)),
              SignatureCheck::mismatch);
}

TEST(UpdateSignature, SecretKeyFilesRoundTripAndRefuseOtherText) {
    const auto pair = platform::ed25519_generate_key_pair();
    const std::string file = launcher::secret_key_file_text(pair.secret_key, "first line\nsecond line");
    // rfind with start position 0 can match only at index 0, which makes this a "starts with"
    // test. Each line of the note gets its own "# ", or its second line would be read as key text.
    EXPECT_EQ(file.rfind("# first line\n# second line\n", 0), 0u) << file;
    EXPECT_EQ(launcher::parse_secret_key_file(file), pair.secret_key);
    // Windows line ends and blank lines are fine.
    std::string crlf;
    // Turns each line feed into CR LF and copies the rest. Both branches build a std::string
    // because the conditional needs one common type.
    for (char c : file) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(launcher::parse_secret_key_file("\r\n" + crlf), pair.secret_key);

    const std::string line = platform::base64_encode(pair.secret_key);
    // Exactly one key line is accepted: none is refused, and so are two, even identical ones. The
    // public key is sound base64 but decodes to 32 bytes, where libsodium's secret key has 64, so
    // mixing up the two files is noticed.
    for (const std::string& bad : {std::string(), std::string("# only a comment\n"), line + "\n" + line + "\n",
                                   platform::base64_encode(pair.public_key) + "\n", std::string("garbage\n")})
        EXPECT_FALSE(launcher::parse_secret_key_file(bad)) << bad;
}

}  // namespace
}  // namespace velmora::testing
