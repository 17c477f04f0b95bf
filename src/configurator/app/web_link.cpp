#include "configurator/app/web_link.h"

#include "configurator/app/messages.h"

namespace kelvaro::configurator {

QUrl makerPageUrl() {
    return QUrl(QStringLiteral("http://") + QString::fromUtf8(app::messages::kMakerHost) +
                QString::fromUtf8(app::messages::kMakerPageQuery));
}

QString makerSiteText() {
    return QString::fromUtf8(app::messages::kMakerHost);
}

}  // namespace kelvaro::configurator
