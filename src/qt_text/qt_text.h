#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// The one crossing between UTF-8 text (the core's results, message constants)
// and QString, shared by the two Qt programs. Nothing else in them converts
// between the two; a test keeps it so.
namespace kelvaro {

// UTF-8 text as a QString.
inline QString qText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A QString as UTF-8 text.
inline std::string utf8Text(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace kelvaro
