/*
 * Computes SHA-256 digests of data that arrives in pieces of any size. update compresses full
 * 64-byte blocks and keeps the remainder in buffer_; finish sends the padding through the same
 * update and then reads the digest out of state_. The two free functions run one object over a
 * string or a file and return hexadecimal text. finish changes the state it reads, so each message
 * needs a new object.
 */
#include "core/util/sha256.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <vector>

namespace kelvaro::core::util {

namespace {

constexpr std::array<std::uint32_t, 64> kRound{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::string hex(const std::array<std::uint8_t, 32>& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

// Mixes one block into state_; `block` must point to 64 readable bytes.
void Sha256::compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Words are read high byte first, whatever the machine's byte order: 61 62 63 80 gives
        // 0x61626380. Widening before the shift avoids overflowing a signed int when the top byte
        // is 0x80 or more.
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // These are copies: state_ keeps its old values through the rounds, because they are added to
    // the result at the end.
    auto [a, b, c, d, e, f, g, h] = state_;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + kRound[i] + w[i];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> add{a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < 8; ++i) state_[i] += add[i];
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    length_ += bytes.size();
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Input may bypass the buffer just when that is empty, or bytes would be hashed out of
        // order. With 10 bytes waiting and 100 arriving, 54 fill the buffer, and the other 46 wait
        // for more.
        if (buffered_ == 0 && bytes.size() - i >= 64) {
            compress(bytes.data() + i);
            i += 64;
            continue;
        }
        buffer_[buffered_++] = bytes[i++];
        if (buffered_ == 64) {
            compress(buffer_.data());
            buffered_ = 0;
        }
    }
}

void Sha256::update(std::string_view bytes) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::array<std::uint8_t, 32> Sha256::finish() {
    // Taken before the padding passes through update, which adds to length_ too.
    const std::uint64_t bits = length_ * 8;
    // 72 bytes hold the longest tail: with 56 bytes buffered, pad is 64 and the length takes 8
    // more. With 3 buffered, pad is 53, and 3 + 53 + 8 fill one block.
    std::array<std::uint8_t, 72> tail{};
    tail[0] = 0x80;
    // Pad to 56 bytes past a block boundary, then the length in bits.
    const std::size_t pad = (buffered_ < 56 ? 56 : 120) - buffered_;
    for (std::size_t i = 0; i < 8; ++i) tail[pad + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    // This ends exactly on a block boundary, so the last block is compressed here and nothing
    // stays in the buffer.
    update(std::span<const std::uint8_t>(tail.data(), pad + 8));
    std::array<std::uint8_t, 32> digest{};
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    }
    return digest;
}

std::string sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hex(hash.finish());
}

std::optional<FileDigest> sha256OfFile(const std::filesystem::path& file, std::uint64_t limit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    Sha256 hash;
    std::uint64_t taken = 0;
    std::vector<char> chunk(65536);
    while (in && taken < limit) {
        // The minimum is taken in 64 bits and is at most 65536, so a huge `limit` survives the
        // cast.
        const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(chunk.size(), limit - taken));
        in.read(chunk.data(), want);
        // The last read usually falls short and puts the stream in a failed state, yet its bytes
        // count; they are hashed before the loop tests the stream again.
        const auto got = in.gcount();
        if (got > 0) {
            hash.update(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
            taken += static_cast<std::uint64_t>(got);
        }
    }
    // Reaching the end of the file does not set bad(). A real read error does, and then no digest
    // of a partial file is returned.
    if (in.bad()) return std::nullopt;
    return FileDigest{hex(hash.finish()), taken};
}

}  // namespace kelvaro::core::util
