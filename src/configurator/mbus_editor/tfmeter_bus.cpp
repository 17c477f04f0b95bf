#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"
#include "configurator/mbus_editor/tree_labels.h"
#include "core/mbus/editor_rules.h"
#include "core/mbus/network_file.h"
#include "core/mbus/value_tables.h"
#include "core/settings/communication_settings.h"
#include "core/workspace/project_files.h"

namespace kelvaro::configurator {

namespace mbus = core::mbus;
namespace txt = mbus_editor;
using mbus_editor::q;
using mbus_editor::s;
using mbus_editor::comboValue;
using mbus_editor::setComboValue;
using mbus_editor::setLimitedText;
using mbus_editor::lineEdit;
using mbus_editor::buddyLabel;
using mbus_editor::tableCombo;
using mbus_editor::kNoLimit;

TFMeter_Bus::TFMeter_Bus(Services& services, QWidget* parent) : QDialog(parent), services_(services) {
    setObjectName(QStringLiteral("FMeter_Bus"));
    setWindowTitle(q(txt::kCaption));
    buildUi();
}

void TFMeter_Bus::buildUi() {
    auto* main = new QVBoxLayout(this);

    auto* titleFrame = new QGroupBox(q(txt::kTitleFrame), this);
    titleFrame->setObjectName(QStringLiteral("GB_Title"));
    auto* titleLayout = new QHBoxLayout(titleFrame);
    E_Title = lineEdit(titleFrame, "E_Title", static_cast<int>(mbus::kTitleMaxLength));
    E_Title->setAccessibleName(q(txt::kTitleFrame).trimmed());
    titleLayout->addWidget(E_Title);
    main->addWidget(titleFrame);

    auto* middle = new QHBoxLayout;
    TW = new QTreeWidget(this);
    TW->setObjectName(QStringLiteral("TW"));
    TW->setColumnCount(1);
    TW->setHeaderHidden(true);
    TW->setSelectionMode(QAbstractItemView::SingleSelection);
    TW->setSelectionBehavior(QAbstractItemView::SelectRows);
    TW->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TW->setMinimumWidth(340);
    // The one column fills the tree, so a chosen row is marked across it,
    // and grows past it (with a scroll bar) for long labels: see fitTreeColumn.
    TW->header()->setStretchLastSection(true);
    TW->setTextElideMode(Qt::ElideNone);
    // The chosen item stays marked while the user works on the tabs.
    QPalette palette = TW->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    TW->setPalette(palette);
    middle->addWidget(TW, 1);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setTabPosition(QTabWidget::West);
    PageControl->addTab(buildBaudPage(), q(txt::kTabBaudRate));
    PageControl->addTab(buildNodePage(), q(txt::kTabNodes));
    PageControl->addTab(buildVariablePage(), q(txt::kTabVariables));
    PageControl->addTab(buildDeletePage(), q(txt::kTabDelete));
    PageControl->setMinimumWidth(440);
    middle->addWidget(PageControl, 0);
    main->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btn_OK = new QPushButton(q(txt::kOk), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setAutoDefault(false);
    btn_CANCEL = new QPushButton(q(txt::kCancel), this);
    btn_CANCEL->setObjectName(QStringLiteral("btn_CANCEL"));
    btn_CANCEL->setAutoDefault(false);
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_CANCEL);
    main->addLayout(buttons);
    connectControls();

    // Keyboard order follows the screen: title, tree, tabs, OK, CANCEL.
    setTabOrder(E_Title, TW);
    setTabOrder(TW, PageControl);

    updateVariableEnabling();
    updateLabelChoice();
    setByPositionLayout(false);
    updateCaptions();
    resize(920, 560);
}

void TFMeter_Bus::connectControls() {
    connect(E_Title, &QLineEdit::textChanged, this, &TFMeter_Bus::E_TitleChange);
    // A click and a move of the current item by keyboard fill the panel alike.
    connect(TW, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { TWClick(item); });
    connect(TW, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { TWClick(item); });
    connect(btn_Add_Baud, &QPushButton::clicked, this, &TFMeter_Bus::btn_Add_BaudClick);
    connect(btn_Add_Node, &QPushButton::clicked, this, &TFMeter_Bus::btn_Add_NodeClick);
    connect(btn_Add_Var, &QPushButton::clicked, this, &TFMeter_Bus::btn_Add_VarClick);
    connect(btn_Delete_Item, &QPushButton::clicked, this, &TFMeter_Bus::btn_Delete_ItemClick);
    connect(btn_OK, &QPushButton::clicked, this, &TFMeter_Bus::btn_OKClick);
    connect(btn_CANCEL, &QPushButton::clicked, this, &QDialog::reject);
    connect(CB_Var_ToD, &QComboBox::currentIndexChanged, this, &TFMeter_Bus::updateVariableEnabling);
    connect(CB_Var_Dim, &QComboBox::currentIndexChanged, this, &TFMeter_Bus::updateVariableEnabling);
    connect(RB_Desc, &QRadioButton::toggled, this, &TFMeter_Bus::updateLabelChoice);
    connect(TW, &QTreeWidget::itemExpanded, this, &TFMeter_Bus::fitTreeColumn);
    connect(TW, &QTreeWidget::itemCollapsed, this, &TFMeter_Bus::fitTreeColumn);
}

int TFMeter_Bus::execFor(const std::filesystem::path& projectDir) {
    openFor(projectDir);
    return exec();
}

void TFMeter_Bus::openFor(const std::filesystem::path& projectDir) {
    projectDir_ = projectDir;
    selection_ = {};
    partlyRead_ = false;
    setResult(QDialog::Rejected);

    smallDevice_ = core::settings::mbusEditorDeviceIsSmall(
        core::workspace::projectFile(projectDir, core::workspace::kPargenXml));
    L_Var_list->setVisible(smallDevice_);
    CB_Var_list->setVisible(smallDevice_);
    if (!smallDevice_) setComboValue(CB_Var_list, mbus::kVarListByType);
    setByPositionLayout(false);

    auto read = mbus::readNetwork(projectDir);
    network_ = std::move(read.network);
    fillTree();
    if (read.error) {
        std::error_code ec;
        partlyRead_ = std::filesystem::exists(core::workspace::projectFile(projectDir, core::workspace::kMBusXml), ec);
        services_.messages.error(this, q(read.error->message));
    }
    selectNothing();
    updateVariableEnabling();
}

// --- Closing --------------------------------------------------------------

bool TFMeter_Bus::writeNetwork() {
    const auto file = core::workspace::projectFile(projectDir_, core::workspace::kMBusXml);
    if (mbus::mustBackUpBeforeWriting(partlyRead_, file)) {
        if (!services_.messages.question(this, q(txt::kAskReplacePartlyRead))) return false;
        if (auto saved = mbus::backUpFile(file); !saved) {
            services_.messages.error(this, q(saved.error().message));
            return false;
        }
    }
    partlyRead_ = false;
    if (auto written = mbus::writeNetwork(network_, projectDir_); !written) {
        services_.messages.error(this, q(written.error().message));
        return false;
    }
    return true;
}

void TFMeter_Bus::btn_OKClick() {
    if (writeNetwork()) accept();
}

}  // namespace kelvaro::configurator
