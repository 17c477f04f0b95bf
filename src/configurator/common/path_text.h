#pragma once

#include <QString>

#include <filesystem>

namespace kelvaro::configurator {

// Paths and texts cross between the core (std::filesystem, UTF-8) and the
// widgets (QString) through these helpers only.
inline QString toQString(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

inline std::filesystem::path toPath(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

inline QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A path in the platform's own notation, for command lines and messages.
inline QString nativePath(const std::filesystem::path& path) {
    return toQString(path.lexically_normal().make_preferred());
}

}  // namespace kelvaro::configurator
