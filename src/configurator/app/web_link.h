#pragma once

#include <QString>
#include <QUrl>

namespace kelvaro::configurator {

// The maker's web page and the text its links show.
QUrl makerPageUrl();
QString makerSiteText();

}  // namespace kelvaro::configurator
