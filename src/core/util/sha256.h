#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvaro::core::util {

// SHA-256 (FIPS 180-4), fed in pieces. Used to name exactly what an update
// wrote and read back.
class Sha256 {
public:
    Sha256();
    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    // The digest; the object is spent afterwards.
    std::array<std::uint8_t, 32> finish();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes fed so far
};

// Lower-case hexadecimal digest of the bytes.
std::string sha256Hex(std::string_view bytes);

// A file's digest (lower-case hexadecimal) and how many bytes it covers.
struct FileDigest {
    std::string sha256;
    std::uint64_t bytes = 0;
};

// The digest of a file's first `limit` bytes (all of a shorter file);
// nothing when it cannot be read.
std::optional<FileDigest> sha256OfFile(const std::filesystem::path& file,
                                       std::uint64_t limit = UINT64_MAX);

}  // namespace kelvaro::core::util
