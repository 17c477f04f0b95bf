// The project check and the image build judge a project alike: the check
// reports an error exactly when the build refuses the project. Projects
// come from a seeded generator: valid ones, broken ones, and odd ones that
// the editors would not write but the builder takes.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/images/image_builder.h"
#include "core/project/project_check.h"
#include "image_test_support.h"

namespace kelvaro::core::project {
namespace {

namespace fs = std::filesystem;

// Both files are drawn from the one rng_, so the M_Bus.xml of a seed depends on pargen() having
// run first, and a draw added or moved changes whatever is drawn after it. How
// uniform_int_distribution maps its numbers is left to the standard library, so a seed repeats a
// project only with the same library.
class ProjectGenerator {
public:
    // One project in four is as the editors write it; the others have odd
    // values at a rate of their own.
    explicit ProjectGenerator(std::uint32_t seed) : rng_(seed) { oddPercent_ = chance(25) ? 0 : between(2, 12); }

    // pargen.xml; nothing for a project without the file.
    std::optional<std::string> pargen() {
        if (odd()) return std::nullopt;
        const bool small = chance(35);
        std::string xml = odd() && chance(30) ? "<?xml version=\"1.0\"?>" : "";
        xml += "<Par_Gen>";
        // 1 selects the small device and 0 the large one. An odd draw may leave the element out or
        // give it a value that names neither.
        element(xml, "Select_Device", odd() ? oddValue(0, 1) : std::optional<std::string>(small ? "1" : "0"));
        element(xml, "Ser_Modem", value(0, 1));
        element(xml, "MBUS_Opzione", value(0, 6));
        for (const char* name : {"ED_Hour", "EW_Hour", "EM_Hour", "EY_Hour"}) element(xml, name, value(0, 23));
        for (const char* name : {"ED_Min", "EW_Min", "EM_Min", "EY_Min"}) element(xml, name, value(0, 59));
        element(xml, "EW_Day", value(0, 6));
        element(xml, "EM_Day", value(1, 31));
        element(xml, "EY_Day", value(1, 31));
        element(xml, "EY_Month", value(0, 11));
        element(xml, "En_Log", value(0, 1));
        element(xml, "Log_End_Month", value(1, 12));
        element(xml, "Identify", value(0, 9999));
        element(xml, "EOF", value(0, 255));
        for (const char* name : {"IP_1", "IP_2", "IP_3", "IP_4", "SM_1", "SM_2", "SM_3", "SM_4", "GAT_1", "GAT_2",
                                 "GAT_3", "GAT_4"})
            element(xml, name, value(0, 255));
        element(xml, "EN_GAT", value(0, 1));
        xml += "</Par_Gen>";
        // The cut comes last, when the text is complete, so it can fall in any element or between
        // two.
        return odd() && chance(30) ? cut(xml) : xml;
    }

    // M_Bus.xml; nothing for a project without the file.
    std::optional<std::string> mbus() {
        // The second draw halves the rate: at an odd rate of 12 percent, 6 projects in 100 lack
        // M_Bus.xml, against 12 that lack pargen.xml.
        if (odd() && chance(50)) return std::nullopt;
        std::string xml = "<M-Bus_Network";
        attribute(xml, "Title", !odd() ? std::optional<std::string>(text(20)) : longText(220, 270));
        xml += ">";
        // Now and then one group of many nodes, past the large device's 16384 bytes.
        const bool crowded = chance(12);
        const int groups = crowded ? 1 : between(0, 4);
        // The node count also tells group() whether the project is crowded, so the two ranges here
        // must stay on either side of its limit of 20.
        for (int g = 0; g < groups; ++g) group(xml, crowded ? between(150, 400) : between(0, 5));
        xml += "</M-Bus_Network>";
        return odd() && chance(30) ? cut(xml) : xml;
    }

private:
    bool chance(int percent) { return between(1, 100) <= percent; }
    // At a rate of 0 this is never true, because between(1, 100) gives at least 1. Such a project
    // has only values from the regular ranges.
    bool odd() { return chance(oddPercent_); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // An integer attribute or element: mostly in range, else out of range,
    // not a number, empty or missing.
    std::optional<std::string> value(std::int64_t lo, std::int64_t hi) {
        if (!odd()) return std::to_string(std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_));
        return oddValue(lo, hi);
    }

