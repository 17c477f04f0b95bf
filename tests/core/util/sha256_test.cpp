/*
 * Checks SHA-256 against fixed digests, then checks that input fed in pieces hashes like a single
 * update. The second test compares Sha256 with itself, so the fixed digests are what tie it to the
 * standard.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/util/sha256.h"

namespace kelvaro::core::util {
namespace {

TEST(Sha256, StandardVectors) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(sha256Hex(c.input), c.digest) << c.input.substr(0, 20);
}

TEST(Sha256, PiecesAcrossBlockAndPaddingBoundariesGiveTheSameDigest) {
    std::string bytes;
    // 37 is odd, so the low byte takes 256 different values before repeating.
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 37);
    // Padding adds a 0x80 byte and an 8-byte length: 55 bytes still fit one 64-byte block, 56 need
    // a second, and 119 and 120 repeat this one block later.
    for (std::size_t size : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 300u}) {
        const std::string whole = bytes.substr(0, size);
        for (std::size_t cut : {std::size_t{1}, std::size_t{7}, size / 2}) {
            Sha256 hash;
            // substr shortens the last piece: 55 bytes cut by 7 end with a piece of 6.
            for (std::size_t at = 0; at < size; at += cut) hash.update(std::string_view(whole).substr(at, cut));
            const auto digest = hash.finish();
            Sha256 once;
            once.update(whole);
            EXPECT_EQ(digest, once.finish()) << size << " in pieces of " << cut;
        }
    }
}

}  // namespace
}  // namespace kelvaro::core::util
