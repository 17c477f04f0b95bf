#pragma once

#include <filesystem>
#include <functional>

#include "configurator/common/services.h"
#include "core/util/error.h"
#include "core/util/file_fingerprint.h"

namespace kelvaro::configurator {

namespace saved_file_texts {
// The file's name goes in front: "M_Bus.xml was changed by another program
// since you opened it".
inline constexpr const char* kChangedSinceOpened = " was changed by another program since you opened it";
// The buttons, in their order.
inline constexpr const char* kReload = "Reload";
inline constexpr const char* kSaveCopyAs = "Save a copy as…";
inline constexpr const char* kOverwrite = "Overwrite";
inline constexpr const char* kSaveCopyCaption = "Save a copy as";
inline constexpr const char* kXmlFilter = "XML files (*.xml);;All files (*)";
}  // namespace saved_file_texts

// Keeps a window from silently overwriting a project file that another
// program (a second configurator, an editor) saved while the window was
// open. The window calls remember() just before it reads the file, and
// beforeWriting() when it is about to write it: when the file changed on
// disk since, the user chooses to reload it, to save the window's work as a
// copy elsewhere, or to overwrite it.
class SavedFileGuard {
public:
    // What the window does next.
    enum class Step {
        Write,      // write the file: unchanged, or the user chose Overwrite
        Reloaded,   // the window shows the file as it is now; it stays open
        CopySaved,  // the work is in the copy, the file untouched: close
        Stay,       // nothing was written (cancelled, or the copy failed)
    };

    explicit SavedFileGuard(Services& services) : services_(services) {}

    // Takes the fingerprint of `file` as the window is about to read it.
    void remember(const std::filesystem::path& file);

    // writeCopy writes the window's content to the file it is given; reload
    // reads the project file again into the window (and calls remember()).
    Step beforeWriting(QWidget* window,
                       const std::function<core::Result<void>(const std::filesystem::path&)>& writeCopy,
                       const std::function<void()>& reload);

    const std::filesystem::path& file() const { return file_; }

private:
    Services& services_;
    std::filesystem::path file_;
    core::util::FileFingerprint read_;
};

}  // namespace kelvaro::configurator