    // Each of the seven outcomes is equally likely. For the range 0..23 they are 24 to 323, -300
    // to -1, a text such as "x4", an empty value, a number past 32 bits, " 0" with a leading
    // space, and no value at all. An empty value is still written, while nullopt makes attribute()
    // and element() write nothing.
    std::optional<std::string> oddValue(std::int64_t lo, std::int64_t hi) {
        switch (between(0, 6)) {
            case 0: return std::to_string(hi + between(1, 300));
            case 1: return std::to_string(lo - between(1, 300));
            case 2: return "x" + std::to_string(between(0, 9));
            case 3: return "";
            case 4: return "99999999999";
            case 5: return " " + std::to_string(lo);
            default: return std::nullopt;
        }
    }

    // The limit counts characters as the reader sees them, not bytes in the file: "&amp;" is five
    // bytes there but one character once parsed, and "é" and "€" take several bytes in UTF-8. A
    // length of 0 is allowed and gives an empty text.
    std::string text(int maxLength) {
        static const std::vector<std::string> pieces = {"a", "B", "7", " ", "é", "€", "&amp;", "z", "-", "Ω"};
        std::string t;
        const int last = odd() ? 9 : 8;  // Ω is not in the device's code page
        for (int i = between(0, maxLength); i > 0; --i) t += pieces[static_cast<std::size_t>(between(0, last))];
        return t;
    }

    std::string longText(int lo, int hi) { return std::string(static_cast<std::size_t>(between(lo, hi)), 'w'); }

    // A text attribute: mostly short, sometimes past the editor's limit or
    // past the image's length byte, sometimes missing.
    std::optional<std::string> label(int editorLimit) {
        if (odd() && chance(50)) return std::nullopt;
        // The range starts one past the editor's limit, so both texts that are only too long for
        // the editor and texts of more than 255 characters come up. For a limit of 50 that is 51
        // to 300 characters.
        if (odd() && chance(50)) return longText(editorLimit + 1, 300);
        return text(editorLimit);
    }

    // Values go in unescaped, so a caller must pass text that is already valid between double
    // quotes; that is why text() holds "&amp;" and not a bare ampersand.
    static void attribute(std::string& xml, const char* name, const std::optional<std::string>& v) {
        if (v) xml += std::string(" ") + name + "=\"" + *v + "\"";
    }

    static void element(std::string& xml, const char* name, const std::optional<std::string>& v) {
        if (v) xml += std::string("<") + name + ">" + *v + "</" + name + ">";
    }

    // At most size - 1 characters are kept, so the closing ">" of the root is lost at least, and a
    // length of 0 leaves an empty file. The text must not be empty, or the range would be 0 to -1.
    std::string cut(const std::string& xml) { return xml.substr(0, static_cast<std::size_t>(between(0, static_cast<int>(xml.size()) - 1))); }

    void group(std::string& xml, int nodes) {
        xml += "<Group";
        attribute(xml, "Baudrate", value(0, 7));
        attribute(xml, "Parity", value(0, 2));
        xml += ">";
        // A regular group has at most 5 nodes and a crowded one at least 150, so more than 20
        // nodes means crowded.
        for (int n = 0; n < nodes; ++n) node(xml, nodes > 20);
        xml += "</Group>";
    }

    void node(std::string& xml, bool crowded) {
        xml += "<Nodo";
        // A crowded node gets an ID in range whatever the odd rate, but with more than 250 nodes
        // some IDs must repeat.
        attribute(xml, "ID", crowded ? std::optional<std::string>(std::to_string(between(1, 250)))
                                                   : value(1, 250));
        attribute(xml, "Secondary_address", value(0, 99999999));
        attribute(xml, "Type_ID", value(1, 2));
        attribute(xml, "Descrizione", crowded ? std::optional<std::string>("meter") : label(50));
        attribute(xml, "Send_SND_NKE", value(0, 1));
        attribute(xml, "Reset_App", value(0, 1));
        attribute(xml, "Desc_or_Field", value(0, 1));
        attribute(xml, "F1_User", label(29));
        attribute(xml, "F2_Scale", label(3));
        attribute(xml, "F3_Floor", label(4));
        attribute(xml, "F4_Flat", label(4));
        attribute(xml, "Var_List_Type", value(0, 1));
        xml += ">";
        // Three variables for each crowded node give a group 450 to 1200 of them, which is where
        // its size comes from.
        for (int v = crowded ? 3 : between(0, 4); v > 0; --v) variable(xml, crowded);
        xml += "</Nodo>";
    }

