#include "core/workspace/workspace.h"

#include <cctype>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "core/util/int_parse.h"
#include "core/util/path_text.h"
#include "core/util/text_format.h"
#include "core/util/win_text.h"
#include "core/workspace/ini_file.h"
#include "core/workspace/messages.h"
#include "core/workspace/project_files.h"

namespace kelvaro::core::workspace {

namespace fs = std::filesystem;

namespace {

fs::path fromUtf8(std::string_view text) { return util::pathFromUtf8(text); }

std::string toUtf8(const fs::path& path) { return util::utf8FromPath(path); }

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// The path without trailing separators (a root stays a root).
fs::path withoutTrailingSeparator(fs::path path) {
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

// The system's words for a failure.
std::string reasonOf(const std::error_code& ec) {
#ifdef _WIN32
    if (ec.category() == std::system_category()) return util::systemErrorText(static_cast<unsigned long>(ec.value()));
#endif
    return ec.message();
}

// Windows reserves device names ("CON", "COM1", also with an extension) and
// refuses a few characters and a trailing dot or blank: such a project,
// made on Linux, could not be opened there. Returns the name's device part.
std::optional<std::string_view> windowsDeviceName(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    std::string upper(stem);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return stem;
    if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
        upper[3] <= '9')
        return stem;
    return std::nullopt;
}

// Why a typed project name cannot name exactly one folder right below
// PROJECTS; nothing when it can. Separators, "..", "." and control
// characters (a NUL or a line break among them, which no Windows file name
// may hold either) could reach outside it or into the settings file.
std::optional<std::string> nameProblem(std::string_view name) {
    using namespace std::string_literals;
    if (name == ".") return "'.' is the PROJECTS folder itself"s;
    if (name.find("..") != std::string_view::npos) return "contains '..'"s;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) return "contains a control character"s;
        if (c == '/' || c == '\\' || std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
            return "contains '"s + c + "'";
    }
    if (const auto device = windowsDeviceName(name)) return std::string(*device) + " is a device name on Windows";
    if (name.ends_with('.')) return "ends with '.', which Windows drops"s;
    if (name.ends_with(' ')) return "ends with a blank, which Windows drops"s;
    // On Windows a drive prefix ("C:x") would replace PROJECTS when joined.
    if (fromUtf8(name).has_root_path()) return "names a folder outside PROJECTS"s;
    return std::nullopt;
}

// The folder a stored project name ("\Plant1", "\Site\Plant1", "Plant1", on
// any platform) names below projects, the way the file system reads
// projects + name: empty parts and "." stay where they are, so a bare "\"
// names PROJECTS itself. Nothing when a part steps outside PROJECTS.
std::optional<fs::path> folderOfStoredName(const fs::path& projects, std::string_view name) {
    fs::path folder = projects;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = name.size();
        const auto part = name.substr(start, end - start);
        if (part == ".." || fromUtf8(part).has_root_path()) return std::nullopt;
        if (!part.empty() && part != ".") folder /= fromUtf8(part);
        start = end + 1;
    }
    return folder;
}

// Whether two path parts name the same entry: Windows file names compare
// without regard to letter case (a folder browser may report "projects" for
// PROJECTS).
bool samePart(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
#else
    return a == b;
#endif
}

// The path of folder below root, nothing when folder is not root or below it.
std::optional<fs::path> relativeBelow(const fs::path& root, const fs::path& folder) {
    const auto r = withoutTrailingSeparator(root.lexically_normal());
    const auto f = withoutTrailingSeparator(folder.lexically_normal());
    auto ri = r.begin();
    auto fi = f.begin();
    for (; ri != r.end(); ++ri, ++fi)
        if (fi == f.end() || !samePart(*ri, *fi)) return std::nullopt;
    fs::path rest;
    for (; fi != f.end(); ++fi) rest /= *fi;
    return rest;
}

// The stored form of a folder below PROJECTS: "\" before every part.
std::string storedName(const fs::path& relative) {
    std::string name;
    for (const auto& part : relative) {
        if (part.empty()) continue;
        name += '\\';
        name += toUtf8(part);
    }
    return name;
}

}  // namespace

Workspace::Workspace(fs::path folder) : Workspace(DataFolder{folder, DataFolderKind::ProgramFolder}, folder) {}

Workspace::Workspace(DataFolder data, fs::path programFolder)
    : data_{withoutTrailingSeparator(std::move(data.path)), data.kind},
      executableFolder_(withoutTrailingSeparator(std::move(programFolder))),
      masterFolder_(data_.path / kMasterFolderName),
      projectsFolder_(data_.path / kProjectsFolderName),
      settingsFile_(data_.path / kSettingsFileName),
      projectFolder_(projectsFolder_),
      title_(bareTitle()) {
    recomputeFilePaths();
}

std::string Workspace::bareTitle() { return messages::kTitleText; }

std::string Workspace::titleFor(std::string_view projectName) {
    return std::string(messages::kTitleText) + std::string(projectName);
}

fs::path Workspace::firmwareFile(std::string_view fileName) const {
    return findFirmwareFile(data_, executableFolder_, fileName);
}

std::string Workspace::startUp() {
    std::error_code ec;
    if (data_.kind != DataFolderKind::ProgramFolder && !isDirectory(data_.path))
        fs::create_directories(data_.path, ec);
    if (!isDirectory(masterFolder_)) fs::create_directory(masterFolder_, ec);
    if (!isDirectory(projectsFolder_)) fs::create_directory(projectsFolder_, ec);

    const IniFile ini(settingsFile_);
    projectName_ = ini.readString(kLastProjSection, kProjectNameKey);
    lastDeviceAddress_ = ini.readString(kSettingsSection, kIpAddressKey);
    lastSerialPort_ = ini.readString(kSettingsSection, kSerialPortKey);
    lastFileFolder_ = ini.readString(kSettingsSection, kFileFolderKey);
    if (!projectName_.empty() && projectName_.front() != '\\') projectName_.insert(0, 1, '\\');

    const auto folder = folderOfStoredName(projectsFolder_, projectName_);
    if (folder && isDirectory(*folder)) {
        projectFolder_ = *folder;
        title_ = titleFor(projectName_);
    } else {
        // The name stays as read, so it is written back unchanged at exit.
        projectFolder_ = projectsFolder_;
        title_ = bareTitle();
    }
    recomputeFilePaths();
    return title_;
}

