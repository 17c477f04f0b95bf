/*
 * Checks one project folder, prints the problems found as text or as a JSON report, and turns the
 * outcome into an exit code. runCheck parses the arguments, has a cut-off write of the image pair
 * in the bin folder completed, and only then lets checkProject look at the folder. The one
 * ProjectCheck that comes back feeds whichever printer was chosen. The exit code is taken from its
 * counts after printing, so text and JSON runs of the same project end with the same code.
 */
#include <filesystem>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/report_tree.h"
#include "core/project/project_check.h"
#include "core/util/path_text.h"
#include "core/workspace/project_files.h"

namespace kelvaro::cli {

namespace msg = messages;
namespace fs = std::filesystem;
using core::project::Problem;
using core::project::ProjectCheck;
using core::project::Severity;

namespace {

// The summary after the problems, and for a project that builds the size
// of its network image.
void printSummary(const ProjectCheck& check, std::ostream& out) {
    const std::size_t errors = check.count(Severity::Error);
    const std::size_t warnings = check.count(Severity::Warning);
    // Empty without warnings, so it can be appended both to the error line and to the line for no
    // errors. With 2 errors and 3 warnings the line is made of 2, kErrorsFound, kAnd, 3 and
    // kWarnings.
    const std::string warned =
        warnings ? std::string(msg::kAnd) + std::to_string(warnings) + std::string(msg::kWarnings) : std::string();
    if (errors) {
        out << errors << msg::kErrorsFound << warned << '\n';
        return;
    }
    out << (warnings ? msg::kNoErrors : msg::kNoProblems) << warned << '\n';
    // images is optional and is read below, so a check that brought no images has to end here.
    if (!check.images) return;
    out << msg::kImagesFit << check.images->bank.size() << msg::kBytes;
    // The upper limit is printed for the large device alone; for another size the line ends after
    // the byte count.
    if (check.images->deviceSize == core::images::kLargeDevice)
        out << msg::kImagesFitOf << core::images::kLargeDeviceRegion;
    out << '\n';
}

void printCheckText(const ProjectCheck& check, std::ostream& out) {
    for (const Problem& p : check.problems)
        out << (p.severity == Severity::Warning ? std::string(msg::kWarningPrefix) : std::string()) << p.message
            << '\n';
    printSummary(check, out);
}

ReportNode::Value optionalNumber(int value) {
    return value > 0 ? ReportNode::Value(std::int64_t{value}) : ReportNode::Value();
}

ReportNode::Value optionalText(const std::string& text) {
    return text.empty() ? ReportNode::Value() : ReportNode::Value(text);
}

void printCheckJson(const ProjectCheck& check, std::ostream& out) {
    ReportNode root = ReportNode::section("check", "check");
    // list refers to the node inside root. It is filled completely before root gets its next
    // child, so nothing depends on the reference outlasting a later add.
    ReportNode& list = root.add(ReportNode::listOf("problems", "problems"));
    for (const Problem& p : check.problems) {
        ReportNode item = ReportNode::section("problem", "problem");
        item.add("severity", "severity", std::string(p.severity == Severity::Warning ? "warning" : "error"));
        item.add("kind", "kind", std::string(core::errorKindName(p.kind)));
        item.add("file", "file", optionalText(p.where.file));
        item.add("line", "line", optionalNumber(p.where.line));
        item.add("column", "column", optionalNumber(p.where.column));
        item.add("item", "item", optionalText(p.where.item));
        item.add("message", "message", p.message);
        list.add(std::move(item));
    }
    root.add("errors", "errors", static_cast<std::int64_t>(check.count(Severity::Error)));
    root.add("warnings", "warnings", static_cast<std::int64_t>(check.count(Severity::Warning)));
    if (check.images) {
        ReportNode& images = root.add(ReportNode::section("images", "images"));
        images.add("device_size", "device size", std::int64_t{check.images->deviceSize});
        images.add("bank_bin_bytes", "bank.bin", static_cast<std::int64_t>(check.images->bank.size()));
        images.add("bank1_k_bin_bytes", "bank1_K.bin", static_cast<std::int64_t>(check.images->bank1K.size()));
    }
    printJson(out, root);
}

}  // namespace

int runCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> folders;
    bool json = false;
    bool strict = false;
    for (const std::string& a : args) {
        if (a == "--json") {
            json = true;
        } else if (a == "--strict") {
            strict = true;
        } else if (folders.empty() && (a.empty() || a[0] != '-')) {
            // An empty argument counts as the folder too. A second folder fails the
            // folders.empty() test and ends in the usage error below, as an unknown option does.
            folders.push_back(a);
        } else {
            err << "kelvaro check" << msg::kUnexpectedArgument << a << '\n' << msg::kCheckHelp;
            return kExitUsage;
        }
    }
    if (folders.empty()) {
        err << "kelvaro check" << msg::kMissingArgument << "DIR" << '\n' << msg::kCheckHelp;
        return kExitUsage;
    }
    const fs::path dir = core::util::pathFromUtf8(folders.front());
    // With an error code is_directory does not throw; a path that cannot be examined gives false
    // and is reported as not a folder.
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        err << "kelvaro check: " << core::util::utf8FromPath(dir) << msg::kNotAFolder << '\n';
        return kExitFailure;
    }
    // Has to come before checkProject, so that the check does not meet two image files from
    // different builds.
    if (!finishImagePair(dir / fs::path(core::workspace::kBinFolder), "kelvaro check", err)) return kExitFailure;
    const ProjectCheck check = core::project::checkProject(dir);
    if (json)
        printCheckJson(check, out);
    else
        printCheckText(check, out);
    // Errors win over warnings: 1 error and 2 warnings give kExitFailure even with --strict. With
    // 0 errors and 2 warnings the code is kExitWarnings under --strict and kExitOk otherwise.
    if (check.count(Severity::Error)) return kExitFailure;
    return strict && check.count(Severity::Warning) ? kExitWarnings : kExitOk;
}

}  // namespace kelvaro::cli
