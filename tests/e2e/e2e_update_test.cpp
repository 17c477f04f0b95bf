// Ser_48213_Update --no-window against kelvaro-devsim.

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/util/atomic_file.h"
#include "core/util/file_read.h"
#include "core/util/cut_off_write.h"
#include "core/util/path_text.h"
#include "core/util/port_messages.h"
#include "link/update/messages.h"
#include "devsim_process.h"

using kelvaro::test::builtProgram;
using kelvaro::test::DevsimProcess;
using kelvaro::test::ProgramRun;
using kelvaro::test::runProgram;

namespace {

// Both addresses count bytes, as the checks add image sizes straight to them. The firmware region
// ends where the project begins: 0x024000 - 0x004000 = 131072 bytes, the size that the oversize
// row of stages() exceeds by one.
constexpr std::uint32_t kFirmwareAddress = 0x004000;
constexpr std::uint32_t kProjectAddress = 0x024000;

// The i / 256 term keeps one 256-byte page from repeating the one before, since i * 31 alone
// starts over every 256 bytes. With seed 1, byte 0 is 7 and byte 256 is 8, so a block written to
// the wrong place shows up in the comparison.
QByteArray pattern(int size, int seed) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 31 + seed * 7 + i / 256) & 0xFF);
    }
    return bytes;
}

// The image as the device must hold it: padded with zeros to whole blocks.
QByteArray padded(const QByteArray& image) {
    QByteArray bytes = image;
    // The outer % 128 matters for an image that already ends on a block boundary: 8192 bytes get
    // no padding instead of a whole block of zeros. 1000 bytes leave 104 in the last block and get
    // 24 zeros, 1024 in all; 300 bytes grow to 384.
    bytes.append(QByteArray((128 - image.size() % 128) % 128, '\0'));
    return bytes;
}

// Replaces whatever the file held, because WriteOnly truncates it. An empty array still creates
// the file and returns true, as 0 bytes written equals its size. The file is closed on return, so
// a program started next reads the whole content. The folder must exist already.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

