#include "core/util/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace kelvaro::core::util;

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporaryFile) {
    fs::path dir = fs::temp_directory_path() / "kelvaro_atomic_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path file = dir / "out.bin";
    ASSERT_TRUE(writeFileAtomic(file, std::string("first\0x", 7)));
    ASSERT_TRUE(writeFileAtomic(file, "second"));
    EXPECT_EQ(readFile(file).value(), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

TEST(AtomicFile, MissingFolderIsReportedWithTheFileName) {
    auto r = writeFileAtomic("/nonexistent-kelvaro-dir/x.bin", "data");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Unable to write to /nonexistent-kelvaro-dir/x.bin");
    EXPECT_FALSE(readFile("/nonexistent-kelvaro-dir/x.bin"));
}
