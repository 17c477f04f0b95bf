#include "core/workspace/workspace.h"

#include <gtest/gtest.h>

#include <set>

#include "core/util/atomic_file.h"
#include "core/util/file_read.h"
#include "core/util/path_text.h"
#include "core/workspace/ini_file.h"
#include "core/workspace/messages.h"
#include "new_file_lines.h"
#include "temp_folder.h"

namespace kelvaro::core::workspace {
namespace {

namespace fs = std::filesystem;
const std::string kTitle = messages::kTitleText;

class WorkspaceTest : public ::testing::Test {
protected:
    fs::path program() const { return dir.path() / "prog"; }
    fs::path projects() const { return program() / "PROJECTS"; }
    fs::path ini() const { return program() / "Kelvaro_ConcentratorMBus.ini"; }

    void SetUp() override { fs::create_directories(program()); }

    void remember(const std::string& name) {
        ASSERT_TRUE(util::writeFileAtomic(ini(), "[lastproj]\nprojectname=" + name + "\n[Settings]\nIP_ADDRESS=192.168.0.10\n"));
    }
    std::string storedName() const { return IniFile(ini()).readString("lastproj", "projectname"); }
    std::set<fs::path> entries(const fs::path& folder) const {
        std::set<fs::path> out;
        for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename());
        return out;
    }