// QtTest runs the private slots on one object, with init() before each test function and each data
// row. The usual path is: put the images in dir, start a simulator, run the program against its
// port, stop the simulator, then compare the printed lines, the report and the device memory with
// what was sent.
class E2eUpdateTest : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole run and goes away with the object. Reports and other files that
    // a test leaves here are still present in later tests, so a test that counts files has to
    // compare with a count taken beforehand.
    QTemporaryDir dir;
    // Neither image size is a multiple of 128, so a normal run also covers the padding of the last
    // block: 1000 bytes take 8 blocks and 300 bytes take 3.
    QByteArray firmware = pattern(1000, 1);
    QByteArray bank = pattern(300, 2);

    QString firmwarePath() const { return dir.filePath(QStringLiteral("MASTER/sim48213.sim")); }
    // The path ends with a slash, so callers append a file name directly; a check against the
    // folder's name without it has to chop the last character.
    QString binFolder() const { return dir.filePath(QStringLiteral("bin")) + QLatin1Char('/'); }

    // The order is positional: port, the four stage options (firmware write, firmware read,
    // project write, project read, with NO for one not wanted), firmware file, project folder. The
    // switch for the windowless run comes last.
    QStringList arguments(const QString& port, const QStringList& options) const {
        return QStringList{port} + options + QStringList{firmwarePath(), binFolder(), QStringLiteral("--no-window")};
    }

    // Collects the names of read-back files still lying in either image folder. Tests compare the
    // result with an empty list, so a failure shows the names of the files left behind.
    QStringList readBackFiles() const {
        QStringList found;
        for (const QString& sub : {QStringLiteral("MASTER"), QStringLiteral("bin")}) {
            for (const QString& name : QDir(dir.filePath(sub)).entryList({QStringLiteral("*.b79")}, QDir::Files)) {
                found << name;
            }
        }
        return found;
    }

    // Dropping empty parts means the newline at the end of the output adds no empty last element,
    // which reportOf() relies on when it takes last().
    static QStringList lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    // The status and transfer lines, without the overall figures and the
    // report's place.
    static QStringList statusLines(const QString& text) {
        QStringList kept;
        for (const QString& line : lines(text)) {
            // The overall lines carry an estimate of the time left and the report line carries a
            // path. Both change from run to run and could not be matched against a fixed list.
            if (!line.startsWith(QStringLiteral("Overall: ")) && !line.startsWith(QStringLiteral("Report: "))) {
                kept << line;
            }
        }
        return kept;
    }

    // The report the run named on its last line.
    static QString reportOf(const ProgramRun& run) {
        const QStringList all = lines(run.out);
        // An empty string stands for no report: no output, a last line of another kind, or a file
        // that cannot be opened. Checks for a text in the report then fail, and a test can also
        // ask for isEmpty() to show that no report was named.
        if (all.isEmpty() || !all.last().startsWith(QStringLiteral("Report: "))) return {};
        // "Report: " is 8 characters long, so the rest of the line is the path.
        QFile file(all.last().mid(8));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The digits come out in lower case and the searches in the report are case-sensitive, so the
    // report has to use lower case as well.
    static QString sha256(const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

private slots:
    // Runs before every test and every data row. Both images are written again because rows
    // remove, empty or enlarge them; without this a row would inherit the files of the one before.
    // mkpath also succeeds when the folder already exists.
    void init() {
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("MASTER")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        QVERIFY(writeFile(firmwarePath(), firmware));
        QVERIFY(writeFile(binFolder() + QStringLiteral("bank.bin"), bank));
    }

    void fullUpdateWritesBothImagesAndPrintsEveryStatusChange() {
        DevsimProcess sim;
        QVERIFY2(sim.started(), qPrintable(sim.errors()));
        const ProgramRun run = runProgram(builtProgram("Ser_48213_Update"),
                                          arguments(sim.port(), {"FW", "FR", "PW", "PR"}));
        QVERIFY2(sim.stop(), qPrintable(sim.errors()));
        QCOMPARE(run.exitCode, 0);
        // The list is compared as a whole, so an extra, missing or reordered line fails. It fixes
        // that all three stages are announced first, that each image is read back before its OK,
        // and that the project starts only after the firmware is done.
        const QStringList expected = {
            "INIT : Waiting...",
            "FIRMWARE : Waiting...",
            "PROJECT : Waiting...",
            "INIT : OK",
            "FIRMWARE : Write in Progress...",
            "FIRMWARE write: 100%",
            "FIRMWARE : Read in Progress...",
            "FIRMWARE read: 100%",
            "FIRMWARE : OK",
            "PROJECT : Write in Progress...",
            "PROJECT write: 100%",
            "PROJECT : Read in Progress...",
            "PROJECT read: 100%",
            "PROJECT : OK",
        };
        QCOMPARE(statusLines(run.out), expected);
        // Progress has to come as lines of its own, not as one line redrawn with carriage returns;
        // lines() splits at newlines only and would hide the difference.
        QVERIFY(!run.out.contains(QLatin1Char('\r')));
        // The whole run's figure, one line a tenth, rising to 100%.
        int last = 0;
        for (const QString& line : lines(run.out)) {
            if (!line.startsWith(QStringLiteral("Overall: "))) continue;
            // "Overall: " takes 9 characters. In "Overall: 40%, 3 s left" the percent sign is at
            // index 11, so 11 - 9 = 2 characters are read, giving 40. Text that is not a number
            // gives 0 and fails the next check.
            const int percent = line.mid(9, line.indexOf(QLatin1Char('%')) - 9).toInt();
            // Strictly greater, so no figure may be printed twice, and the first must be above 0.
            QVERIFY2(percent > last, qPrintable(line));
            last = percent;
        }
        QCOMPARE(last, 100);
        // At least one line between 10% and 99% must carry the time left; the minutes part is
        // optional, so "Overall: 40%, 3 s left" is enough.
        QVERIFY2(run.out.contains(QRegularExpression(QStringLiteral("Overall: [1-9]\\d%, (\\d+ min )?\\d+ s left\n"))),
                 qPrintable(run.out));
        // The report names what went where, with the hashes of the images
        // and of what came back.
        const QString report = reportOf(run);
        QVERIFY2(report.contains(QStringLiteral("port: ") + sim.port() + "\n"), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("protection word: 0x00000000 (accepted)\n")), qPrintable(report));
        // The same hash must occur exactly twice, once for the image sent and once for the data
        // read back. A read-back that differed would have another hash and leave the count at 1.
        QCOMPARE(report.count(QStringLiteral("SHA-256 ") + sha256(firmware)), 2);
        QCOMPARE(report.count(QStringLiteral("SHA-256 ") + sha256(bank)), 2);
        QVERIFY2(report.contains(QStringLiteral("exit code: 0\n")), qPrintable(report));
        // The device holds both images, zero-padded, and nothing past them.
        QCOMPARE(sim.programMemory(kFirmwareAddress, 1024), padded(firmware));
        // The 1000-byte image fills 8 blocks, 1024 bytes, so the ninth block must still hold 0xFF,
        // the value of memory that was not written.
        QCOMPARE(sim.programMemory(kFirmwareAddress + 1024, 128), QByteArray(128, '\xFF'));
        QCOMPARE(sim.programMemory(kProjectAddress, 384), padded(bank));
        QCOMPARE(sim.programMemory(kProjectAddress + 384, 128), QByteArray(128, '\xFF'));
        QCOMPARE(readBackFiles(), QStringList());
    }

    // QtTest calls this once to build the table, then runs stages() for each row. An empty port
    // means the simulator's own port, and devsim holds extra arguments for the simulator.
    void stages_data() {
        QTest::addColumn<QStringList>("options");
        // A file to remove, or "oversize" (a firmware one byte over its region)
        // or "empty" (a firmware of 0 bytes).
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QStringList>("devsim");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("exitCode");
        // Entries of present must match a whole output line, while entries of absent may not occur
        // even as part of one. That is why "Write in Progress..." in absent covers both images at
        // once.
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        const QStringList all = {"FW", "FR", "PW", "PR"};
        QTest::newRow("firmware only") << QStringList{"FW", "NO", "NO", "NO"} << "" << QStringList{} << "" << 0
                                       << QStringList{"FIRMWARE : OK", "PROJECT : Not Used"}
                                       << QStringList{"Read in Progress...", "PROJECT : Write in Progress..."};
        // Covers two rules: the options are accepted in lower case, and FR without FW does no
        // firmware work, so that stage ends as Not Used.
        QTest::newRow("project only") << QStringList{"NO", "FR", "pw", "pr"} << "" << QStringList{} << "" << 0
                                      << QStringList{"FIRMWARE : Not Used", "PROJECT : Read in Progress...",
                                                     "PROJECT : OK"}
                                      << QStringList{"FIRMWARE : Write in Progress..."};
        // The device is queried before the file is missed, so INIT still ends in OK. The failed
        // firmware stage then keeps the project from being sent, although bank.bin is there.
        QTest::newRow("missing firmware file")
            << all << "MASTER/sim48213.sim" << QStringList{} << "" << 1
            << QStringList{"INIT : OK", "FIRMWARE : File Firmware not found"}
            << QStringList{"PROJECT : Write in Progress...", "PROJECT : OK"};
        QTest::newRow("missing bank.bin") << QStringList{"NO", "NO", "PW", "PR"} << "bin/bank.bin" << QStringList{}
                                          << "" << 1 << QStringList{"PROJECT : File Project not found"}
                                          << QStringList{"PROJECT : Write in Progress..."};
        QTest::newRow("protection refused")
            << all << "" << QStringList{"--protection", "0x12345678"} << "" << 1
            << QStringList{"INIT : PROTECTION", "FIRMWARE : PROTECTION", "PROJECT : PROTECTION"}
            << QStringList{"Write in Progress..."};
        QTest::newRow("erased protection block refused")
            << all << "" << QStringList{"--protection", "0xFFFFFFFF"} << "" << 1
            << QStringList{"INIT : PROTECTION"} << QStringList{"Write in Progress..."};
        QTest::newRow("protection word accepted")
            << all << "" << QStringList{"--protection", "0x00048213"} << "" << 0
            << QStringList{"INIT : OK", "FIRMWARE : OK", "PROJECT : OK"} << QStringList{};
        // The fixed seed makes the faults repeatable. Repeats caused by them must stay out of the
        // output, hence no "Error" anywhere and exit code 0.
        QTest::newRow("faults on the line")
            << all << "" << QStringList{"--fault-rate", "0.05", "--fault-seed", "11"} << "" << 0
            << QStringList{"FIRMWARE : OK", "PROJECT : OK"} << QStringList{"Error"};
        // The write never succeeds, so there is nothing to read back, and the project must not
        // start after a failed firmware stage.
        QTest::newRow("firmware region refuses every write")
            << all << "" << QStringList{"--refuse-region", "P0"} << "" << 1
            << QStringList{"FIRMWARE : Error"}
            << QStringList{"FIRMWARE : Read in Progress...", "PROJECT : Write in Progress..."};
        QTest::newRow("project region refuses every write")
            << all << "" << QStringList{"--refuse-region", "P1"} << "" << 1
            << QStringList{"FIRMWARE : OK", "PROJECT : Error"} << QStringList{"PROJECT : Read in Progress..."};
        QTest::newRow("firmware larger than its region")
            << all << "oversize" << QStringList{} << "" << 1 << QStringList{"INIT : OK", "FIRMWARE : Error"}
            << QStringList{"Write in Progress...", "PROJECT : OK"};
        // A file of 0 bytes is not an error: the stage ends in OK, and the read-back that FR asks
        // for is skipped.
        QTest::newRow("empty firmware file")
            << QStringList{"FW", "FR", "NO", "NO"} << "empty" << QStringList{} << "" << 0
            << QStringList{"INIT : OK", "FIRMWARE : OK"} << QStringList{"Read in Progress...", "FIRMWARE read"};
        // Every answer is spoiled here, the one with the protection word included. A damaged
        // answer must count as no device and not as a wrong word, so PROTECTION may not appear.
        QTest::newRow("only faulty protection answers")
            << all << "" << QStringList{"--fault-rate", "1", "--fault-protection"} << "" << 1
            << QStringList{"INIT : Device Not Found", "FIRMWARE : Device Not Found", "PROJECT : Device Not Found"}
            << QStringList{"PROTECTION", "Write in Progress..."};
        // The simulator still runs in this row, but the program is given a port that cannot be
        // opened. The stages end just as they do for a device that does not answer.
        QTest::newRow("port does not exist")
            << all << "" << QStringList{} << "/dev/kelvaro-no-such-port" << 1
            << QStringList{"INIT : Device Not Found", "FIRMWARE : Device Not Found", "PROJECT : Device Not Found"}
            << QStringList{"PROTECTION", "Write in Progress..."};
    }

    void stages() {
        QFETCH(QStringList, options);
        QFETCH(QString, remove);
        QFETCH(QStringList, devsim);
        QFETCH(QString, port);
        QFETCH(int, exitCode);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        // These two rows replace the firmware file, so the member firmware no longer describes
        // what was offered to the device; the comparison further down is skipped for them.
        const bool special = remove == QLatin1String("oversize") || remove == QLatin1String("empty");
        if (remove == QLatin1String("oversize")) {
            QVERIFY(writeFile(firmwarePath(), pattern(131072 + 1, 3)));
        } else if (remove == QLatin1String("empty")) {
            QVERIFY(writeFile(firmwarePath(), QByteArray()));
        } else if (!remove.isEmpty()) {
            QVERIFY(QFile::remove(dir.filePath(remove)));
        }
        // Started only after the files have been changed, and given the row's arguments. With its
        // port left unused it still has to start and stop properly.
        DevsimProcess sim(devsim);
        QVERIFY2(sim.started(), qPrintable(sim.errors()));
        const ProgramRun run = runProgram(builtProgram("Ser_48213_Update"),
                                          arguments(port.isEmpty() ? sim.port() : port, options));
        QVERIFY2(sim.stop(), qPrintable(sim.errors()));
        QCOMPARE(run.exitCode, exitCode);
        const QStringList out = lines(run.out);
        for (const QString& line : present) QVERIFY2(out.contains(line), qPrintable(line + "\n" + run.out));
        for (const QString& text : absent) QVERIFY2(!run.out.contains(text), qPrintable(text + "\n" + run.out));
        QCOMPARE(readBackFiles(), QStringList());
        QVERIFY2(!sim.errors().contains(QStringLiteral("violation:")), qPrintable(sim.errors()));

        if (exitCode == 0 && options[0] == "FW" && !special) {
            QCOMPARE(sim.programMemory(kFirmwareAddress, 1024), padded(firmware));
        }
        // toUpper() is needed for the "project only" row, which passes "pw"; without it the
        // project's content would go unchecked there. The firmware option appears only as "FW" or
        // "NO" in the table.
        if (exitCode == 0 && options[2].toUpper() == "PW") {
            QCOMPARE(sim.programMemory(kProjectAddress, 384), padded(bank));
        }
        if (special) {
            // Refused, or nothing to write: no block reached the device.
            QCOMPARE(sim.programMemory(kFirmwareAddress, 128), QByteArray(128, '\xFF'));
        }
        if (devsim.contains(QStringLiteral("--fault-rate"))) {
            // Faults did happen, and the link went through them.
            const auto match = QRegularExpression(
                QStringLiteral("(\\d+) refused writes, (\\d+) bad checksums, (\\d+) dropped answers")).match(sim.errors());
            QVERIFY2(match.hasMatch(), qPrintable(sim.errors()));
            // Only the sum is checked, because a row need not produce every kind of fault; one of
            // any kind shows that the line was disturbed.
            QVERIFY(match.captured(1).toInt() + match.captured(2).toInt() + match.captured(3).toInt() > 0);
        }
        if (devsim.contains(QStringLiteral("--refuse-region"))) {
            // The refused block was tried ten times, then the transfer gave up.
            const auto match = QRegularExpression(QStringLiteral("(\\d+) refused writes")).match(sim.errors());
            QVERIFY2(match.hasMatch(), qPrintable(sim.errors()));
            // The count covers the simulator's whole session, so exactly 10 also shows that no
            // second block was tried after the first refused one. In the P1 row the firmware
            // blocks before it are accepted and add nothing.
            QCOMPARE(match.captured(1).toInt(), 10);
        }
    }

    // Devices whose replies the link cannot end at their "O.K." without risk:
    // the link goes back to the quiet period where one shows it, the images
    // arrive whole, and the report says where.
    void deviceLineHabits_data() {
        QTest::addColumn<QStringList>("devsim");
        QTest::addColumn<QString>("timing");  // the report's line, a pattern
        // %1 takes the reason, and the block number is left open because it depends on when the
        // link notices the delay. The brackets are escaped since this text becomes part of a
        // regular expression.
        const QString quiet = QStringLiteral("10 ms quiet period from block \\d+ of the FIRMWARE write \\(%1\\)");
        QTest::newRow("line end 3 to 8 ms late") << QStringList{"--line-end", "3-8"}
                                                 << quiet.arg(QStringLiteral("the end of a reply came late"));
        QTest::newRow("5 ms pause inside every answer") << QStringList{"--answer-pause", "5", "--line-end", "now"}
                                                        << quiet.arg(QStringLiteral("a reply paused inside"));
        // With the line end sent at once, or never sent, the link has no cause to change its
        // method and the report must name no quiet period. The next row expects the same.
        QTest::newRow("line end right after") << QStringList{"--line-end", "now"} << QStringLiteral("ends at \"O.K.\"");
        QTest::newRow("never a line end") << QStringList{"--line-end", "none"} << QStringLiteral("ends at \"O.K.\"");
    }

    void deviceLineHabits() {
        QFETCH(QStringList, devsim);
        QFETCH(QString, timing);
        // Enough blocks that a late line end cannot slip through unnoticed.
        const QByteArray longer = pattern(8192, 4);
        // 8192 bytes are exactly 64 blocks, so nothing is padded and the device memory can be
        // compared with the image itself.
        QVERIFY(writeFile(firmwarePath(), longer));
        DevsimProcess sim(devsim);
        QVERIFY2(sim.started(), qPrintable(sim.errors()));
        const ProgramRun run = runProgram(builtProgram("Ser_48213_Update"),
                                          arguments(sim.port(), {"FW", "FR", "PW", "PR"}));
        QVERIFY2(sim.stop(), qPrintable(sim.errors()));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(sim.programMemory(kFirmwareAddress, longer.size()), longer);
        QCOMPARE(sim.programMemory(kProjectAddress, 384), padded(bank));
        const QString report = reportOf(run);
        // The newlines on both sides make the pattern cover a whole report line, so extra text
        // after the expected timing fails.
        const QRegularExpression line(QStringLiteral("\nacknowledgement timing: ") + timing + QStringLiteral("\n"));
        QVERIFY2(line.match(report).hasMatch(), qPrintable(report));
        QVERIFY2(!sim.errors().contains(QStringLiteral("violation:")), qPrintable(sim.errors()));
    }

    // A build cut off between its renames left the new bank.bin beside the
    // earlier bank1_K.bin: the updater completes that build before it sends
    // bank.bin, and says so.
    void cutOffBuildIsCompletedBeforeTheProjectIsSent() {
        namespace util = kelvaro::core::util;
        const auto bin = util::pathFromUtf8(binFolder().toStdString());
        const std::string earlierBank = pattern(200, 7).toStdString();
        const std::string newBank = bank.toStdString();
        const util::FileContent earlier[] = {{bin / "bank.bin", earlierBank}, {bin / "bank1_K.bin", "earlier K"}};
        const util::FileContent fresh[] = {{bin / "bank.bin", newBank}, {bin / "bank1_K.bin", "new K"}};
        QVERIFY(util::writeFilesAtomic(earlier));
        QVERIFY(kelvaro::test::cutOffAfterFirstRename([&] { return util::writeFilesAtomic(fresh).has_value(); }));
        // Confirms the starting state: the second file is still the old one. When it later holds
        // "new K", the updater must have finished the build, as nothing else in this test writes
        // to it after this point.
        QCOMPARE(util::readFile(bin / "bank1_K.bin").value(), std::string("earlier K"));

        DevsimProcess sim;
        QVERIFY2(sim.started(), qPrintable(sim.errors()));
        const ProgramRun run = runProgram(builtProgram("Ser_48213_Update"), arguments(sim.port(), {"NO", "NO", "PW", "PR"}));
        QVERIFY2(sim.stop(), qPrintable(sim.errors()));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(sim.programMemory(kProjectAddress, 384), padded(bank));
        QCOMPARE(util::readFile(bin / "bank1_K.bin").value(), std::string("new K"));
        QVERIFY2(run.out.contains(QStringLiteral("its writing was completed")), qPrintable(run.out));
        // The report names the folder without its closing slash, so the last character of
        // binFolder() is taken off.
        QVERIFY2(reportOf(run).contains(QStringLiteral("  images: ") + binFolder().chopped(1) + QStringLiteral(": a build")),
                 qPrintable(reportOf(run)));
    }

    void protectionWordComesFromTheSettingsFile() {
        // A copy of the program in a folder of its own, with its settings file.
        QTemporaryDir programDir;
        const QString program = programDir.filePath(QStringLiteral("Ser_48213_Update"));
        // The settings file is looked for beside the program, so a copy in its own folder lets the
        // test write one without touching the build folder. QFile::copy carries the permissions
        // over, so the copy can be run.
        QVERIFY(QFile::copy(builtProgram("Ser_48213_Update"), program));
        const QString ini = programDir.filePath(QStringLiteral("Ser_48213_Update.ini"));

        // This version has Windows line ends and the later one plain newlines; both have to be
        // read correctly.
        QVERIFY(writeFile(ini, "[Device]\r\nProtectionWord=0x0BADCAFE\r\n"));
        {
            DevsimProcess sim({"--protection", "0x0BADCAFE"});
            QVERIFY(sim.started());
            const ProgramRun run = runProgram(program, arguments(sim.port(), {"FW", "NO", "NO", "NO"}));
            QVERIFY(sim.stop());
            QCOMPARE(run.exitCode, 0);
            QVERIFY(lines(run.out).contains(QStringLiteral("FIRMWARE : OK")));
        }
        {
            // The simulator's default word (0) is accepted whatever the setting.
            DevsimProcess sim;
            const ProgramRun run = runProgram(program, arguments(sim.port(), {"FW", "NO", "NO", "NO"}));
            QVERIFY(sim.stop());
            QCOMPARE(run.exitCode, 0);
        }
        // This word is rejected as a setting, before the port is used: exit code 1, no status line
        // at all, and an error text that names the settings file.
        QVERIFY(writeFile(ini, "[Device]\nProtectionWord=0xFFFFFFFF\n"));
        {
            DevsimProcess sim;
            const ProgramRun run = runProgram(program, arguments(sim.port(), {"FW", "NO", "NO", "NO"}));
            QVERIFY(sim.stop());
            QCOMPARE(run.exitCode, 1);
            QVERIFY(run.out.isEmpty());
            QVERIFY2(run.err.contains(QStringLiteral("Ser_48213_Update.ini")), qPrintable(run.err));
            // Nothing went to the device.
            QCOMPARE(sim.programMemory(kFirmwareAddress, 128), QByteArray(128, '\xFF'));
        }
    }

    void silenceOnTheLineIsDeviceNotFound() {
        // A port nobody answers on: the wrong port, a device switched off.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        // Both calls must succeed before the other end of the pseudo-terminal can be opened. The
        // test keeps this end open and never writes to it, so the program opens a working port
        // that stays silent.
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        // ptsname returns a buffer that a later call may overwrite; the conversion copies it at
        // once.
        const QString port = QString::fromLocal8Bit(::ptsname(master));
        QElapsedTimer clock;
        clock.start();
        const ProgramRun run = runProgram(builtProgram("Ser_48213_Update"), arguments(port, {"FW", "FR", "PW", "PR"}));
        // Taken before the checks, so it covers only the program's run. Three queries of half a
        // second make 1.5 s, which leaves 4.5 s of the 6 s limit for the fixed waits and the
        // program's start.
        const qint64 elapsed = clock.elapsed();
        ::close(master);
        QCOMPARE(run.exitCode, 1);
        const QStringList expected = {"INIT : Waiting...", "FIRMWARE : Waiting...", "PROJECT : Waiting...",
                                      "INIT : Device Not Found", "FIRMWARE : Device Not Found",
                                      "PROJECT : Device Not Found"};
        QCOMPARE(statusLines(run.out), expected);
        // Three silent queries of half a second after the fixed waits.
        QVERIFY2(elapsed < 6000, qPrintable(QString::number(elapsed)));
        const QString report = reportOf(run);
        QVERIFY2(report.contains(QStringLiteral("protection word: none (the device did not answer)\n")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("exit code: 1\n")), qPrintable(report));
    }

    void portWithoutPermissionSaysHowToGetIt() {
        // Permission bits do not stop root, so the open would succeed and the message under test
        // would never appear.
        if (::geteuid() == 0) QSKIP("root opens every port");
        const QString port = dir.filePath(QStringLiteral("ttyLocked"));
        QVERIFY(writeFile(port, QByteArray()));
        // An ordinary file stands in for the port. With all permissions removed the open itself
        // fails, so it does not matter that this is no serial device.
        QVERIFY(QFile::setPermissions(port, QFileDevice::Permissions()));
        const ProgramRun run = runProgram(builtProgram("Ser_48213_Update"), arguments(port, {"FW", "NO", "NO", "NO"}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(QString::fromUtf8(kelvaro::core::messages::kPortPermissionDenied)), qPrintable(run.out));
        QVERIFY(lines(run.out).contains(QStringLiteral("INIT : Device Not Found")));
    }

    void reportOfAFailedRunAndNeverOverwritten() {
        // Counts the reports now in the project folder. Earlier tests leave theirs there, so only
        // the increase over the first count means anything.
        const auto reports = [this] {
            return QDir(binFolder()).entryList({QStringLiteral("update-*.log")}, QDir::Files).size();
        };
        const auto before = reports();
        DevsimProcess sim({"--refuse-region", "P1"});
        QVERIFY(sim.started());
        const ProgramRun first = runProgram(builtProgram("Ser_48213_Update"), arguments(sim.port(), {"FW", "FR", "PW", "PR"}));
        // The same simulator still refuses the project region, but this run writes only the
        // firmware and therefore succeeds.
        const ProgramRun second = runProgram(builtProgram("Ser_48213_Update"), arguments(sim.port(), {"FW", "NO", "NO", "NO"}));
        QVERIFY(sim.stop());
        QCOMPARE(first.exitCode, 1);
        QCOMPARE(second.exitCode, 0);
        // Read after the second run has ended. Had that run reused the file, the report would show
        // exit code 0 here instead of 1.
        const QString report = reportOf(first);
        QVERIFY2(report.contains(QStringLiteral("FIRMWARE: OK\n")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("PROJECT: Error\n")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("  write retries: 10\n")), qPrintable(report));
        // The firmware was written and read back before the project failed, so even the report of
        // a failed run holds its hash twice.
        QCOMPARE(report.count(QStringLiteral("SHA-256 ") + sha256(firmware)), 2);
        QVERIFY2(report.contains(QStringLiteral("exit code: 1\n")), qPrintable(report));
        // Two runs, two reports, whatever their times.
        QCOMPARE(reports(), before + 2);
        QVERIFY(reportOf(second).contains(QStringLiteral("exit code: 0\n")));
    }

    void helpNeedsNoDisplay() {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these variables a program that set up its window system before looking at its
        // arguments would fail to start, even for --help.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(env);
        process.start(builtProgram("Ser_48213_Update"), {QStringLiteral("--help")});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().startsWith("Usage: Ser_48213_Update PORT"));
        // The same process object is used again and keeps the reduced environment. Without
        // --no-window the program must end with code 2 and mention that option in its error text.
        process.start(builtProgram("Ser_48213_Update"), {QStringLiteral("/dev/null"), QStringLiteral("FW")});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("--no-window"));
    }

    // `kelvaro update` is the updater's windowless run under another name:
    // the same lines, report and exit code; WORD stands in for the setting.
    void kelvaroUpdateIsTheUpdatersConsoleRun_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("devsim");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("exitCode");
        const QStringList all = {"FW", "FR", "PW", "PR"};
        QTest::newRow("full update") << all << QStringList{} << "" << 0;
        QTest::newRow("protection refused") << all << QStringList{"--protection", "0x12345678"} << "" << 1;
        QTest::newRow("project region refuses") << all << QStringList{"--refuse-region", "P1"} << "" << 1;
        // Read options without a write leave nothing to do, which is a usage error with code 2 and
        // not a failed update.
        QTest::newRow("nothing to write") << QStringList{"NO", "FR", "NO", "PR"} << QStringList{} << "" << 2;
        // The same device word as in the refused row, but given on the command line, so the run
        // must now succeed.
        QTest::newRow("the device's word given")
            << all << QStringList{"--protection", "0x12345678"} << "0x12345678" << 0;
    }

    void kelvaroUpdateIsTheUpdatersConsoleRun() {
        QFETCH(QStringList, options);
        QFETCH(QStringList, devsim);
        QFETCH(QString, word);
        QFETCH(int, exitCode);
        // Date, port, elapsed time and the read-backs' time stamps differ
        // from run to run.
        const auto steady = [](const QString& report) {
            QStringList kept;
            for (QString line : lines(report)) {
                if (line.startsWith("date: ") || line.startsWith("port: ") || line.startsWith("elapsed: ")) continue;
                // Read-back names consist of digits before ".b79"; replacing the digits with a
                // fixed word lets the reports of two runs be compared line by line.
                kept << line.replace(QRegularExpression(QStringLiteral("\\d+\\.b79")), QStringLiteral("STAMP.b79"));
            }
            return kept;
        };
        const QStringList rest = options + QStringList{firmwarePath(), binFolder()};
        QByteArray written;  // the firmware region after the last run
        // Each call starts a new simulator, so both programs meet a device in the same initial
        // state. The port goes between before and rest, which gives "update PORT FW ..." for one
        // program and "PORT FW ... --no-window" for the other.
        const auto run = [&](const QString& program, const QStringList& before, const QStringList& after) {
            DevsimProcess sim(devsim);
            // QVERIFY returns without a value and cannot be used in a lambda that returns a
            // ProgramRun, so a failed start yields an empty result for the caller to check.
            if (!sim.started()) return ProgramRun{};
            const ProgramRun done = runProgram(program, before + QStringList{sim.port()} + rest + after);
            sim.stop();
            written = sim.programMemory(kFirmwareAddress, 1024);
            return done;
        };
        const ProgramRun cli = run(builtProgram("kelvaro"), {"update"}, word.isEmpty() ? QStringList{} : QStringList{word});
        QCOMPARE(cli.exitCode, exitCode);
        if (exitCode == 0) QCOMPARE(written, padded(firmware));
        // This row ends here: the word is an argument of kelvaro only, and the updater run below
        // is not given it, so the two would not be comparable.
        if (!word.isEmpty()) {
            QVERIFY2(reportOf(cli).contains("protection word: 0x12345678 (accepted)\n"), qPrintable(cli.out));
            return;
        }
        const ProgramRun updater = run(builtProgram("Ser_48213_Update"), {}, {"--no-window"});
        QCOMPARE(updater.exitCode, exitCode);
        QCOMPARE(statusLines(cli.out), statusLines(updater.out));
        QCOMPARE(cli.err, updater.err);
        QCOMPARE(steady(reportOf(cli)), steady(reportOf(updater)));
        // A report must be missing exactly when the arguments were refused with code 2; a failed
        // update with code 1 still has to leave one.
        QCOMPARE(reportOf(cli).isEmpty(), exitCode == 2);
    }

    // Ctrl+C (SIGINT) or SIGTERM in the middle of the firmware write: the
    // run stops where it is, says so, leaves its report ending with the stage
    // and ends with 130; the device holds the blocks written up to there.
    void aSignalStopsTheRunAndLeavesItsReport_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("signal");
        QTest::newRow("Ser_48213_Update --no-window, SIGINT") << "Ser_48213_Update" << SIGINT;
        QTest::newRow("kelvaro update, SIGTERM") << "kelvaro" << SIGTERM;
    }

    void aSignalStopsTheRunAndLeavesItsReport() {
        QFETCH(QString, program);
        QFETCH(int, signal);
        // 60000 bytes make 469 blocks, enough that the write is still going on when the signal
        // arrives half a second after it began.
        const QByteArray big = pattern(60000, 4);
        QVERIFY(writeFile(firmwarePath(), big));
        DevsimProcess sim({"--line-rate"});
        QVERIFY2(sim.started(), qPrintable(sim.errors()));
        const QStringList all = {"FW", "FR", "PW", "PR"};
        const QStringList args = program == "kelvaro"
                                     ? QStringList{"update", sim.port()} + all + QStringList{firmwarePath(), binFolder()}
                                     : arguments(sim.port(), all);
        // Started directly instead of through runProgram(), because the test has to read output
        // and send a signal while the program is still running.
        QProcess process;
        process.start(builtProgram(program.toLatin1().constData()), args);
        QVERIFY(process.waitForStarted(10000));
        ProgramRun run;
        // waitForReadyRead returns false after 20 s of silence or when the process ends, so the
        // loop cannot hang; the check after it then fails and shows the output so far.
        while (!run.out.contains(QStringLiteral("FIRMWARE : Write in Progress...\n")) && process.waitForReadyRead(20000)) {
            run.out += QString::fromUtf8(process.readAllStandardOutput());
        }
        QVERIFY2(run.out.contains(QStringLiteral("FIRMWARE : Write in Progress...\n")), qPrintable(run.out));
        QTest::qWait(500);  // some blocks go out
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(30000));
        // Appended, not assigned: the loop has already taken the first part of the output out of
        // the process.
        run.out += QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(sim.stop(), qPrintable(sim.errors()));

        // A process killed by the signal's default action would count as crashed. A normal exit
        // shows that the program caught the signal and ended by itself.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        const QStringList out = lines(run.out);
        QVERIFY2(out.contains(QStringLiteral("FIRMWARE : Stopped")), qPrintable(run.out));
        QVERIFY2(!run.out.contains(QStringLiteral("PROJECT : Write")), qPrintable(run.out));
        const QRegularExpression where(QStringLiteral("FIRMWARE write, after (\\d+) of (\\d+) blocks"));
        const QString said = QStringLiteral("Stopped in %1. %2");
        const QString report = reportOf(run);
        const auto match = where.match(report);
        QVERIFY2(match.hasMatch(), qPrintable(report + run.out));
        // The whole matched text is reused here and in the check of the report's end, so the
        // console and the report must name the same block count.
        QVERIFY2(out.contains(said.arg(match.captured(0), QString::fromUtf8(kelvaro::link::messages::kHoldsIncompleteFirmware))),
                 qPrintable(run.out));
        QVERIFY2(report.endsWith(QStringLiteral("exit code: 130\nstopped in: ") + match.captured(0) + "\n"), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("FIRMWARE: Stopped\n")), qPrintable(report));
        const int done = match.captured(1).toInt();
        // Rounds up to whole blocks: (60000 + 127) / 128 = 469, the last one only partly filled.
        QCOMPARE(match.captured(2).toInt(), (big.size() + 127) / 128);
        QVERIFY2(done > 0 && done < match.captured(2).toInt(), qPrintable(report));

        // The blocks counted are in the device; the one on the wire at the
        // stop may have completed; nothing after it, and no project.
        QCOMPARE(sim.programMemory(kFirmwareAddress, done * 128), big.left(done * 128));
        // Skips the one block whose state is open. With done = 40, bytes 0 to 5119 must match the
        // image, 5120 to 5247 are left unchecked, and the block from 5248 must still be 0xFF.
        QCOMPARE(sim.programMemory(kFirmwareAddress + (done + 1) * 128, 128), QByteArray(128, '\xFF'));
        QCOMPARE(sim.programMemory(kProjectAddress, 128), QByteArray(128, '\xFF'));
        QVERIFY2(sim.errors().contains(QStringLiteral("; 0 violations")), qPrintable(sim.errors()));
        QCOMPARE(readBackFiles(), QStringList());
    }

    void nothingToWriteIsAUsageError() {
        // The file names here need not exist and no simulator runs: with both write options set to
        // NO the program must refuse from its arguments alone, even though both reads are
        // requested.
        const ProgramRun run = runProgram(builtProgram("Ser_48213_Update"),
                                          {"--no-window", "/dev/null", "NO", "FR", "NO", "PR", "f", "b/"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(run.err.trimmed(), QStringLiteral("Error!!! No update must do into device."));
    }
};

// Creates an application object without a window system, so the tests run on a machine with no
// display. The moc file included after it is needed because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(E2eUpdateTest)
#include "e2e_update_test.moc"