    void variable(std::string& xml, bool crowded) {
        xml += "<Variabile";
        // With no odd values about 90 variables in 100 are enabled: 80 from the first draw and
        // half of the other 20 from value(0, 1).
        attribute(xml, "Enable", crowded || chance(80) ? std::optional<std::string>("1") : value(0, 1));
        attribute(xml, "Desc", odd() && chance(50) ? std::nullopt : std::optional<std::string>(text(10)));
        // All crowded variables have the same type and size, and the tag closes here without the
        // remaining attributes.
        if (crowded) {
            xml += " Type=\"0\" Fun_Field=\"0\" Dim=\"2\"/>";
            return;
        }
        // Type 21 gets a draw of its own on top of its share of 0..25, so about 13 variables in
        // 100 have it instead of 4.
        attribute(xml, "Type", chance(10) ? std::optional<std::string>("21") : value(0, 25));
        attribute(xml, "Fun_Field", value(0, 3));
        attribute(xml, "Dim", value(0, 7));
        attribute(xml, "Unit", value(0, 10));
        // The upper end does not fit a 32-bit int, which is why value() and oddValue() work in 64
        // bits.
        attribute(xml, "StoNumber", value(0, 4294967295));
        attribute(xml, "Tariff", value(0, 1048575));
        attribute(xml, "VIFE", value(0, 125));
        attribute(xml, "VIF_ASCII", odd() && chance(30) ? longText(250, 300) : std::optional<std::string>(text(8)));
        attribute(xml, "Length", value(0, 191));
        attribute(xml, "Position", value(1, 100));
        xml += "/>";
    }

    std::mt19937 rng_;
    int oddPercent_ = 0;
};

TEST(CheckVersusBuild, AnErrorExactlyWhenTheBuildFails) {
    int clean = 0, warned = 0, refused = 0, tooLarge = 0;
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        ProjectGenerator gen(seed);
        const auto pargen = gen.pargen();
        const auto mbus = gen.mbus();
        TempFolder dir;
        fs::create_directory(dir.path() / "bin");
        if (pargen) test::writeScratchFile(dir.path() / "pargen.xml", *pargen);
        if (mbus) test::writeScratchFile(dir.path() / "M_Bus.xml", *mbus);

        const ProjectCheck check = checkProject(dir.path());
        const auto built = images::buildImages(dir.path());
        const std::size_t errors = check.count(Severity::Error);
        // The builder's error is read only when there is no image, and front() only when an error
        // was counted, so the list is not empty then.
        SCOPED_TRACE("seed " + std::to_string(seed) +
                     (built ? std::string(": builds") : ": the build says " + built.error().message) +
                     (errors ? "; the check says " + check.problems.front().message : std::string()));
        // A mismatch ends the whole test at this seed, because the branches below rely on both
        // sides agreeing.
        ASSERT_EQ(errors > 0, !built);
        if (built) {
            ASSERT_TRUE(check.images);
            EXPECT_EQ(check.images->bank, built->bank);
            EXPECT_EQ(check.images->bank1K, built->bank1K);
            check.problems.empty() ? ++clean : ++warned;
        } else {
            // The check names the builder's own reason.
            bool named = false;
            // The check may put the file and place before the reason, so only the end of its
            // message has to match the builder's text, word for word.
            for (const Problem& p : check.problems)
                named = named || (p.severity == Severity::Error && p.message.ends_with(built.error().message));
            EXPECT_TRUE(named);
            ++refused;
            // Counted by the wording of the builder's message: if that text changes, tooLarge
            // stays 0 and the last expectation fails.
            if (built.error().message.find("the large device holds at most 16384") != std::string::npos) ++tooLarge;
        }
    }
    // The generator reaches every kind of project.
    EXPECT_GE(clean, 10);
    // Each seed adds one to clean, warned or refused, so those three make up 400; tooLarge is a
    // part of refused. The lower bounds keep the comparison from passing on projects of one kind
    // only.
    EXPECT_GE(warned, 50);
    EXPECT_GE(refused, 50);
    EXPECT_GE(tooLarge, 3);
}

}  // namespace
}  // namespace kelvaro::core::project