    TempFolder dir;
};

TEST_F(WorkspaceTest, FirstStartCreatesFoldersAndEmptySettings) {
    Workspace ws(program() / "");  // a trailing separator is dropped
    EXPECT_EQ(ws.startUp(), kTitle);
    EXPECT_EQ(ws.dataFolder(), program());
    EXPECT_EQ(ws.executableFolder(), program());
    EXPECT_TRUE(fs::is_directory(program() / "MASTER"));
    EXPECT_TRUE(fs::is_directory(projects()));
    EXPECT_FALSE(fs::exists(ini()));
    EXPECT_EQ(ws.projectName(), "");
    EXPECT_EQ(ws.projectFolder(), projects());
    EXPECT_TRUE(ws.projectValid());
    EXPECT_EQ(ws.pargenXml(), projects() / "pargen.xml");
    EXPECT_EQ(ws.lastDeviceAddress(), "");

    ASSERT_TRUE(ws.saveSettings());
    EXPECT_EQ(util::readFile(ini()).value(), newFileLines({"[lastproj]", "projectname=", "[Settings]", "IP_ADDRESS="}));
}

TEST_F(WorkspaceTest, RememberedProjectOpensWithSeparator) {
    fs::create_directories(projects() / "Plant1");
    remember("Plant1");
    Workspace ws(program());
    EXPECT_EQ(ws.startUp(), kTitle + "\\Plant1");
    EXPECT_EQ(ws.windowTitle(), kTitle + "\\Plant1");
    EXPECT_EQ(ws.projectFolder(), projects() / "Plant1");
    EXPECT_EQ(ws.lastDeviceAddress(), "192.168.0.10");
    const auto folder = projects() / "Plant1";
    EXPECT_EQ(ws.pargenXml(), folder / "pargen.xml");
    EXPECT_EQ(ws.mbusXml(), folder / "M_Bus.xml");
    EXPECT_EQ(ws.sdoXml(), folder / "sdo.xml");
    EXPECT_EQ(ws.emcyDefXml(), folder / "emcydef.xml");
    EXPECT_EQ(ws.emcyWordXml(), folder / "emcyword.xml");
    EXPECT_EQ(ws.rpdoDefXml(), folder / "rpdodef.xml");
    EXPECT_EQ(ws.sdoPdoXml(), folder / "sdopdo.xml");
    EXPECT_EQ(ws.pdoXml(), folder / "pdo.xml");
    EXPECT_EQ(ws.binFolder(), folder / "bin");

    ws.setLastDeviceAddress("127.0.0.1");
    ASSERT_TRUE(ws.saveSettings());
    EXPECT_EQ(storedName(), "\\Plant1");
    EXPECT_EQ(IniFile(ini()).readString("Settings", "IP_ADDRESS"), "127.0.0.1");
    EXPECT_EQ(IniFile(ini()).readString("Settings", "COM_PORT"), "");  // none remembered: not written

    // A serial port that opened is remembered for the next start.
    ws.setLastSerialPort("/dev/pts/7");
    ASSERT_TRUE(ws.saveSettings());
    // So are the folder of the last file chosen and window sizes; a size
    // that does not read is none.
    ws.setLastFileFolder("/home/u/Lists");
    ws.setWindowSize("FMeter_Bus", 1200, 700);
    ws.setWindowSize("FMeter_Bus", 1100, 650);
    ASSERT_TRUE(ws.saveSettings());
    IniFile(ini()).writeString("Windows", "FProjectCheck", "wide");
    Workspace next(program());
    next.startUp();
    EXPECT_EQ(next.lastSerialPort(), "/dev/pts/7");
    EXPECT_EQ(next.lastFileFolder(), "/home/u/Lists");
    EXPECT_EQ(next.windowSize("FMeter_Bus"), (std::pair{1100, 650}));
    EXPECT_EQ(next.windowSize("FProjectCheck"), std::nullopt);
    EXPECT_EQ(next.windowSize("FPreview"), std::nullopt);
}

// The stored name is looked up as PROJECTS + name: a nested name finds its
// folder, and a bare "\\" names PROJECTS itself, with the name in the title.
TEST_F(WorkspaceTest, RememberedNameFindsItsFolder) {
    fs::create_directories(projects() / "Site" / "Plant1");
    const std::vector<std::pair<std::string, fs::path>> cases = {
        {"\\Site\\Plant1", projects() / "Site" / "Plant1"},
        {"\\Site\\.\\Plant1", projects() / "Site" / "Plant1"},
        {"\\", projects()},
    };
    for (const auto& [name, folder] : cases) {
        SCOPED_TRACE(name);
        remember(name);
        Workspace ws(program());
        EXPECT_EQ(ws.startUp(), kTitle + name);
        EXPECT_EQ(ws.projectFolder(), folder);
        EXPECT_EQ(ws.pargenXml(), folder / "pargen.xml");
    }
}

// A remembered name whose folder is missing, or that would step outside
// PROJECTS, opens no project and is written back unchanged.
// The settings file of the program this one replaces is in the ANSI code
// page: its project name opens the project, and is written back as it was.
TEST_F(WorkspaceTest, RememberedProjectInAnAnsiFileOpens) {
    fs::create_directories(projects() / util::pathFromUtf8("Zürich"));
    const std::string ansi = "[lastproj]\r\nprojectname=\\Z\xFCrich\r\n[Settings]\r\nIP_ADDRESS=192.168.0.7\r\n";
    ASSERT_TRUE(util::writeFileAtomic(ini(), ansi));
    Workspace ws(program());
    EXPECT_EQ(ws.startUp(), kTitle + "\\Zürich");
    EXPECT_EQ(ws.projectFolder(), projects() / util::pathFromUtf8("Zürich"));
    ASSERT_TRUE(ws.saveSettings());
    EXPECT_EQ(util::readFile(ini()).value(), ansi);
}

#ifdef _WIN32
// Windows names do not depend on letter case: a folder reported in another
// case is still below PROJECTS.
TEST_F(WorkspaceTest, OpenTakesAFolderSpelledInAnotherCase) {
    fs::create_directories(projects() / "Plant1");
    Workspace ws(program());
    ws.startUp();
    ws.finishOpenProject(program() / "projects" / "PLANT1");
    EXPECT_EQ(ws.projectName(), "\\PLANT1");
    EXPECT_TRUE(fs::equivalent(ws.projectFolder(), projects() / "Plant1"));
}
#endif

TEST_F(WorkspaceTest, RememberedProjectNotUsable) {
    fs::create_directories(program() / "outside");
    fs::create_directories(projects());
    for (const std::string name : {"\\Gone", "\\..\\outside", "..", "\\Gone\\..\\..\\outside"}) {
        SCOPED_TRACE(name);
        remember(name);
        Workspace ws(program());
        EXPECT_EQ(ws.startUp(), kTitle);
        EXPECT_EQ(ws.projectFolder(), projects());
        ASSERT_TRUE(ws.saveSettings());
        EXPECT_EQ(storedName(), name.front() == '\\' ? name : "\\" + name);
    }
}

TEST_F(WorkspaceTest, CreateProject) {
    Workspace ws(program());
    ws.startUp();
    const auto r = ws.createProject("Plant2");
    ASSERT_TRUE(r.created);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(entries(projects() / "Plant2"), std::set<fs::path>{"bin"});
    EXPECT_TRUE(fs::is_empty(projects() / "Plant2" / "bin"));
    EXPECT_EQ(ws.windowTitle(), kTitle + "Plant2");
    EXPECT_EQ(ws.projectName(), "Plant2");
    EXPECT_EQ(ws.pargenXml(), projects() / "Plant2" / "pargen.xml");
    ASSERT_TRUE(ws.saveSettings());
    EXPECT_EQ(storedName(), "Plant2");
}

TEST_F(WorkspaceTest, CreateRefusalsLeaveStateAndDiskUnchanged) {
    fs::create_directories(projects() / "Plant1");
    fs::create_directories(projects() / "Taken");
    remember("Plant1");
    Workspace ws(program());
    ws.startUp();

    struct Case {
        std::string name;
        std::vector<std::string> messages;
    };
    // Each refusal says why, after the system's own text.
    auto notValid = [](std::string why) {
        return std::vector<std::string>{std::string(messages::kNameNotValid) + (why.empty() ? "" : ": " + why)};
    };
    const std::vector<Case> cases = {
        {"", notValid("")},
        {".", notValid("'.' is the PROJECTS folder itself")},
        {"..", notValid("contains '..'")},
        {"a..b", notValid("contains '..'")},
        {"../evil", notValid("contains '..'")},
        {"a/b", notValid("contains '/'")},
        {"a\\b", notValid("contains '\\'")},
        {std::string("a\0b", 3), notValid("contains a control character")},
        {"a\nb", notValid("contains a control character")},
        // Names Windows cannot hold are refused everywhere, so that a project
        // made on Linux opens on Windows.
        {"CON", notValid("CON is a device name on Windows")},
        {"nul", notValid("nul is a device name on Windows")},
        {"Com1", notValid("Com1 is a device name on Windows")},
        {"LPT9.txt", notValid("LPT9 is a device name on Windows")},
        {"aux.", notValid("aux is a device name on Windows")},
        {"a:b", notValid("contains ':'")},
        {"a*b", notValid("contains '*'")},
        {"a?b", notValid("contains '?'")},
        {"a|b", notValid("contains '|'")},
        {"a<b>", notValid("contains '<'")},
        {"a\"b", notValid("contains '\"'")},
        {"trailing.", notValid("ends with '.', which Windows drops")},
        {"trailing ", notValid("ends with a blank, which Windows drops")},
        {"Taken", {messages::kNameExists}},
        // The file system refuses a name this long: no message at all.
        {std::string(300, 'x'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ws.createProject(c.name);
        EXPECT_FALSE(r.created);
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_EQ(ws.projectName(), "\\Plant1");
        EXPECT_EQ(ws.projectFolder(), projects() / "Plant1");
        EXPECT_EQ(ws.windowTitle(), kTitle + "\\Plant1");
    }
    EXPECT_EQ(entries(program()), (std::set<fs::path>{"MASTER", "PROJECTS", "Kelvaro_ConcentratorMBus.ini"}));
    EXPECT_EQ(entries(projects()), (std::set<fs::path>{"Plant1", "Taken"}));
    EXPECT_TRUE(fs::is_empty(projects() / "Taken"));
}

#ifndef _WIN32
// A project folder that can be made while its bin folder cannot (here its
// path would pass the system's limit; a full disk or no inodes left fail the
// same way) is taken back, and the refusal gives the system's reason: no
// half-made project that a second try would find "already exists".
TEST(WorkspaceCreate, BinFolderThatCannotBeMadeLeavesNothing) {
    TempFolder root;
    fs::path program = root.path();
    while (util::utf8FromPath(program).size() < 3850) {
        program /= std::string(200, 'd');
        fs::create_directory(program);
    }
    Workspace ws(program);
    ws.startUp();
    const fs::path projects = program / "PROJECTS";
    // The longest name whose folder path the system still takes.
    const std::string name(4095 - util::utf8FromPath(projects).size() - 1, 'p');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto r = ws.createProject(name);
        EXPECT_FALSE(r.created);
        const std::string bin = util::utf8FromPath(projects / name / "bin");
        EXPECT_EQ(r.messages, std::vector<std::string>{"Unable to create " + bin + ": File name too long"});
        EXPECT_TRUE(fs::is_empty(projects));
        EXPECT_EQ(ws.projectFolder(), projects);
    }
}
#endif

TEST_F(WorkspaceTest, OpenChoosingProjectsFolderItself) {
    fs::create_directories(projects() / "Plant1");
    remember("Plant1");
    Workspace ws(program());
    ws.startUp();
    EXPECT_EQ(ws.beginOpenProject(), projects() / "Plant1");
    EXPECT_EQ(ws.finishOpenProject(projects()), kTitle);
    EXPECT_EQ(ws.projectName(), "");
    EXPECT_EQ(ws.projectFolder(), projects());
    EXPECT_EQ(ws.pargenXml(), projects() / "pargen.xml");
}

TEST_F(WorkspaceTest, OpenChoosingNestedFolder) {
    fs::create_directories(projects() / "Site" / "Plant1");
    Workspace ws(program());
    ws.startUp();
    EXPECT_EQ(ws.beginOpenProject(), projects());
    EXPECT_EQ(ws.finishOpenProject(projects() / "Site" / "Plant1" / ""), kTitle + "\\Site\\Plant1");
    EXPECT_EQ(ws.projectName(), "\\Site\\Plant1");
    EXPECT_EQ(ws.projectFolder(), projects() / "Site" / "Plant1");
    EXPECT_EQ(ws.mbusXml(), projects() / "Site" / "Plant1" / "M_Bus.xml");
    ASSERT_TRUE(ws.saveSettings());
    EXPECT_EQ(storedName(), "\\Site\\Plant1");

    // Stored that way, the next start finds it again.
    Workspace next(program());
    EXPECT_EQ(next.startUp(), kTitle + "\\Site\\Plant1");
}

TEST_F(WorkspaceTest, OpenCancelledKeepsFolderAndRecomputesName) {
    Workspace ws(program());
    ws.startUp();
    ASSERT_TRUE(ws.createProject("Plant2").created);
    ws.beginOpenProject();
    EXPECT_EQ(ws.finishOpenProject(std::nullopt), kTitle + "\\Plant2");
    EXPECT_EQ(ws.projectFolder(), projects() / "Plant2");
    EXPECT_EQ(ws.projectName(), "\\Plant2");
}

TEST_F(WorkspaceTest, OpenOnVanishedFolderThenCancelLeavesNoFolder) {
    Workspace ws(program());
    ws.startUp();
    ASSERT_TRUE(ws.createProject("Plant2").created);
    fs::remove_all(projects() / "Plant2");
    EXPECT_EQ(ws.beginOpenProject(), projects());  // nothing left to preselect
    EXPECT_EQ(ws.finishOpenProject(std::nullopt), kTitle);
    EXPECT_TRUE(ws.projectFolder().empty());
    EXPECT_EQ(ws.projectName(), "");
    EXPECT_FALSE(ws.projectValid());
    // No file path may fall back to the working folder or the root.
    EXPECT_TRUE(ws.pargenXml().empty());
    EXPECT_TRUE(ws.binFolder().empty());
}

TEST_F(WorkspaceTest, OpenOutsideProjectsIsTakenAsCancel) {
    fs::create_directories(projects() / "Plant1");
    fs::create_directories(program() / "outside");
    remember("Plant1");
    Workspace ws(program());
    ws.startUp();
    ws.beginOpenProject();
    ws.finishOpenProject(program() / "outside");
    EXPECT_EQ(ws.projectFolder(), projects() / "Plant1");
    ws.finishOpenProject(projects() / ".." / "outside");
    EXPECT_EQ(ws.projectFolder(), projects() / "Plant1");
}

TEST_F(WorkspaceTest, OpenThroughLinkedSpellingOfProjects) {
    fs::create_directories(projects() / "Plant1");
    std::error_code ec;
    fs::create_directory_symlink(program(), dir.path() / "link", ec);
    // Windows lets only some accounts make links (and Wine none).
    if (ec) GTEST_SKIP() << "no directory symlink here: " << ec.message();
    Workspace ws(dir.path() / "link");
    ws.startUp();
    ws.finishOpenProject(program() / "PROJECTS" / "Plant1");  // as a browser may report it
    EXPECT_EQ(ws.projectName(), "\\Plant1");
    EXPECT_EQ(ws.projectFolder(), dir.path() / "link" / "PROJECTS" / "Plant1");
}

TEST_F(WorkspaceTest, SaveSettingsFailureNamesTheFile) {
    Workspace ws(program());
    ws.startUp();
    fs::create_directories(ini());  // a folder where the file should be
    auto r = ws.saveSettings();
    ASSERT_FALSE(r);
#ifdef _WIN32
    EXPECT_TRUE(r.error().message.starts_with("Unable to write to " + ini().string() + ": ")) << r.error().message;
#else
    EXPECT_EQ(r.error().message, "Unable to write to " + ini().string() + ": Is a directory");
#endif
}

}  // namespace
}  // namespace kelvaro::core::workspace
