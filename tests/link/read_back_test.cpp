/*
 * Checks the verdict on a read-back against its source file, the deletion of the read-back that
 * follows whatever the verdict, and the text of the time stamp.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/workspace/temp_folder.h"
#include "link/update/read_back.h"

namespace kelvaro::link {
namespace {

namespace fs = std::filesystem;

TEST(CompareFiles, ComparesTheSourceLengthAndAlwaysDeletesTheReadBack) {
    TempFolder folder;
    const fs::path& dir = folder.path();
    const fs::path source = dir / "source";
    const fs::path copy = dir / "copy.b79";
    std::string original(450, '\0');
    for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>(i * 13);
    auto put = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
    put(source, original);

    // Only the source's 450 bytes count: 62 zeros more make 512 and still compare equal, while 449
    // bytes are too few. Index 449 is the last byte, so a comparison ending one byte early would
    // show up.
    const struct {
        const char* name;
        std::optional<std::string> readBack;
        bool equal;
    } cases[] = {
        {"same", original, true},
        {"longer", original + std::string(62, '\0'), true},
        {"shorter", original.substr(0, 449), false},
        {"differs past the first step", [&] { auto s = original; s[201] ^= 1; return s; }(), false},
        {"differs in the last byte", [&] { auto s = original; s[449] ^= 1; return s; }(), false},
        {"missing", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // With no bytes given nothing is written, and the copy is absent because the comparison
        // before this one deleted it.
        if (c.readBack) put(copy, *c.readBack);
        EXPECT_EQ(CompareFiles(source, copy), c.equal) << c.name;
        EXPECT_FALSE(fs::exists(copy)) << c.name;
    }
    put(copy, original);
    EXPECT_FALSE(CompareFiles(dir / "no-source", copy));
    EXPECT_FALSE(fs::exists(copy));
}

TEST(ReadBackName, TimeStampHasNoLeadingZeros) {
    // The numbers are joined without padding or separators: 2026, 3, 7, 9, 5, 9, 45 gives
    // 20263795945, and a zero still gives one digit.
    EXPECT_EQ(readBackTimeStamp({2026, 3, 7, 9, 5, 9, 45}), "20263795945");
    EXPECT_EQ(readBackTimeStamp({2026, 12, 31, 23, 59, 0, 0}), "202612312359" "00");
}

}  // namespace
}  // namespace kelvaro::link
