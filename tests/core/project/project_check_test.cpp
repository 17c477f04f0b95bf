/*
 * Runs checkProject on copies of a fixture project, left intact or altered, and compares the
 * problems it lists and the images it hands back. Project makes the copy, and its helpers let a
 * test remove or rewrite pargen.xml, M_Bus.xml or bin before the check runs. An XML file that
 * cannot be used leaves the result without images, while a missing pargen.xml is a warning and
 * still gives them. Several tests also call buildImages or writeImages on the same folder, so that
 * the check and the real build cannot drift apart in what they refuse.
 */
#include "core/project/project_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/util/atomic_file.h"
#include "core/util/file_read.h"
#include "image_test_support.h"

namespace kelvaro::core::project {
namespace {

namespace fs = std::filesystem;

// A copy of a fixture project with its bin folder.
struct Project {
    TempFolder dir;
    explicit Project(const char* fixture = "project-large") {
        // The recursive option brings the contents of subfolders along too; the fixture itself is
        // only read, so tests can alter their copy freely.
        fs::copy(fs::path(KELVARO_TEST_DATA_DIR) / "images" / fixture, dir.path(), fs::copy_options::recursive);
        // checkProject reports a missing bin folder as a problem of its own, so without this line
        // the tests that count problems would find one too many.
        fs::create_directory(dir.path() / "bin");
    }
    fs::path file(const char* name) const { return dir.path() / name; }
    std::string read(const char* name) const { return util::readFile(file(name)).value(); }
    void write(const char* name, const std::string& bytes) const {
        // ASSERT_TRUE needs a function returning void, which is why this helper gives nothing
        // back. A failed write leaves only this helper: the test body goes on, with the failure
        // recorded.
        ASSERT_TRUE(util::writeFileAtomic(file(name), bytes));
    }
};

TEST(ProjectCheck, CleanProjectHasNoProblemAndItsImages) {
    Project p;
    const ProjectCheck check = checkProject(p.dir.path());
    EXPECT_TRUE(check.problems.empty());
    ASSERT_TRUE(check.images);
    // The size in bytes belongs to this fixture, so changing its network or the layout of the bank
    // image means changing this number.
    EXPECT_EQ(check.images->bank.size(), 242u);
}

// Without pargen.xml the project builds, but the device gets no settings:
// one warning, naming the file.
TEST(ProjectCheck, MissingSettingsFileIsAWarning) {
    Project p;
    fs::remove(p.file("pargen.xml"));
    const ProjectCheck check = checkProject(p.dir.path());
    // Exactly one problem: the elements absent along with the file must not be reported one by
    // one.
    ASSERT_EQ(check.problems.size(), 1u);
    const Problem& warning = check.problems[0];
    EXPECT_EQ(warning.severity, Severity::Warning);
    EXPECT_EQ(warning.kind, ErrorKind::NotFound);
    EXPECT_EQ(warning.where.file, "pargen.xml");
    EXPECT_NE(warning.message.find("the device gets an empty settings block"), std::string::npos) << warning.message;
    EXPECT_TRUE(check.images.has_value());
}

// A file that cannot be loaded, or a value the builder stops at, is one
// error, named with its line.
TEST(ProjectCheck, OneFaultIsReportedOnceWithWhereItIs) {
    // One altered file and the single error expected for it. The item stays empty when the fault
    // is in the XML text itself rather than in a group or node.
    struct Case {
        const char* file;
        std::string content;
        ErrorKind kind;
        std::string message;
        int line;
        std::string item;
    };
    const std::vector<Case> cases = {
        {"M_Bus.xml", "<M-Bus_Network Title=\"T\">\n<Group Baudrate=\"3\" Parity=\"1\">\n</M-Bus_Network>",
         ErrorKind::NotWellFormed, "M_Bus.xml: not well-formed XML: Start-end tags mismatch at line 3, column 3", 3,
         ""},
        {"M_Bus.xml", "<M-Bus_Network Title=\"A\"/>\n<M-Bus_Network Title=\"B\"/>", ErrorKind::NotWellFormed,
         "M_Bus.xml: not well-formed XML: a second root element at line 2, column 1", 2, ""},
        {"pargen.xml", "<Par_Gen><Ser_Modem>0</Ser_Modem><Ser_Modem>1</Ser_Modem>\n<MBUS_Opzione a=\"1\" a=\"2\"/>",
         ErrorKind::NotWellFormed,
         "pargen.xml: not well-formed XML: Start-end tags mismatch at line 2, column 27", 2, ""},
        {"pargen.xml", "<Par_Gen><Ser_Modem a=\"1\" a=\"2\">0</Ser_Modem></Par_Gen>", ErrorKind::NotWellFormed,
         "pargen.xml: not well-formed XML: the attribute \"a\" is given twice in one element at line 1, column 10",
         1, ""},
        {"M_Bus.xml",
         "<M-Bus_Network Title=\"T\">\n<Group Baudrate=\"3\" Parity=\"1\">\n"
         "  <Nodo Descrizione=\"x\"><Variabile Enable=\"1\" Desc=\"d\" Type=\"0\" Fun_Field=\"0\" Dim=\"0\"/></Nodo>"
         "</Group></M-Bus_Network>",
         ErrorKind::InvalidValue, "M_Bus.xml: group 1, node 1: attribute ID is missing", 3,
         "group 1, node 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // A fresh copy for each case, so the file broken by the previous case is whole again and
        // only one fault is present.
        Project p;
        p.write(c.file, c.content);
        const ProjectCheck check = checkProject(p.dir.path());
        // Counts errors and not all problems, since a case may bring warnings as well.
        ASSERT_EQ(check.count(Severity::Error), 1u) << check.problems.back().message;
        const Problem& problem = check.problems[0];  // errors come first
        EXPECT_EQ(problem.severity, Severity::Error);
        EXPECT_EQ(problem.kind, c.kind);
        EXPECT_EQ(problem.message, c.message);
        EXPECT_EQ(problem.where.file, c.file);
        EXPECT_EQ(problem.where.line, c.line);
        EXPECT_EQ(problem.where.item, c.item);
        EXPECT_FALSE(check.images);
    }
}

// The build stops at the first value it requires and cannot read; the check
// lists every one, each once, in the order the build reads them.
TEST(ProjectCheck, EveryValueTheBuildRequiresIsAnError) {
    Project p;
    // The first variable is disabled and lacks nearly everything, yet gives no error; it still
    // counts in the numbering, so the enabled one is variable 2. That one also has no Desc, which
    // is not among the expected errors.
    p.write("M_Bus.xml",
            "<M-Bus_Network Title=\"T\">\n<Group Baudrate=\"x\">\n<Nodo Descrizione=\"a\">"
            "<Variabile Enable=\"0\"/><Variabile Enable=\"1\" Type=\"0\"/></Nodo></Group></M-Bus_Network>");
    // The pattern has to match the fixture's text exactly. If the fixture held another minute,
    // nothing would be removed and the last expected error would not appear.
    p.write("pargen.xml", std::regex_replace(p.read("pargen.xml"), std::regex("<ED_Min>30</ED_Min>"), ""));
    const ProjectCheck check = checkProject(p.dir.path());
    std::vector<std::string> errors;
    for (const Problem& problem : check.problems)
        if (problem.severity == Severity::Error) errors.push_back(problem.message);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "M_Bus.xml: group 1: attribute Baudrate is not a decimal integer: \"x\"",
                          "M_Bus.xml: group 1: attribute Parity is missing",
                          "M_Bus.xml: group 1, node 1: attribute ID is missing",
                          "M_Bus.xml: group 1, node 1, variable 2: attribute Fun_Field is missing",
                          "M_Bus.xml: group 1, node 1, variable 2: attribute Dim is missing",
                          "pargen.xml: element ED_Min is missing",
                      }));
    // Index 3 is the missing Fun_Field. The message counts from 1 and the position fields from 0,
    // so "group 1, node 1, variable 2" goes with 0, 0 and 1.
    EXPECT_EQ(check.problems[3].where.line, 3);
    EXPECT_EQ(check.problems[3].group, 0u);
    EXPECT_EQ(check.problems[3].node, 0u);
    EXPECT_EQ(check.problems[3].variable, 1u);
    // The build gives up at its first error, which has to be word for word the first one the check
    // lists.
    EXPECT_EQ(images::buildImages(p.dir.path()).error().message, errors.front());
}

