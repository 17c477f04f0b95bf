#pragma once

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvaro::configurator {

// Paths and texts cross between the core (std::filesystem, UTF-8) and the
// widgets (QString) through these helpers only.
inline QString toQString(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

inline std::filesystem::path toPath(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

// UTF-8 text (core results, message constants) as a QString.
inline QString qText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A QString as UTF-8 text for the core.
inline std::string utf8Text(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A path in the platform's own notation, for command lines and messages.
inline QString nativePath(const std::filesystem::path& path) {
    return toQString(path.lexically_normal().make_preferred());
}

}  // namespace kelvaro::configurator