CreateResult Workspace::createProject(std::string_view name) {
    CreateResult result;
    const fs::path& destination = projectsFolder_;
    if (destination.empty()) result.messages.emplace_back(messages::kDestinationNotValid);
    if (name.empty()) {
        result.messages.emplace_back(messages::kNameNotValid);
    } else if (const auto problem = nameProblem(name)) {
        result.messages.push_back(std::string(messages::kNameNotValid) + ": " + *problem);
    }
    if (!result.messages.empty()) return result;

    const fs::path folder = destination / fromUtf8(name);
    if (isDirectory(folder)) {
        result.messages.emplace_back(messages::kNameExists);
        return result;
    }
    std::error_code ec;
    if (!fs::create_directory(folder, ec) || ec) {
        // Refused by the file system: the dialog shows no message.
        result.systemReason = ec ? reasonOf(ec) : std::string();
        return result;
    }
    // A project without its bin folder (a full disk, no inodes left) would
    // only fail later, at Update Device: take the folder back and say why.
    fs::create_directory(folder / kBinFolder, ec);
    if (ec) {
        result.messages.push_back(util::formatText(messages::kUnableToCreate,
                                                   {toUtf8(folder / kBinFolder), reasonOf(ec)}));
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return result;
    }

    projectName_ = std::string(name);
    projectFolder_ = folder;
    title_ = titleFor(projectName_);
    recomputeFilePaths();
    result.created = true;
    return result;
}

fs::path Workspace::beginOpenProject() {
    if (!isDirectory(projectFolder_)) projectFolder_.clear();
    return projectFolder_.empty() ? projectsFolder_ : projectFolder_;
}

std::string Workspace::finishOpenProject(const std::optional<fs::path>& chosen) {
    if (chosen && !chosen->empty()) {
        // The browser is rooted at PROJECTS; a folder it reports through
        // another spelling of the same place (a link resolved) is still taken.
        auto relative = relativeBelow(projectsFolder_, *chosen);
        if (!relative) {
            std::error_code ec1, ec2;
            const auto root = fs::weakly_canonical(projectsFolder_, ec1);
            const auto folder = fs::weakly_canonical(*chosen, ec2);
            if (!ec1 && !ec2) relative = relativeBelow(root, folder);
        }
        if (relative) projectFolder_ = relative->empty() ? projectsFolder_ : projectsFolder_ / *relative;
    }
    // The name is the project folder's path after PROJECTS.
    projectName_.clear();
    if (!projectFolder_.empty())
        if (auto relative = relativeBelow(projectsFolder_, projectFolder_)) projectName_ = storedName(*relative);
    title_ = titleFor(projectName_);
    recomputeFilePaths();
    return title_;
}

Result<void> Workspace::saveSettings() const {
    IniFile ini(settingsFile_);
    if (auto r = ini.writeString(kLastProjSection, kProjectNameKey, projectName_); !r) return r;
    if (auto r = ini.writeString(kSettingsSection, kIpAddressKey, lastDeviceAddress_); !r) return r;
    if (!lastSerialPort_.empty())
        if (auto r = ini.writeString(kSettingsSection, kSerialPortKey, lastSerialPort_); !r) return r;
    if (!lastFileFolder_.empty())
        if (auto r = ini.writeString(kSettingsSection, kFileFolderKey, lastFileFolder_); !r) return r;
    for (const auto& [window, size] : windowSizes_) {
        const std::string text = std::to_string(size.first) + "x" + std::to_string(size.second);
        if (auto r = ini.writeString(kWindowsSection, window, text); !r) return r;
    }
    return {};
}

std::optional<std::pair<int, int>> Workspace::windowSize(const std::string& window) const {
    for (const auto& [name, size] : windowSizes_)
        if (name == window) return size;
    const std::string text = IniFile(settingsFile_).readString(kWindowsSection, window);
    const auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    const auto width = util::parseInt(text.substr(0, x));
    const auto height = util::parseInt(text.substr(x + 1));
    if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
    return std::pair{*width, *height};
}

void Workspace::setWindowSize(const std::string& window, int width, int height) {
    for (auto& [name, size] : windowSizes_)
        if (name == window) {
            size = {width, height};
            return;
        }
    windowSizes_.emplace_back(window, std::pair{width, height});
}

fs::path Workspace::binFolder() const {
    return projectFolder_.empty() ? fs::path() : projectFolder_ / kBinFolder;
}

void Workspace::recomputeFilePaths() {
    // Without a project folder there are no project files: never fall back
    // to a path relative to the working folder or the root.
    auto file = [this](std::string_view name) {
        return projectFolder_.empty() ? fs::path() : projectFile(projectFolder_, name);
    };
    pargenXml_ = file(kPargenXml);
    mbusXml_ = file(kMBusXml);
    sdoXml_ = file(kSdoXml);
    emcyDefXml_ = file(kEmcyDefXml);
    emcyWordXml_ = file(kEmcyWordXml);
    rpdoDefXml_ = file(kRpdoDefXml);
    sdoPdoXml_ = file(kSdoPdoXml);
    pdoXml_ = file(kPdoXml);
}

}  // namespace kelvaro::core::workspace
