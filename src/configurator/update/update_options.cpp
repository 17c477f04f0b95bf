#include "configurator/update/update_options.h"

#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/update/messages.h"

namespace kelvaro::configurator {

namespace msg = update::messages;

UpdateOptionsPage::UpdateOptionsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel1"));

    auto* title = new QLabel(QString::fromUtf8(msg::kOptionsTitle), this);
    title->setObjectName(QStringLiteral("Label7"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);

    auto makeOption = [this](const char* name, const char* caption) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), this);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(true);
        return box;
    };
    firm_ = makeOption("CB_Firm", msg::kFirmware);
    readFirm_ = makeOption("CB_RFirm", msg::kReadFirmware);
    proj_ = makeOption("CB_Proj", msg::kProject);
    readProj_ = makeOption("CB_RProj", msg::kReadProject);

    execute_ = new QPushButton(QString::fromUtf8(msg::kExecute), this);
    execute_->setObjectName(QStringLiteral("LbButton4"));
    execute_->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(8);
    for (QCheckBox* box : {firm_, readFirm_, proj_, readProj_}) layout->addWidget(box);
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(execute_);
    layout->addLayout(row);
}

QStringList UpdateOptionsPage::tokens() const {
    const QString no = QStringLiteral("NO");
    return {firm_->isChecked() ? QStringLiteral("FW") : no, readFirm_->isChecked() ? QStringLiteral("FR") : no,
            proj_->isChecked() ? QStringLiteral("PW") : no, readProj_->isChecked() ? QStringLiteral("PR") : no};
}

QString updaterProgram(const QString& programFolder, const QString& baseName) {
#ifdef _WIN32
    const QString suffix = QStringLiteral(".exe");
#else
    const QString suffix;
#endif
    return QDir::toNativeSeparators(QDir(programFolder).filePath(baseName + suffix));
}

}  // namespace kelvaro::configurator
