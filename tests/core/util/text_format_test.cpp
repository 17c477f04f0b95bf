/*
 * Checks whole result strings of formatText, for full argument lists as well as for templates that
 * hold too few arguments or a stray "%".
 */
#include "core/util/text_format.h"

#include <gtest/gtest.h>

using kelvaro::core::util::formatText;

TEST(FormatText, FillsPlaceholdersByPositionOnly) {
    // A "%" brought in by an argument is never taken for a placeholder.
    EXPECT_EQ(formatText("%s is not well-formed XML: %s at offset %d", {"p%d/pargen.xml", "Start-end tags mismatch", "22"}),
              "p%d/pargen.xml is not well-formed XML: Start-end tags mismatch at offset 22");
    EXPECT_EQ(formatText("Unable to start %s: %s", {"C:\\100%s\\x.exe", "no such file"}),
              "Unable to start C:\\100%s\\x.exe: no such file");
    EXPECT_EQ(formatText("%d%%", {"5"}), "5%");
    // With fewer arguments than placeholders, the surplus placeholder stays in the text as
    // written.
    EXPECT_EQ(formatText("%s and %s", {"one"}), "one and %s");
    EXPECT_EQ(formatText("trailing %", {}), "trailing %");
    EXPECT_EQ(formatText("%q stays", {"x"}), "%q stays");
}