TEST(ProjectCheck, SelectDeviceReadDifferentlyIsAWarning) {
    // For a text that warns, dialog and editor hold the device each of them shows, and buildSize
    // is the number the build works with. Rows that do not warn leave the two names empty.
    struct Case {
        std::string text;
        bool warned;
        std::string dialog;
        std::string editor;
        int buildSize;
    };
    // Only the exact texts "0" and "1" are read alike by all three. The dialog takes anything but
    // "0" as small and the editor anything but "1" as large, while the build wants a number: "01"
    // gives 1 and "-1" gives -1, but " 1" and "1e9" give 0.
    const std::vector<Case> cases = {
        {"0", false, "", "", 0},         {"1", false, "", "", 1},
        {" 1", true, "small", "large", 0}, {"1e9", true, "small", "large", 0},
        {"-1", true, "small", "large", -1}, {"01", true, "small", "large", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Project p;
        // Relies on the fixture holding 0 here; otherwise the text stays as it was and the warning
        // cases fail.
        p.write("pargen.xml", std::regex_replace(p.read("pargen.xml"), std::regex("<Select_Device>0<"),
                                                 "<Select_Device>" + c.text + "<"));
        const ProjectCheck check = checkProject(p.dir.path());
        EXPECT_EQ(check.count(Severity::Error), 0u) << check.problems.front().message;
        ASSERT_EQ(check.count(Severity::Warning), c.warned ? 1u : 0u);
        if (!c.warned) continue;
        const Problem& w = check.problems.back();
        EXPECT_EQ(w.message, "pargen.xml: Select_Device \"" + c.text + "\" is read differently: the settings dialog "
                                 "shows the " + c.dialog + " device, the M-Bus editor the " + c.editor +
                                 " device, and Update Device builds for device size " + std::to_string(c.buildSize) +
                                 "; write 0 (large) or 1 (small)");
        EXPECT_EQ(w.where.file, "pargen.xml");
        EXPECT_EQ(w.where.item, "Select_Device");
        EXPECT_EQ(w.where.line, 1);
        // The column is that of the element's opening bracket: a Par_Gen start tag of 9 characters
        // at the start of the line puts the next element at column 10.
        EXPECT_EQ(w.where.column, 10);
    }
}

TEST(ProjectCheck, BinFolderMissingOrAFile) {
    Project p;
    // The folder must be gone before a file of the same name can be written further down.
    fs::remove(p.file("bin"));
    ProjectCheck check = checkProject(p.dir.path());
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_EQ(check.problems[0].kind, ErrorKind::NotFound);
    EXPECT_EQ(check.problems[0].message,
              "device images: " + p.file("bin").string() + ": the folder does not exist, so the images cannot be written");

    p.write("bin", "a file where the folder belongs");
    check = checkProject(p.dir.path());
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_EQ(check.problems[0].kind, ErrorKind::Refused);
    EXPECT_EQ(check.problems[0].message,
              "device images: " + p.file("bin").string() + ": this is not a folder, so the images cannot be written");
    // The images are still there, because the fault lies in the destination and not in the
    // project's data. The writer has to refuse on its own account, as it can be called without
    // looking at the problems.
    const auto written = images::writeImages(p.dir.path(), *check.images);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message,
              p.file("bin").string() + " is not a folder; the device images were not written");
}

