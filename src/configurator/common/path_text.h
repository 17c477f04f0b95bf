#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

#include "qt_text/qt_text.h"

namespace kelvaro::configurator {

using kelvaro::qText;
using kelvaro::utf8Text;

// Paths and texts cross between the core (std::filesystem, UTF-8) and the
// widgets (QString) through these helpers only; texts through qText and
// utf8Text.
inline QString toQString(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

inline std::filesystem::path toPath(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

// A path in the platform's own notation, for command lines and messages.
inline QString nativePath(const std::filesystem::path& path) {
    return toQString(path.lexically_normal().make_preferred());
}

}  // namespace kelvaro::configurator
