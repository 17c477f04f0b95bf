/*
 * Builds the page address and its visible text from the same host constant, so a link shows the
 * host it opens.
 */
#include "configurator/app/web_link.h"

#include "configurator/app/messages.h"
#include "configurator/common/path_text.h"

namespace kelvaro::configurator {

QUrl makerPageUrl() {
    return QUrl(QStringLiteral("http://") + qText(app::messages::kMakerHost) +
                qText(app::messages::kMakerPageQuery));
}

QString makerSiteText() {
    return qText(app::messages::kMakerHost);
}

}  // namespace kelvaro::configurator