// ~60,000 elements nested inside Identify: the check and the build refuse
// the file alike, and nothing overflows the stack.
TEST(ProjectCheck, DeepNestingIsRefusedByCheckAndBuildAlike) {
    Project p;
    std::string open;
    std::string close;
    // 60,000 levels go far beyond the limit of 256 named in the message, deep enough to exhaust
    // the stack of a reader that recursed without a limit.
    for (int i = 0; i < 60000; ++i) {
        open += "<i>";
        close += "</i>";
    }
    p.write("pargen.xml", std::regex_replace(p.read("pargen.xml"), std::regex("<Identify>42</Identify>"),
                                             "<Identify>" + open + "42" + close + "</Identify>"));
    const ProjectCheck check = checkProject(p.dir.path());
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_EQ(check.problems[0].kind, ErrorKind::Refused);
    EXPECT_EQ(check.problems[0].where.line, 1);
    const auto built = images::buildImages(p.dir.path());
    ASSERT_FALSE(built);
    // Comparing the two messages with each other, and then one with the limit, keeps both paths on
    // the same rule.
    EXPECT_EQ(built.error().message, check.problems[0].message);
    EXPECT_NE(built.error().message.find("pargen.xml: elements are nested more than 256 levels deep at line 1"),
              std::string::npos);
}

}  // namespace
}  // namespace kelvaro::core::project

