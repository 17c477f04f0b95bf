/*
 * Detects that a project file changed on disk between reading and writing, and lets the user
 * settle it. remember() stores the path and fingerprint that beforeWriting() compares with the
 * disk; the returned step tells the window how to go on, and writing the project file is left to
 * the window.
 */
#include "configurator/common/saved_file_guard.h"

#include "configurator/common/path_text.h"

namespace kelvaro::configurator {

namespace txt = saved_file_texts;

void SavedFileGuard::remember(const std::filesystem::path& file) {
    file_ = file;
    // Taken before the window reads, so a save landing between the two shows up as a change
    // instead of going unnoticed.
    read_ = core::util::FileFingerprint::of(file);
}

SavedFileGuard::Step SavedFileGuard::beforeWriting(
    QWidget* window, const std::function<core::Result<void>(const std::filesystem::path&)>& writeCopy,
    const std::function<void()>& reload) {
    if (file_.empty() || !core::util::changedSince(read_, file_)) return Step::Write;

    const QString text = toQString(file_.filename()) + qText(txt::kChangedSinceOpened);
    const int choice =
        services_.messages.choose(window, text, {qText(txt::kReload), qText(txt::kSaveCopyAs), qText(txt::kOverwrite)});
    // The cases are positions in the button list above, so both must be changed together. A box
    // closed without a choice gives -1 and ends in default, with nothing written.
    switch (choice) {
        case 0:
            reload();
            return Step::Reloaded;
        case 1: {
            const QString copy = services_.files.saveFile(window, qText(txt::kSaveCopyCaption),
                                                          toQString(file_.parent_path()), qText(txt::kXmlFilter));
            if (copy.isEmpty()) return Step::Stay;
            if (auto written = writeCopy(toPath(copy)); !written) {
                services_.messages.error(window, qText(written.error().message));
                return Step::Stay;
            }
            return Step::CopySaved;
        }
        case 2: return Step::Write;
        default: return Step::Stay;
    }
}

}  // namespace kelvaro::configurator
