/*
 * Builds the modal about dialog in its constructor and sends clicks on the maker's link to the web
 * service. The picture is painted at run time, the fixed texts come from the message constants,
 * and the data folder's line arrives ready-made from the caller. A running row counter places
 * everything below the fixed codes, so the optional folder line shifts the link and the button
 * down without further cases. The dialog keeps only a reference to the services, which must
 * outlive it.
 */
#include "configurator/app/tfabout.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "configurator/app/messages.h"
#include "configurator/app/web_link.h"
#include "configurator/common/link_label.h"
#include "configurator/common/path_text.h"
#include "configurator/common/widget_kit.h"

namespace kelvaro::configurator {

namespace msg = app::messages;

namespace {

// The picture: a DIN-rail module with its display, drawn rather than shipped.
QPixmap devicePicture() {
    QPixmap picture(72, 96);
    // A new pixmap's content is undefined, so it's cleared before painting; the corners outside
    // the rounded body stay see-through.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    painter.setBrush(QColor(225, 228, 232));
    painter.drawRoundedRect(QRectF(4, 4, 64, 88), 6, 6);
    painter.setBrush(QColor(40, 90, 150));
    painter.drawRect(QRectF(14, 18, 44, 22));
    painter.setPen(QPen(QColor(160, 230, 160), 2));
    painter.drawLine(QPointF(20, 29), QPointF(52, 29));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 150, 0));
    painter.drawEllipse(QPointF(22, 56), 4, 4);
    painter.setBrush(QColor(230, 140, 0));
    painter.drawEllipse(QPointF(36, 56), 4, 4);
    painter.setBrush(QColor(90, 90, 90));
    // Four blocks 12 apart and 8 wide start at x = 14, 26, 38 and 50; the last ends at 58, level
    // with the display's right edge (14 + 44).
    for (int i = 0; i < 4; ++i) painter.drawRect(QRectF(14 + i * 12, 72, 8, 10));
    return picture;
}

}  // namespace

TFAbout::TFAbout(AppServices& app, QWidget* parent, const QString& dataFolder) : QDialog(parent), app_(app) {
    setObjectName(QStringLiteral("FAbout"));
    setWindowTitle(qText(msg::kAboutCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* image = new LinkLabel(QString(), this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(devicePicture());
    image->setToolTip(makerSiteText());
    // The picture stays out of the Tab order; the text link below leads to the same slot.
    image->setFocusPolicy(Qt::NoFocus);

    QLabel* product = makeLabel(this, "ProductName", msg::kAboutSoftware);
    makeBold(product, 1.3);
    QLabel* description = makeLabel(this, "Comments", msg::kAboutProduct);

    // Only the value label gets an object name, and its text can be selected with the mouse for
    // copying.
    auto pair = [this](const char* name, const char* caption, const char* value) {
        QLabel* left = makeLabel(this, nullptr, caption);
        QLabel* right = makeLabel(this, name, value);
        right->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return std::pair{left, right};
    };
    const auto version = pair("Version", msg::kAboutVersionLabel, msg::kAboutVersion);
    const auto software = pair("SoftwareCode", msg::kAboutSoftwareCodeLabel, msg::kAboutSoftwareCode);
    const auto document = pair("DocumentCode", msg::kAboutDocumentCodeLabel, msg::kAboutDocumentCode);

    auto* link = new LinkLabel(makerSiteText(), this);
    link->setObjectName(QStringLiteral("Label1"));

    QPushButton* ok = makeButton(this, "OKButton", msg::kOk);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(image, &LinkLabel::activated, this, &TFAbout::Label1Click);
    connect(link, &LinkLabel::activated, this, &TFAbout::Label1Click);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(14);
    // Spans rows 0 to 5: name, description, the three code lines and the row after them, which
    // holds the data folder or, without one, the link.
    grid->addWidget(image, 0, 0, 6, 1, Qt::AlignTop);
    grid->addWidget(product, 0, 1, 1, 2);
    grid->addWidget(description, 1, 1, 1, 2);
    int row = 2;
    for (const auto& [left, right] : {version, software, document}) {
        grid->addWidget(left, row, 1);
        grid->addWidget(right, row, 2);
        ++row;
    }
    if (!dataFolder.isEmpty()) {
        const auto folder = pair("DataFolder", msg::kAboutDataFolderLabel, "");
        // pair() takes a C string, so the value starts out empty and the QString is set
        // afterwards.
        folder.second->setText(dataFolder);
        grid->addWidget(folder.first, row, 1);
        grid->addWidget(folder.second, row, 2);
        ++row;
    }
    grid->addWidget(link, row, 1, 1, 2);
    // An empty row serves as the gap: with a data folder the link is in row 6, the gap in row 7
    // and the button in row 8.
    grid->setRowMinimumHeight(row + 1, 8);
    grid->addWidget(ok, row + 2, 2, Qt::AlignRight);
    // The dialog keeps to the layout's size hint, so a long folder path widens it and the user
    // can't resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void TFAbout::Label1Click() {
    app_.web.open(makerPageUrl());
}

}  // namespace kelvaro::configurator