namespace kelvaro::core::project {
namespace {

// The network's warnings come with the check: the project still builds.
TEST(ProjectCheck, NetworkWarningsAreWarnings) {
    Project p;
    // A node with no variables at all counts as one without an enabled variable. Its other
    // attributes are complete, so this is the only problem.
    p.write("M_Bus.xml",
            "<M-Bus_Network Title=\"W\"><Group Baudrate=\"3\" Parity=\"1\"><Nodo ID=\"5\" Descrizione=\"Boiler\"/>"
            "</Group></M-Bus_Network>");
    const ProjectCheck check = checkProject(p.dir.path());
    ASSERT_EQ(check.problems.size(), 1u);
    EXPECT_EQ(check.problems[0].severity, Severity::Warning);
    EXPECT_EQ(check.problems[0].where.file, "M_Bus.xml");
    EXPECT_NE(check.problems[0].message.find("the node has no enabled variable; the device does not poll it"),
              std::string::npos);
    EXPECT_TRUE(check.images);
}

}  // namespace
}  // namespace kelvaro::core::project

namespace kelvaro::core::project {
namespace {

// The network problems name their item by position, so that the
// configurator can open the editor there.
TEST(ProjectCheck, NetworkProblemsCarryTheirPlace) {
    Project p;
    p.write("M_Bus.xml",
            "<M-Bus_Network Title=\"W\"><Group Baudrate=\"3\" Parity=\"1\"><Nodo ID=\"5\" Descrizione=\"A\"/>"
            "<Nodo ID=\"6\" Descrizione=\"B\"/></Group></M-Bus_Network>");
    const ProjectCheck check = checkProject(p.dir.path());
    // Both nodes lack variables, so each gives one warning, in file order. The second has node
    // index 1, and its variable stays unset because the warning concerns the whole node.
    ASSERT_EQ(check.problems.size(), 2u);
    EXPECT_EQ(check.problems[1].group, 0u);
    EXPECT_EQ(check.problems[1].node, 1u);
    EXPECT_EQ(check.problems[1].variable, std::nullopt);
}

// A large-device image that nearly fills its region is a warning saying how
// much is left.
TEST(ProjectCheck, ImageCloseToItsLimitIsAWarning) {
    Project p;
    const std::string text(50, 'x');
    std::string nodes;
    std::optional<Problem> warned;
    // Adds one node per round and stops at the first warning about bank.bin, so the size examined
    // below is the smallest one in this series that warns.
    for (int id = 1; id <= 250 && !warned; ++id) {
        nodes += "<Nodo ID=\"" + std::to_string(id) + "\" Descrizione=\"" + text + "\">";
        // Complete, enabled variables keep the node free of errors and make the image grow faster;
        // the long description serves the same end.
        for (int v = 0; v < 4; ++v) nodes += "<Variabile Enable=\"1\" Desc=\"d\" Type=\"0\" Fun_Field=\"0\" Dim=\"0\"/>";
        nodes += "</Nodo>";
        p.write("M_Bus.xml", "<M-Bus_Network Title=\"W\"><Group Baudrate=\"3\" Parity=\"1\">" + nodes +
                                 "</Group></M-Bus_Network>");
        const ProjectCheck check = checkProject(p.dir.path());
        // No round may fail, so the warning has to come before the image outgrows its region.
        ASSERT_EQ(check.count(Severity::Error), 0u) << check.problems.front().message;
        for (const Problem& problem : check.problems)
            if (problem.where.item == "bank.bin") warned = problem;
        if (warned) {
            const std::size_t size = check.images->bank.size();
            // 1639 is a tenth of 16384, rounded up. The warning may therefore appear only above
            // 14745 bytes, when at most 1638 are left.
            EXPECT_GT(size, 16384u - 1639u);
            EXPECT_EQ(warned->severity, Severity::Warning);
            EXPECT_EQ(warned->message, "device images: bank.bin takes " + std::to_string(size) +
                                           " of its 16384 bytes: only " + std::to_string(16384 - size) +
                                           " are left");
        }
    }
    // Without this the test would pass if 250 nodes never brought the warning, since the checks in
    // the loop would not have run.
    ASSERT_TRUE(warned);
}

}  // namespace
}  // namespace kelvaro::core::project
