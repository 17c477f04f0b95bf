#include "configurator/app/tfsaveproj.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "configurator/app/messages.h"
#include "configurator/common/path_text.h"
#include "core/workspace/workspace.h"

namespace kelvaro::configurator {

namespace msg = app::messages;

TFsaveproj::TFsaveproj(Services& services, core::workspace::Workspace& workspace, QWidget* parent)
    : QDialog(parent), services_(services), workspace_(workspace) {
    setObjectName(QStringLiteral("Fsaveproj"));
    setWindowTitle(QString::fromUtf8(msg::kNewProject));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* label = new QLabel(QString::fromUtf8(msg::kProjectName), this);
    label->setObjectName(QStringLiteral("Label1"));
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("E_Name"));
    name_->setMinimumWidth(260);
    label->setBuddy(name_);

    auto* ok = new QPushButton(QString::fromUtf8(msg::kOk), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8(msg::kCancel), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TFsaveproj::BitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(name_);
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFsaveproj::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        name_->clear();
        name_->setFocus();
    }
    QDialog::showEvent(event);
}

void TFsaveproj::BitBtn1Click() {
    const auto result = workspace_.createProject(name_->text().toStdString());
    for (const std::string& message : result.messages) services_.messages.information(this, fromUtf8(message));
    if (result.created) accept();
}

}  // namespace kelvaro::configurator
