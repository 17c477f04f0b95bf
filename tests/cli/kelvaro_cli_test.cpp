/*
 * Runs the kelvaro program as a child process and checks what a user or script sees of it: exit
 * code, standard output, error output and the files left behind. A test prepares a temporary
 * folder, often from a fixture, passes arguments to runKelvaro and compares the returned CliRun
 * with exact text or a fixed beginning. Where the program shares code with the library, the
 * expected bytes come from calling the library directly. The exit codes form a contract: 0 for
 * success, 1 for a refusal or failure, 2 for wrong usage, 3 for warnings under --strict. Settings
 * such as KELVARO_DATA_DIR reach the program through the inherited environment, so a test that
 * sets one also clears it.
 */
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "cli/command_table.h"
#include "core/images/image_builder.h"
#include "core/settings/communication_settings.h"
#include "image_test_support.h"

namespace fs = std::filesystem;

namespace {

// The result of one finished run. The exit code stays -1 when the command did not end by exiting,
// a value that no test expects, so such a run cannot pass as a success or as an expected refusal.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the bytes unchanged, including zeros and line ends. A file that cannot be opened gives an
// empty string, just as an empty file does, so use fs::exists where that difference matters.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file. A program started by the next statement therefore sees the complete content. Existing
// content is replaced, not appended to.
void writeAll(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Runs kelvaro with the arguments (each quoted) and collects both streams.
CliRun runKelvaro(const std::vector<std::string>& args) {
    // One folder serves every run in this process, and each run truncates the same two files. The
    // texts must therefore be copied into the CliRun before the next call, and two calls must not
    // overlap.
    static TempFolder streams;
    std::string command = "'" KELVARO_BIN_DIR "/kelvaro'";
    // Single quotes keep spaces, "%" and "/" literal for the shell, but an argument must not
    // itself contain a single quote, which would end the quoting. For {"dump", "x"} the command
    // ends in kelvaro' 'dump' 'x' before the two redirections are added.
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >'" + (streams.path() / "out").string() + "' 2>'" + (streams.path() / "err").string() + "'";
    // std::system waits for the shell to finish, so both output files are complete when they are
    // read below. It returns a wait status and not the exit code, hence the decoding in the next
    // lines.
    const int status = std::system(command.c_str());
    CliRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readAll(streams.path() / "out");
    r.err = readAll(streams.path() / "err");
    return r;
}

// A temporary copy of a fixture project with an empty bin folder.
struct Project {
    TempFolder dir;
    // Copies the contents of the fixture folder straight into the temporary folder, so tests may
    // overwrite or delete files without touching the shared test data. An unknown fixture name
    // makes fs::copy throw, which fails the test.
    explicit Project(const std::string& fixture) {
        fs::copy(fs::path(KELVARO_TEST_DATA_DIR) / "images" / fixture, dir.path(), fs::copy_options::recursive);
        fs::create_directory(bin());
    }
    std::string path() const { return dir.path().string(); }
    fs::path bin() const { return dir.path() / "bin"; }
    fs::path file(const std::string& name) const { return dir.path() / name; }
};

}  // namespace

TEST(KelvaroBuild, WritesBothImagesAndPrintsTheirLengths) {
    // Each row holds the fixture, the exact output and the expected size of the second image. The
    // large device has no parameter image, so its bank1_K.bin must have 0 bytes; the small one has
    // 2048.
    for (const auto& [fixture, out, paramSize] :
         {std::tuple{"project-large", "device size: 0 (large device)\nbank.bin: 242 bytes\nbank1_K.bin: 0 bytes\n", 0u},
          std::tuple{"project-small", "device size: 1 (small device)\nbank.bin: 249 bytes\nbank1_K.bin: 2048 bytes\n",
                     2048u}}) {
        SCOPED_TRACE(fixture);
        Project p(fixture);
        // Puts old content where the second image goes. For the large device the build must cut
        // this file down to 0 bytes; leaving it alone would keep parameters that belong to
        // something else.
        writeAll(p.bin() / "bank1_K.bin", "stale image of another project");
        const CliRun r = runKelvaro({"build", p.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, "");
        // Exactly what Update Device builds.
        auto images = kelvaro::core::images::buildImages(p.dir.path());
        ASSERT_TRUE(images.has_value());
        EXPECT_EQ(readAll(p.bin() / "bank.bin"), images->bank);
        EXPECT_EQ(readAll(p.bin() / "bank1_K.bin"), images->bank1K);
        // The comparisons above only show that program and library agree. This fixed size also
        // catches a change that affects both of them in the same way.
        EXPECT_EQ(images->bank1K.size(), paramSize);
    }
}

TEST(KelvaroBuild, ErrorsLeaveTheImagesUntouched) {
    struct Case {
        std::string file;
        std::string content;
        std::string message;
    };
    // Three kinds of failure: a required attribute is missing, the XML is cut off, and a value is
    // too long for the image. In the second row the text is 9 + 11 + 1 + 12 = 33 characters long,
    // so the reported column 33 is where the input ends. In the third, 300 characters exceed the
    // limit of 254.
    const Case cases[] = {
        {"M_Bus.xml", R"(<M-Bus_Network Title=""><Group Baudrate="0" Parity="0"><Nodo Descrizione=""/></Group></M-Bus_Network>)",
         "kelvaro build: M_Bus.xml: group 1, node 1: attribute ID is missing\n"},
        {"pargen.xml", "<Par_Gen><Ser_Modem>0</Ser_Modem>",
         "kelvaro build: pargen.xml: not well-formed XML: Start-end tags mismatch at line 1, column 33\n"},
        {"M_Bus.xml", "<M-Bus_Network Title=\"" + std::string(300, 'T') + "\"/>",
         "kelvaro build: M_Bus.xml: the title has 300 characters; the device image holds at most 254\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Project p("project-small");
        writeAll(p.bin() / "bank.bin", "old bank");
        writeAll(p.bin() / "bank1_K.bin", "old parameters");
        writeAll(p.file(c.file), c.content);
        const CliRun r = runKelvaro({"build", p.path()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        // Compares only the beginning, so the program may print more after the expected message.
        // If the output is shorter, substr returns what there is and the comparison fails.
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
        EXPECT_EQ(readAll(p.bin() / "bank.bin"), "old bank");
        EXPECT_EQ(readAll(p.bin() / "bank1_K.bin"), "old parameters");
        // Only the two old files may remain in the folder. A temporary or half-written file left
        // by the failed build would raise the count.
        EXPECT_EQ(std::distance(fs::directory_iterator(p.bin()), fs::directory_iterator()), 2);
    }
}

TEST(KelvaroBuild, MissingBinFolderWritesNothing) {
    Project p("project-large");
    // fs::remove deletes a folder only when it is empty, which bin is here because nothing has
    // been built yet.
    fs::remove(p.bin());
    const CliRun r = runKelvaro({"build", p.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kelvaro build: The folder " + p.bin().string() +
                         " does not exist; the device images were not written\n");
    // The build must report the missing folder and not create it.
    EXPECT_FALSE(fs::exists(p.bin()));

    const CliRun none = runKelvaro({"build", p.file("nowhere").string()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "kelvaro build: " + p.file("nowhere").string() + " is not a folder\n");
}

TEST(KelvaroDump, TextShowsEveryRecordWithTableTexts) {
    Project p("project-large");
    ASSERT_EQ(runKelvaro({"build", p.path()}).exitCode, 0);
    const CliRun r = runKelvaro({"dump", (p.bin() / "bank.bin").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The whole readable form, against a reviewed copy; only the file name differs.
    std::string expected = readAll(fs::path(KELVARO_TEST_DATA_DIR) / "images" / "project-large.dump.txt");
    // The stored copy has the word BANK where the program prints the file path, and only its first
    // occurrence is replaced. If the word were missing, find would return npos and replace would
    // throw, so a wrong reference file cannot go unnoticed.
    expected.replace(expected.find("BANK"), 4, (p.bin() / "bank.bin").string());
    EXPECT_EQ(r.out, expected);
}

// A region read back from a device: the image, zeros to the end of its last
// 128-byte block, then erased flash. The dump stops at the image's end and
// counts the padding; anything else after the end is still a fault.
TEST(KelvaroDump, RegionReadFromADevice) {
    Project p("project-large");
    ASSERT_EQ(runKelvaro({"build", p.path()}).exitCode, 0);
    const std::string bank = readAll(p.bin() / "bank.bin");
    // Rounds the image size up to whole 128-byte blocks. For the 242 bytes of this project, (242 +
    // 127) / 128 is 2 in integer division, giving 256. The region then has 14 zeros after the
    // image and 16384 - 256 = 16128 bytes of 0xFF.
    const std::size_t blocks = (bank.size() + 127) / 128 * 128;
    const std::string region = bank + std::string(blocks - bank.size(), '\0') + std::string(16384 - blocks, '\xFF');
    const fs::path regionFile = p.bin() / "region.bin";
    std::ofstream(regionFile, std::ios::binary) << region;

    const CliRun whole = runKelvaro({"dump", (p.bin() / "bank.bin").string()});
    const CliRun r = runKelvaro({"dump", regionFile.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The count covers zeros and erased flash together: 16384 - 242 = 16142 for this project.
    const std::string paddingLine =
        "  padding (bytes)           " + std::to_string(16384 - bank.size()) + " (after the image, not decoded)\n";
    std::string expected = whole.out;
    // The expected text is the dump of the plain image with two edits: the padding line goes in
    // directly before the first "Image" line, and the file name changes. Decoding must otherwise
    // be identical, so the padding influences no other field.
    expected.insert(expected.find("Image\n"), paddingLine);
    expected.replace(expected.find("bank.bin"), 8, "region.bin");
    EXPECT_EQ(r.out, expected);

    // Fills 128 bytes after the image, with one stray "x" after 100 bytes of 0xFF. The expected
    // offset is the end of the image, where the foreign bytes begin, and not the position of the
    // "x".
    std::ofstream(regionFile, std::ios::binary) << bank + std::string(100, '\xFF') + "x" + std::string(27, '\xFF');
    const CliRun damaged = runKelvaro({"dump", regionFile.string()});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.err.find("offset " + std::to_string(bank.size()) + ": bytes follow the end of the title block"),
              std::string::npos)
        << damaged.err;
}

TEST(KelvaroDump, JsonCarriesTheSameFields) {
    Project p("project-small");
    ASSERT_EQ(runKelvaro({"build", p.path()}).exitCode, 0);
    const std::string bank = (p.bin() / "bank.bin").string();
    const CliRun byProject = runKelvaro({"dump", bank, "--project", p.path(), "--json"});
    ASSERT_EQ(byProject.exitCode, 0) << byProject.err;
    // --small and --project with a small-device project must choose the same layout and give
    // identical output. The options are also placed differently here, before and after the file,
    // which shows that their order does not matter.
    EXPECT_EQ(runKelvaro({"dump", "--json", bank, "--small"}).out, byProject.out);

    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(byProject.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << byProject.out;
    // Looking up a key that does not exist gives an undefined value, which reads as an empty
    // string or 0. The non-empty and non-zero expectations below therefore also prove that the
    // keys are present.
    EXPECT_EQ(root["image"]["layout"].toString(), "small device");
    const QJsonObject group = root["groups"].toArray()[0].toObject();
    EXPECT_EQ(group["parity_code"].toInt(), 2);  // EVEN on the small device
    EXPECT_EQ(group["parity_code_text"].toString(), "EVEN");
    const QJsonObject node = group["nodes"].toArray()[1].toObject();
    EXPECT_EQ(node["secondary_address"].toInt(), 12345678);
    EXPECT_EQ(node["Var_List_Type_text"].toString(), "By Type");
    EXPECT_EQ(node["variables"].toArray()[0].toObject()["vif_text"].toString(), "kWh");
    EXPECT_EQ(root["settings"]["MBUS_Opzione"].toInt(), 3);
    EXPECT_EQ(root["title"]["text"].toString(), "Demo plant;");

    const CliRun param = runKelvaro({"dump", (p.bin() / "bank1_K.bin").string(), "--json"});
    ASSERT_EQ(param.exitCode, 0) << param.err;
    const QJsonObject k = QJsonDocument::fromJson(QByteArray::fromStdString(param.out)).object();
    EXPECT_EQ(k["fields"]["ip_address"].toString(), "192.168.0.20");
    EXPECT_EQ(k["fields"]["gateway"].toString(), "192.168.0.1");
    EXPECT_EQ(k["fields"]["group_count"].toInt(), 2);
    EXPECT_TRUE(k["fixed_fields_hold"].toBool());
    EXPECT_TRUE(k["checksum"]["holds"].toBool());

    // A changed byte breaks the checksum, and the dump says so.
    std::string bytes = readAll(p.bin() / "bank1_K.bin");
    // Flipping one bit changes the byte whatever its value was, so the test does not depend on the
    // content at this position. The index lies within the 2048 bytes of the small device's
    // parameter image.
    bytes[556] ^= 1;
    writeAll(p.bin() / "bank1_K.bin", bytes);
    const CliRun broken = runKelvaro({"dump", (p.bin() / "bank1_K.bin").string()});
    // A checksum that does not hold is a finding inside the dump and not a failure of the command,
    // so the exit code stays 0. Scripts have to read the "holds" field.
    EXPECT_EQ(broken.exitCode, 0);
    EXPECT_NE(broken.out.find("  holds                     no\n"), std::string::npos) << broken.out;
}

TEST(KelvaroDump, BadImagesAndArgumentsFail) {
    Project p("project-large");
    ASSERT_EQ(runKelvaro({"build", p.path()}).exitCode, 0);
    const fs::path cut = p.bin() / "cut.bin";
    // Keeps 100 of the 242 bytes. The offset stored at position 4 still says 217, which now lies
    // past the end, so the dump must refuse it before following it.
    writeAll(cut, readAll(p.bin() / "bank.bin").substr(0, 100));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // Exit code 1 means that the input could not be read or decoded, 2 that the command line
    // itself is wrong. The file "x" does not exist, yet its rows expect 2, so arguments are
    // checked before a file is opened. The parameter image is rejected as empty because this is a
    // large-device project.
    const Case cases[] = {
        {{"dump", cut.string()}, 1,
         "kelvaro dump: " + cut.string() + ": offset 4: the settings block offset lies outside the image: 217\n"},
        {{"dump", (p.bin() / "bank1_K.bin").string()}, 1,
         "kelvaro dump: " + (p.bin() / "bank1_K.bin").string() + ": offset 0: the file is empty"},
        {{"dump", (p.bin() / "bank.bin").string(), "--small"}, 1, "kelvaro dump: " + (p.bin() / "bank.bin").string() + ": offset "},
        {{"dump", (p.bin() / "missing.bin").string()}, 1, "kelvaro dump: Unable to read "},
        {{"dump", (p.bin() / "bank.bin").string(), "--project", p.file("nowhere").string()}, 1,
         "kelvaro dump: " + p.file("nowhere").string() + " is not a folder\n"},
        {{"dump", "x", "--small", "--project", p.path()}, 2, "kelvaro dump: give either --small or --project DIR"},
        {{"dump"}, 2, "kelvaro dump: missing argument FILE\n"},
        {{"dump", "x", "--hex"}, 2, "kelvaro dump: unexpected argument: --hex\n"},
        {{"frobnicate"}, 2, "kelvaro: unknown command: frobnicate\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CliRun r = runKelvaro(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Only as much of the error output is compared as the row gives. Rows without a final line
        // end fix just the beginning, for example when --small is applied to a large-device image
        // and the exact offset is left open.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    }
}

TEST(KelvaroCheck, CleanProjectAndEveryProblemAtOnce) {
    Project clean("project-large");
    const CliRun ok = runKelvaro({"check", clean.path()});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, "no problems found\ndevice images: bank.bin 242 bytes of 16384\n");

    Project bad("project-problems");
    const CliRun r = runKelvaro({"check", bad.path()});
    EXPECT_EQ(r.exitCode, 1);
    std::istringstream lines(r.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    // One error, four warnings and the summary line make six. This must be an ASSERT, because the
    // lines are accessed by index below and a shorter list would be read past its end.
    ASSERT_EQ(got.size(), 6u) << r.out;
    EXPECT_EQ(got[0], "device images: M_Bus.xml: group 1, node 1, variable 1: VIF_ASCII has 300 characters; the "
                      "device image holds at most 255");
    EXPECT_EQ(got[1], "warning: pargen.xml: ED_Hour (E_ED_HH): Error Every Day!! Hour must be between 0 and 23. The "
                      "device gets 25.");
    // rfind with start position 0 can only match at the very beginning, so a result of 0 means
    // "starts with". The rest of these messages is deliberately not fixed.
    EXPECT_EQ(got[2].rfind("warning: pargen.xml: Identify (", 0), 0u);
    EXPECT_EQ(got[3].rfind("warning: M_Bus.xml: group 1 (2400 baud, EVEN), node 2", 0), 0u);
    EXPECT_EQ(got[4].rfind("warning: M_Bus.xml: group 2", 0), 0u);
    EXPECT_EQ(got[5], "1 error(s) found, 4 warning(s)");
    EXPECT_FALSE(fs::exists(bad.bin() / "bank.bin"));  // check writes nothing
    // The build refuses the same project.
    EXPECT_EQ(runKelvaro({"build", bad.path()}).exitCode, 1);

    // This removal works only on an empty folder and throws otherwise, so it also depends on the
    // check above having written no images.
    fs::remove(clean.bin());
    const CliRun noBin = runKelvaro({"check", clean.path()});
    EXPECT_EQ(noBin.exitCode, 1);
    EXPECT_EQ(noBin.out, "device images: " + clean.bin().string() +
                             ": the folder does not exist, so the images cannot be written\n1 error(s) found\n");
}

// A broken file is one report, with line and column, in text and in JSON;
// a "%" in the project's path stays as it is.
TEST(KelvaroCheck, OneReportPerFaultAsTextAndJson) {
    TempFolder root;
    // The folder does not exist yet; the recursive copy creates it. Unlike Project, nothing adds a
    // bin folder here, and that missing folder is the second error expected in the reports.
    const fs::path dir = root.path() / "p%d";
    fs::copy(fs::path(KELVARO_TEST_DATA_DIR) / "images" / "project-large", dir, fs::copy_options::recursive);
    writeAll(dir / "M_Bus.xml", "<M-Bus_Network Title=\"T\">\n<Group Baudrate=\"3\" Parity=\"1\">\n</M-Bus_Network>");
    const std::string noBin = "device images: " + (dir / "bin").string() +
                              ": the folder does not exist, so the images cannot be written";

    const CliRun text = runKelvaro({"check", dir.string()});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.out, "M_Bus.xml: not well-formed XML: Start-end tags mismatch at line 3, column 3\n" + noBin +
                            "\n2 error(s) found\n");

    const CliRun json = runKelvaro({"check", "--json", dir.string()});
    EXPECT_EQ(json.exitCode, 1);
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    const QJsonArray problems = report["problems"].toArray();
    ASSERT_EQ(problems.size(), 2) << json.out;
    const QJsonObject first = problems[0].toObject();
    EXPECT_EQ(first["severity"].toString(), "error");
    EXPECT_EQ(first["kind"].toString(), "not-well-formed");
    EXPECT_EQ(first["file"].toString(), "M_Bus.xml");
    EXPECT_EQ(first["line"].toInt(), 3);
    EXPECT_EQ(first["column"].toInt(), 3);
    // A missing key would be undefined, which is not null. This therefore requires the "item" key
    // to be present with the value null.
    EXPECT_TRUE(first["item"].isNull());
    EXPECT_EQ(first["message"].toString().toStdString(),
              "M_Bus.xml: not well-formed XML: Start-end tags mismatch at line 3, column 3");
    const QJsonObject second = problems[1].toObject();
    EXPECT_EQ(second["kind"].toString(), "not-found");
    EXPECT_EQ(second["file"].toString(), "bin");
    EXPECT_EQ(second["message"].toString().toStdString(), noBin);
    EXPECT_EQ(report["errors"].toInt(), 2);
    EXPECT_EQ(report["warnings"].toInt(), 0);
    // The "images" member is left out when there are errors. With warnings only it is present, as
    // the strict test below checks, so a reader of the JSON must allow for both.
    EXPECT_FALSE(report.contains("images"));
}

// Warnings alone do not fail, unless --strict asks: then the exit code is 3.
// Errors fail with 1 either way.
TEST(KelvaroCheck, WarningsFailOnlyWhenStrict) {
    Project p("project-large");
    std::string pargen = readAll(p.file("pargen.xml"));
    // The 17 characters replaced are the 15 of the opening tag plus "0<". Including the "<" makes
    // sure that the whole old value is exactly "0" and leaves the closing tag intact.
    pargen.replace(pargen.find("<Select_Device>0<"), 17, "<Select_Device>1e9<");
    writeAll(p.file("pargen.xml"), pargen);
    const std::string report =
        "warning: pargen.xml: Select_Device \"1e9\" is read differently: the settings dialog shows the small device, "
        "the M-Bus editor the large device, and Update Device builds for device size 0; write 0 (large) or 1 "
        "(small)\nno errors found, 1 warning(s)\ndevice images: bank.bin 242 bytes of 16384\n";
    const CliRun r = runKelvaro({"check", p.path()});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, report);
    const CliRun strict = runKelvaro({"check", "--strict", p.path()});
    EXPECT_EQ(strict.exitCode, 3);
    // --strict changes only the exit code; the printed report must stay the same.
    EXPECT_EQ(strict.out, report);
    const CliRun json = runKelvaro({"check", p.path(), "--json", "--strict"});
    EXPECT_EQ(json.exitCode, 3);
    const QJsonObject parsed = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_EQ(parsed["problems"].toArray()[0].toObject()["severity"].toString(), "warning");
    EXPECT_EQ(parsed["problems"].toArray()[0].toObject()["item"].toString(), "Select_Device");
    EXPECT_EQ(parsed["images"].toObject()["bank_bin_bytes"].toInt(), 242);

    // This project has an error as well as warnings, and the error decides: the result is 1, not
    // 3. The temporary Project lives until the end of the whole statement, so its folder still
    // exists while the program runs.
    EXPECT_EQ(runKelvaro({"check", "--strict", Project("project-problems").path()}).exitCode, 1);
    EXPECT_EQ(runKelvaro({"check", "--strict", Project("project-large").path()}).exitCode, 0);
}

// Every command of the table, and every subcommand, as the program answers
// for it; unknown commands and a bare "kelvaro" are usage errors.
TEST(KelvaroHelp, EveryCommandDescribesItself) {
    using kelvaro::cli::Command;
    for (const Command& command : kelvaro::cli::commands()) {
        // A call of two words asks for a command's own help, one of three words for that of a
        // subcommand. The check below uses this length to choose the expected text.
        std::vector<std::vector<std::string>> calls = {{std::string(command.name), "--help"}};
        if (command.subcommands)
            for (const Command& sub : command.subcommands())
                calls.push_back({std::string(command.name), std::string(sub.name), "--help"});
        for (const auto& call : calls) {
            const CliRun r = runKelvaro(call);
            EXPECT_EQ(r.exitCode, 0) << call[0];
            // The subcommand's name was taken from the same table, so findCommand finds it and the
            // result can be dereferenced.
            EXPECT_EQ(r.out, call.size() == 2 ? command.help : kelvaro::cli::findCommand(command.subcommands(), call[1])->help);
            EXPECT_EQ(r.out.rfind("Usage: kelvaro " + call[0], 0), 0u) << r.out;
        }
    }
    const CliRun top = runKelvaro({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_EQ(top.out, kelvaro::cli::usageText());
    EXPECT_NE(top.out.find("  dump FILE"), std::string::npos);
    const CliRun bare = runKelvaro({});
    EXPECT_EQ(bare.exitCode, 2);
    // Without arguments the usage text is the same as for --help, but it goes to the error output
    // together with exit code 2. A script that forgot its arguments thus does not mistake it for a
    // result.
    EXPECT_EQ(bare.err, top.out);
    const CliRun unknown = runKelvaro({"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err, "kelvaro: unknown command: frobnicate\nTry 'kelvaro --help'.\n");
    EXPECT_EQ(runKelvaro({"mbus"}).exitCode, 2);
    EXPECT_EQ(runKelvaro({"ports"}).exitCode, 0);
}

// --check opens the port as the updater will: "Port open", or the reason.
TEST(KelvaroPorts, CheckSaysWhetherThePortOpens) {
    int controller = -1, device = -1;
    char name[256] = {};
    // Creates a pseudo-terminal that stands in for a serial port and stores its path in name, for
    // example /dev/pts/3. Both descriptors stay open during the checks, since the path disappears
    // once the terminal is closed.
    ASSERT_EQ(::openpty(&controller, &device, name, nullptr, nullptr), 0);
    const CliRun open = runKelvaro({"ports", "--check", name});
    EXPECT_EQ(open.exitCode, 0) << open.err;
    EXPECT_EQ(open.out, std::string(name) + ": Port open\n");
    EXPECT_EQ(open.err, "");

    const CliRun missing = runKelvaro({"ports", "--check", "/dev/kelvaro-no-such-port"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err.rfind("kelvaro ports: /dev/kelvaro-no-such-port: ", 0), 0u) << missing.err;
    // The text compared has the fixed beginning and a line end but no reason between them. Being
    // longer than that proves that a reason is printed, without tying the test to the system's
    // wording.
    EXPECT_GT(missing.err.size(), std::string("kelvaro ports: /dev/kelvaro-no-such-port: \n").size());

    // A port this user may not open names the fix (root may open anything).
    if (::geteuid() != 0) {
        // Takes away all permissions, which stops even the owner from opening the port. They are
        // not restored, so for a normal user the lock test below also shows that the lock is
        // examined before the port is opened.
        ASSERT_EQ(::chmod(name, 0), 0);
        const CliRun refused = runKelvaro({"ports", "--check", name});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find("add your user to the group that owns the port"), std::string::npos)
            << refused.err;
    }
    // Another program's lock file: in use, by that process, and the lock
    // stays where it is.
    std::string pts(name);
    // Builds the lock file name from the port path: dropping "/dev/" turns /dev/pts/3 into pts/3,
    // and replacing the slash gives /var/lock/LCK..pts_3.
    pts.erase(0, 5);
    std::replace(pts.begin(), pts.end(), '/', '_');
    const std::string lock = "/var/lock/LCK.." + pts;
    // Where this user may not write to the lock folder, the stream fails and this part is skipped.
    // The file is closed before the body runs. It names the test's own process, which is certainly
    // alive, so the lock cannot count as left over.
    if (std::ofstream(lock) << "     " << ::getpid() << '\n') {
        const CliRun held = runKelvaro({"ports", "--check", name});
        EXPECT_EQ(held.exitCode, 1);
        EXPECT_EQ(held.err, "kelvaro ports: " + std::string(name) + " is in use (locked by process " +
                                std::to_string(::getpid()) + ")\n");
        EXPECT_TRUE(std::filesystem::exists(lock));
        std::filesystem::remove(lock);
    }
    ::close(device);
    ::close(controller);

    EXPECT_EQ(runKelvaro({"ports", "--check"}).exitCode, 2);
    EXPECT_EQ(runKelvaro({"ports", "--check", name, "extra"}).exitCode, 2);
}

TEST(KelvaroCli, VersionAndNewProjectUseTheDataFolder) {
    TempFolder data;
    // Set in the test's own process and inherited by each program it starts. Up to the unsetenv at
    // the end only EXPECT checks are used, because a failing ASSERT would return early and leave
    // the variable set for later tests.
    ASSERT_EQ(setenv("KELVARO_DATA_DIR", data.path().c_str(), 1), 0);
    const CliRun version = runKelvaro({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("kelvaro 1.", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("data folder: " + data.path().string() + " (KELVARO_DATA_DIR)\n"), std::string::npos)
        << version.out;

    const CliRun created = runKelvaro({"new", "Plant1"});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(created.out, (data.path() / "PROJECTS" / "Plant1").string() + "\n");
    EXPECT_TRUE(fs::is_directory(data.path() / "PROJECTS" / "Plant1" / "bin"));
    EXPECT_TRUE(fs::is_directory(data.path() / "MASTER"));
    // The default communication settings, as "Set Communication" saves them:
    // the project builds at once.
    EXPECT_EQ(readAll(data.path() / "PROJECTS" / "Plant1" / "pargen.xml"),
              kelvaro::core::settings::serializeCommunicationSettings({}));
    EXPECT_EQ(runKelvaro({"build", (data.path() / "PROJECTS" / "Plant1").string()}).exitCode, 0);

    // The first row depends on the run above having created Plant1, so this loop must come after
    // it. The other two names are refused for their form alone.
    const std::pair<const char*, const char*> refusals[] = {
        {"Plant1", "kelvaro new: Name project not valid because directory already exists\n"},
        {"CON", "kelvaro new: Name project not valid: CON is a device name on Windows\n"},
        {"a/b", "kelvaro new: Name project not valid: contains '/'\n"},
    };
    for (const auto& [name, message] : refusals) {
        const CliRun r = runKelvaro({"new", name});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.err, message);
    }
    EXPECT_EQ(runKelvaro({"new"}).exitCode, 2);
    unsetenv("KELVARO_DATA_DIR");
}

// settings sets elements of pargen.xml under the dialog's checks: the first
// failure is printed and nothing is written.
TEST(KelvaroCli, SettingsSetsAndChecksLikeTheDialog) {
    TempFolder dir;
    const std::string project = dir.path().string();
    const fs::path pargen = dir.path() / "pargen.xml";
    const CliRun set = runKelvaro({"settings", project, "MBUS_Opzione=3", "ED_Hour=6", "ED_Min=30"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    // Starts from the default settings and changes three fields. Comparing whole files therefore
    // also shows that the elements not named on the command line were written with their defaults.
    kelvaro::core::settings::CommunicationSettings expected;
    expected.MBUS_Opzione = "3";
    expected.ED_Hour = "6";
    expected.ED_Min = "30";
    EXPECT_EQ(readAll(pargen), kelvaro::core::settings::serializeCommunicationSettings(expected));
    EXPECT_NE(set.out.find("\nED_Min=30\n"), std::string::npos) << set.out;

    // ED_Min=1 is valid and comes first, but ED_Hour=24 is out of range. The file must still hold
    // the earlier 30 minutes, so values are checked together before any is written.
    const CliRun refused = runKelvaro({"settings", project, "ED_Min=1", "ED_Hour=24"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "kelvaro settings: Error Every Day!! Hour must be between 0 and 23. \n");
    EXPECT_EQ(readAll(pargen), kelvaro::core::settings::serializeCommunicationSettings(expected));
    // An unknown element or an argument without "=" is wrong usage and gives 2, whereas a known
    // element with a value out of range gives 1, as above.
    EXPECT_EQ(runKelvaro({"settings", project, "Bogus=1"}).exitCode, 2);
    EXPECT_EQ(runKelvaro({"settings", project, "ED_Hour"}).exitCode, 2);
}

// A project whose bin folder cannot be made (its path passes the system's
// limit here; a full disk fails the same way) is refused with the system's
// reason and leaves nothing behind.
TEST(KelvaroCli, NewProjectWithoutRoomForBinLeavesNothing) {
    TempFolder root;
    fs::path data = root.path();
    // Each pass adds 201 characters, a slash and 200 letters, because a single folder name may not
    // exceed 255. The loop ends with a path of 3850 to 4050 characters.
    while (data.string().size() < 3850) {
        data /= std::string(200, 'd');
        fs::create_directory(data);
    }
    ASSERT_EQ(setenv("KELVARO_DATA_DIR", data.c_str(), 1), 0);
    // Chosen so that the project's own path has exactly 4095 characters, the longest Linux
    // accepts, and "/bin" no longer fits. With a data path of 3900, PROJECTS makes it 3909 and the
    // name gets 185 letters. Over the loop's range the name has 35 to 235 letters, so it is never
    // too long by itself.
    const std::string name(4095 - (data / "PROJECTS").string().size() - 1, 'p');
    const CliRun r = runKelvaro({"new", name});
    unsetenv("KELVARO_DATA_DIR");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(": File name too long\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // PROJECTS itself may stay, but the project folder, which could still be created, must have
    // been removed again.
    EXPECT_TRUE(fs::is_empty(data / "PROJECTS"));
}

// import-meters checks every row and adds all or nothing; export-meters
// gives a list that rebuilds the same M_Bus.xml in an empty project.
TEST(KelvaroMeterLists, ImportAllOrNothingAndExportRoundTrip) {
    TempFolder first, second;
    const std::string list = std::string(KELVARO_TEST_DATA_DIR) + "/../../examples/meter-list.csv";
    // The trial run comes first, while the project is still empty, so the absence of M_Bus.xml
    // afterwards proves that it wrote nothing.
    const CliRun dry = runKelvaro({"import-meters", first.path().string(), list, "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_TRUE(dry.out.starts_with("would add 5 node(s) and 12 variable(s) in 2 group(s)\nthe network will need "))
        << dry.out;
    EXPECT_TRUE(dry.out.ends_with(" of the 16,384 bytes the large device holds\n")) << dry.out;
    EXPECT_FALSE(fs::exists(first.path() / "M_Bus.xml"));
    ASSERT_EQ(runKelvaro({"import-meters", first.path().string(), list}).exitCode, 0);
    const std::string imported = readAll(first.path() / "M_Bus.xml");

    // The same list again: every address is in use, nothing changes.
    const CliRun again = runKelvaro({"import-meters", first.path().string(), list});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.out.find(list + ": line 2, ID Node MBus: Error!! ID Node is already used \n"), std::string::npos);
    // Five problems match the five nodes and not the twelve variables: an address in use is
    // reported once per node.
    EXPECT_NE(again.out.find("5 problem(s) found; nothing was added\n"), std::string::npos);
    EXPECT_EQ(readAll(first.path() / "M_Bus.xml"), imported);

    const std::string exported = (first.path() / "out.csv").string();
    EXPECT_EQ(runKelvaro({"export-meters", first.path().string(), exported}).out, "12 row(s) written\n");
    ASSERT_EQ(runKelvaro({"import-meters", second.path().string(), exported}).exitCode, 0);
    // Compares bytes, so groups, nodes and variables must return in the same order and with the
    // same formatting, not just with equal values.
    EXPECT_EQ(readAll(second.path() / "M_Bus.xml"), imported);
    EXPECT_EQ(runKelvaro({"import-meters", first.path().string()}).exitCode, 2);
}

// A customer's spreadsheet as Excel saves it as "Unicode Text": read with its
// German headers, the column not read named once; a list the device cannot
// hold is refused with the image's figures; an encoding not read is named.
TEST(KelvaroMeterLists, CustomerSpreadsheetsAndTheImageLimit) {
    TempFolder project;
    // Adds a zero byte after each character, which is UTF-16 little-endian for codes below 256:
    // "A" becomes 41 00. Despite the parameter's name, this also holds for the byte E4, which
    // becomes the letter "ä". The optional first two bytes are the byte order mark.
    const auto utf16 = [](const std::string& ascii, bool bom) {
        std::string out = bom ? std::string("\xFF\xFE") : std::string();
        for (char c : ascii) out += {c, '\0'};
        return out;
    };
    // The escape \xE4 ends before the "t", since "t" is not a hexadecimal digit. Both rows share
    // baud rate and parity, hence one group with two nodes, and no variable columns give 0
    // variables.
    const std::string text = "Adresse\tBaudrate\tParit\xE4t\tBemerkung\r\n5\t2400\tgerade\tKeller\r\n6\t2400\tgerade\t\r\n";
    const fs::path unicodeText = project.path() / "meters.txt";
    writeAll(unicodeText, utf16(text, true));
    const CliRun read = runKelvaro({"import-meters", project.path().string(), unicodeText.string(), "--dry-run"});
    EXPECT_EQ(read.exitCode, 0) << read.out << read.err;
    EXPECT_NE(read.out.find(unicodeText.string() +
                            ": line 1: warning: these columns are not read and their cells are ignored: Bemerkung\n"
                            "would add 2 node(s) and 0 variable(s) in 1 group(s)\n"),
              std::string::npos)
        << read.out;

    writeAll(unicodeText, utf16(text, false));
    const CliRun noBom = runKelvaro({"import-meters", project.path().string(), unicodeText.string()});
    EXPECT_EQ(noBom.exitCode, 1);
    EXPECT_EQ(noBom.err, "kelvaro import-meters: " + unicodeText.string() +
                             ": UTF-16 without a byte order mark is not read: save as CSV UTF-8\n");

    std::string large = "Baudrate,Parity,ID Node MBus,Variable Description\n";
    // Makes 250 nodes with four variables each, 1000 rows in one group. The addresses 1 to 250 are
    // distinct and valid, so only the size of the resulting image can cause the refusal, reported
    // as one problem for the whole list.
    for (int n = 1; n <= 250; ++n)
        for (int v = 0; v < 4; ++v) large += "2400,EVEN," + std::to_string(n) + ",V\n";
    const fs::path list = project.path() / "large.csv";
    writeAll(list, large);
    const CliRun refused = runKelvaro({"import-meters", project.path().string(), list.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.out.find(list.string() + ": the network would need "), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find(" bytes; the large device holds 16,384\n1 problem(s) found; nothing was added\n"),
              std::string::npos)
        << refused.out;
    // Covers the whole test: one run was a trial and the other two were refused, so the network
    // file must never have been created.
    EXPECT_FALSE(fs::exists(project.path() / "M_Bus.xml"));
}
