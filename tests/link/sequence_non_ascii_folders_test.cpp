// Update Device end to end below folders whose names are not ASCII (a user
// "Jürgen Łódź", projects "Zürich", "Łódź", ...): the real builder reads the
// project there and writes its images into its bin folder, and the automatic
// update takes the firmware file and the bin folder as UTF-8 text, exactly as
// the configurator hands them to the updater. On Windows a path made from
// narrow text in the ANSI code page would name another file, and the stage
// would end "file missing".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/images/image_builder.h"
#include "core/images/image_test_support.h"
#include "core/util/path_text.h"
#include "core/workspace/temp_folder.h"
#include "link/update/command_line.h"
#include "link/update/sequence.h"
#include "link/update/status.h"
#include "updater/fake_update_link.h"

namespace kelvaro::link {
namespace {

namespace fs = std::filesystem;
using core::util::pathFromUtf8;
using core::util::utf8FromPath;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A project of a small device (both images hold bytes) in folder, built and
// written by the real builder; returns its bin folder.
fs::path buildProject(const fs::path& folder) {
    const fs::path bin = folder / "bin";
    fs::create_directories(bin);
    writeBytes(folder / "pargen.xml", test::pargenXml({"Select_Device=1", "Ser_Modem=2", "En_Log=1"}));
    writeBytes(folder / "M_Bus.xml",
               test::network("Plant", test::group(R"(Baudrate="3" Parity="1")",
                                                  test::node(R"(ID="5" Descrizione="Boiler")", test::variable()))));
    auto images = core::images::buildImages(folder);
    EXPECT_TRUE(images) << images.error().message;
    if (images) {
        auto written = core::images::writeImages(folder, *images);
        EXPECT_TRUE(written) << written.error().message;
    }
    return bin;
}

// A path as the configurator passes it on the updater's command line: UTF-8
// with the platform's separators.
std::string frontEndText(const fs::path& path) {
    return utf8FromPath(path.lexically_normal().make_preferred());
}

// The device memory of a region holds the file's bytes, padded with zeros to
// whole blocks.
std::string writtenImage(const test::FakeUpdateLink& link, int region, std::size_t size) {
    const auto found = link.memory.find({0, region});
    if (found == link.memory.end()) return "(nothing written)";
    std::string bytes(found->second.begin(), found->second.end());
    EXPECT_EQ(bytes.size(), (size + 127) / 128 * 128);
    EXPECT_EQ(bytes.find_first_not_of('\0', size), std::string::npos) << "padding";
    bytes.resize(size);
    return bytes;
}

TEST(NonAsciiFolders, ImagesBuiltThereAndTheFirmwareBesideThemReachTheDevice) {
    TempFolder tmp;
    const fs::path reference = buildProject(tmp.path() / "ascii" / "PROJECTS" / "plain");
    const fs::path user = tmp.path() / pathFromUtf8("Jürgen Łódź");
    const fs::path master = user / "MASTER";
    const fs::path firmware = master / "sim48213.sim";
    fs::create_directories(master);
    std::string firmwareBytes(300, '\0');
    for (std::size_t i = 0; i < firmwareBytes.size(); ++i) firmwareBytes[i] = static_cast<char>(i * 7 + 1);
    writeBytes(firmware, firmwareBytes);

    // One front-end passes the bin folder with its trailing separator, the
    // other without (the updater appends it).
    const struct {
        const char* project;
        bool trailingSeparator;
    } cases[] = {{"Zürich", true}, {"Łódź", false}, {"Wärme Süd 2", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project);
        const fs::path bin = buildProject(user / "PROJECTS" / pathFromUtf8(c.project));
        for (const char* image : {"bank.bin", "bank1_K.bin"}) {
            EXPECT_EQ(readBytes(bin / image), readBytes(reference / image)) << image;
        }
        const std::string bank = readBytes(bin / "bank.bin");
        ASSERT_FALSE(bank.empty());
        ASSERT_EQ(readBytes(bin / "bank1_K.bin").size(), 2048u);

        const std::string binText = frontEndText(c.trailingSeparator ? bin / "" : bin);
#ifdef _WIN32
        if (c.trailingSeparator) ASSERT_EQ(binText.back(), '\\');
#endif
        const UpdaterCommandLine line =
            parseUpdaterCommandLine({"COM3", "FW", "FR", "PW", "PR", frontEndText(firmware), binText});
        test::FakeSequenceClock clock;
        test::FakeUpdateLink link{clock};
        std::vector<ReportOutcome> reports;
        SequenceEvents events;
        events.reported = [&reports](const ReportOutcome& r) { reports.push_back(r); };
        UpdateSequence sequence(sequenceRequest(line, 0x00048213), clock,
                                [&link](const std::string&) { return &link; }, events);
        sequence.start();
        clock.runAll();

        ASSERT_TRUE(sequence.isFinished());
        EXPECT_EQ(sequence.codes(), (StatusCodes{init_code::kOk, stage_code::kOk, stage_code::kOk}));
        EXPECT_EQ(sequence.exitCode(), 0);
        EXPECT_EQ(writtenImage(link, 0, firmwareBytes.size()), firmwareBytes);
        EXPECT_EQ(writtenImage(link, 1, bank.size()), bank);
        // Both read-backs were compared and deleted, and the report sits
        // beside the images.
        ASSERT_EQ(link.calls.size(), 4u);
        EXPECT_FALSE(fs::exists(pathFromUtf8(link.calls[1].file)));
        EXPECT_FALSE(fs::exists(pathFromUtf8(link.calls[3].file)));
        ASSERT_EQ(reports.size(), 1u);
        ASSERT_FALSE(reports[0].path.empty()) << reports[0].warning;
        EXPECT_TRUE(fs::equivalent(pathFromUtf8(reports[0].path).parent_path(), bin));
        EXPECT_NE(readBytes(pathFromUtf8(reports[0].path)).find(frontEndText(firmware)), std::string::npos);
    }
}

}  // namespace
}  // namespace kelvaro::link
