/*
 * Modal form that asks for a project name and hands it to the workspace, which alone decides
 * whether the name is acceptable. The constructor builds a fixed-size layout, each new showing
 * starts with an empty field, and the dialog is accepted only after a project was created.
 */
#include "configurator/app/tfsaveproj.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "configurator/app/messages.h"
#include "configurator/common/path_text.h"
#include "configurator/common/widget_kit.h"
#include "core/workspace/workspace.h"

namespace kelvaro::configurator {

namespace msg = app::messages;

TFsaveproj::TFsaveproj(Services& services, core::workspace::Workspace& workspace, QWidget* parent)
    : QDialog(parent), services_(services), workspace_(workspace) {
    setObjectName(QStringLiteral("Fsaveproj"));
    setWindowTitle(qText(msg::kNewProject));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    QLabel* label = makeLabel(this, "Label1", msg::kProjectName);
    name_ = makeLineEdit(this, "E_Name");
    name_->setMinimumWidth(260);
    label->setBuddy(name_);

    QPushButton* ok = makeButton(this, "BitBtn1", msg::kOk);
    ok->setDefault(true);
    QPushButton* cancel = makeButton(this, "BitBtn2", msg::kCancel);
    // Without auto-default, Enter still triggers OK while Cancel has the focus.
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TFsaveproj::BitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(name_);
    layout->addSpacing(8);
    layout->addLayout(rightAlignedRow({ok, cancel}));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TFsaveproj::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, for example on restoring a minimized
    // window; the name typed so far is kept then.
    if (!event->spontaneous()) {
        name_->clear();
        name_->setFocus();
    }
    QDialog::showEvent(event);
}

void TFsaveproj::BitBtn1Click() {
    const auto result = workspace_.createProject(utf8Text(name_->text()));
    // Messages are shown whatever the outcome, so a successful creation can report something too;
    // only the created flag closes the dialog.
    for (const std::string& message : result.messages) services_.messages.information(this, qText(message));
    if (result.created) accept();
}

}  // namespace kelvaro::configurator
