#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "configurator/mbus_editor/messages.h"
#include "configurator/mbus_editor/tree_labels.h"
#include "core/mbus/checks.h"
#include "core/mbus/network_file.h"
#include "core/mbus/value_tables.h"
#include "core/settings/communication_settings.h"
#include "core/util/atomic_file.h"
#include "core/util/int_parse.h"
#include "core/workspace/project_files.h"

namespace kelvaro::configurator {

namespace mbus = core::mbus;
namespace txt = mbus_editor;
using core::util::parseInt;
using core::util::parseUInt32;

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QString q(const char* text) { return QString::fromUtf8(text); }
std::string s(const QString& text) { return text.toStdString(); }

// A drop-down list over one of the value tables; the user cannot type.
template <std::size_t N>
QComboBox* tableCombo(QWidget* parent, const char* name, const std::array<std::string_view, N>& table) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    for (const auto text : table) box->addItem(q(text));
    box->setCurrentIndex(0);
    return box;
}

// A field without a limit of its own takes any length: a long text read
// from the file must survive a modify unchanged.
constexpr int kNoLimit = std::numeric_limits<int>::max();

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength = 0) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (maxLength > 0) edit->setMaxLength(maxLength);
    return edit;
}

// Puts a stored text into a field whose limit is for typing. A longer text
// (a file may hold one) is shown whole, so a modify keeps it unchanged; the
// field's own limit comes back with the next shorter text.
void setLimitedText(QLineEdit* edit, const QString& text, std::size_t limit) {
    edit->setMaxLength(std::max(static_cast<int>(limit), static_cast<int>(text.size())));
    edit->setText(text);
}

QLabel* buddyLabel(QWidget* parent, const char* text, QWidget* buddy) {
    auto* label = new QLabel(q(text), parent);
    label->setBuddy(buddy);
    return label;
}

// Files may hold an index outside a list (the reader keeps it as it is).
// Such a value shows as an empty box and is remembered on the box, so that
// modifying the element without touching that list keeps the value.
constexpr const char* kHeldValue = "heldValue";

void setComboValue(QComboBox* box, std::int32_t value) {
    box->setProperty(kHeldValue, value);
    box->setCurrentIndex(value >= 0 && value < box->count() ? value : -1);
}

std::int32_t comboValue(const QComboBox* box) {
    const int index = box->currentIndex();
    return index >= 0 ? index : box->property(kHeldValue).toInt();
}

}  // namespace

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

    // Keyboard order follows the screen: title, tree, tabs, OK, CANCEL.
    setTabOrder(E_Title, TW);
    setTabOrder(TW, PageControl);

    updateVariableEnabling();
    updateLabelChoice();
    setByPositionLayout(false);
    updateCaptions();
    resize(920, 560);
}

QWidget* TFMeter_Bus::buildBaudPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_BaudRate"));
    auto* form = new QFormLayout(page);
    CB_New_Group_Baud = tableCombo(page, "CB_New_Group_Baud", mbus::kBaudRateTexts);
    CB_New_Group_Par = tableCombo(page, "CB_New_Group_Par", mbus::kParityTexts);
    form->addRow(buddyLabel(page, txt::kLabelBaudrate, CB_New_Group_Baud), CB_New_Group_Baud);
    form->addRow(buddyLabel(page, txt::kLabelParity, CB_New_Group_Par), CB_New_Group_Par);
    btn_Add_Baud = new QPushButton(q(txt::kAddGroup), page);
    btn_Add_Baud->setObjectName(QStringLiteral("btn_Add_Baud"));
    btn_Add_Baud->setAutoDefault(false);
    form->addRow(btn_Add_Baud);
    return page;
}

QWidget* TFMeter_Bus::buildNodePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Nodes"));
    auto* grid = new QGridLayout(page);
    int row = 0;

    RB_Node_ID = new QRadioButton(q(txt::kLabelNodeId), page);
    RB_Node_ID->setObjectName(QStringLiteral("RB_Node_ID"));
    E_New_Node_ID = lineEdit(page, "E_New_Node_ID");
    E_New_Node_ID->setAccessibleName(q(txt::kLabelNodeId));
    RB_Node_SecID = new QRadioButton(q(txt::kLabelSecondary), page);
    RB_Node_SecID->setObjectName(QStringLiteral("RB_Node_SecID"));
    E_New_Node_Sec_ID = lineEdit(page, "E_New_Node_Sec_ID");
    E_New_Node_Sec_ID->setAccessibleName(q(txt::kLabelSecondary));
    auto* addressKind = new QButtonGroup(page);
    addressKind->addButton(RB_Node_ID);
    addressKind->addButton(RB_Node_SecID);
    RB_Node_ID->setChecked(true);
    E_New_Node_ID->setText(QStringLiteral("1"));
    E_New_Node_Sec_ID->setText(QStringLiteral("1"));
    grid->addWidget(RB_Node_ID, row, 0);
    grid->addWidget(E_New_Node_ID, row++, 1);
    grid->addWidget(RB_Node_SecID, row, 0);
    grid->addWidget(E_New_Node_Sec_ID, row++, 1);

    RB_Desc = new QRadioButton(q(txt::kLabelDescription), page);
    RB_Desc->setObjectName(QStringLiteral("RB_Desc"));
    E_New_Node_Desc = lineEdit(page, "E_New_Node_Desc", static_cast<int>(mbus::kDescrizioneMaxLength));
    E_New_Node_Desc->setAccessibleName(q(txt::kLabelDescription));
    RB_Data = new QRadioButton(q(txt::kLabelData), page);
    RB_Data->setObjectName(QStringLiteral("RB_Data"));
    auto* labelKind = new QButtonGroup(page);
    labelKind->addButton(RB_Desc);
    labelKind->addButton(RB_Data);
    RB_Desc->setChecked(true);
    grid->addWidget(RB_Desc, row, 0);
    grid->addWidget(E_New_Node_Desc, row++, 1);
    grid->addWidget(RB_Data, row++, 0);

    E_User = lineEdit(page, "E_User", static_cast<int>(mbus::kF1UserMaxLength));
    E_Scale = lineEdit(page, "E_Scale", static_cast<int>(mbus::kF2ScaleMaxLength));
    E_Floor = lineEdit(page, "E_Floor", static_cast<int>(mbus::kF3FloorMaxLength));
    E_Flat = lineEdit(page, "E_Flat", static_cast<int>(mbus::kF4FlatMaxLength));
    const std::array<std::pair<const char*, QLineEdit*>, 4> dataFields = {
        {{txt::kLabelUser, E_User}, {txt::kLabelScale, E_Scale}, {txt::kLabelFloor, E_Floor}, {txt::kLabelFlat, E_Flat}}};
    for (const auto& [text, edit] : dataFields) {
        auto* label = buddyLabel(page, text, edit);
        label->setIndent(24);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1);
    }

    CB_SND_NKE = new QCheckBox(q(txt::kLabelSndNke), page);
    CB_SND_NKE->setObjectName(QStringLiteral("CB_SND_NKE"));
    CB_Reset_App = new QCheckBox(q(txt::kLabelResetApp), page);
    CB_Reset_App->setObjectName(QStringLiteral("CB_Reset_App"));
    grid->addWidget(CB_SND_NKE, row++, 0, 1, 2);
    grid->addWidget(CB_Reset_App, row++, 0, 1, 2);

    CB_Var_list = tableCombo(page, "CB_Var_list", mbus::kVarListTypeTexts);
    L_Var_list = buddyLabel(page, txt::kLabelVarList, CB_Var_list);
    L_Var_list->setObjectName(QStringLiteral("L_Var_list"));
    grid->addWidget(L_Var_list, row, 0);
    grid->addWidget(CB_Var_list, row++, 1);

    btn_Add_Node = new QPushButton(q(txt::kAddNode), page);
    btn_Add_Node->setObjectName(QStringLiteral("btn_Add_Node"));
    btn_Add_Node->setAutoDefault(false);
    grid->addWidget(btn_Add_Node, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* TFMeter_Bus::buildVariablePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Variables"));
    varForm_ = new QFormLayout(page);
    // The rows stand in the by-type order; the by-position layout hides rows,
    // which brings "Dim (bit)", "Length" and "Position" up under "Description".
    CB_Var_En = new QCheckBox(q(txt::kLabelVarEnable), page);
    CB_Var_En->setObjectName(QStringLiteral("CB_Var_En"));
    CB_Var_En->setChecked(true);
    varForm_->addRow(CB_Var_En);

    E_New_Var_Desc = lineEdit(page, "E_New_Var_Desc", kNoLimit);
    varForm_->addRow(buddyLabel(page, txt::kLabelDescription, E_New_Var_Desc), E_New_Var_Desc);
    CB_Var_ToD = tableCombo(page, "CB_Var_ToD", mbus::kTypeOfDataTexts);
    varForm_->addRow(buddyLabel(page, txt::kLabelTypeOfData, CB_Var_ToD), CB_Var_ToD);
    E_VIF_ASCII = lineEdit(page, "E_VIF_ASCII", kNoLimit);
    varForm_->addRow(buddyLabel(page, txt::kLabelVifAscii, E_VIF_ASCII), E_VIF_ASCII);
    CB_Var_FF = tableCombo(page, "CB_Var_FF", mbus::kFunctionFieldTexts);
    varForm_->addRow(buddyLabel(page, txt::kLabelFunctionField, CB_Var_FF), CB_Var_FF);
    CB_Var_Dim = tableCombo(page, "CB_Var_Dim", mbus::kDataSizeTexts);
    varForm_->addRow(buddyLabel(page, txt::kLabelDim, CB_Var_Dim), CB_Var_Dim);
    E_Length = lineEdit(page, "E_Length");
    varForm_->addRow(buddyLabel(page, txt::kLabelLength, E_Length), E_Length);
    CB_Var_Unit = tableCombo(page, "CB_Var_Unit", mbus::kUnitTexts);
    varForm_->addRow(buddyLabel(page, txt::kLabelUnit, CB_Var_Unit), CB_Var_Unit);
    E_Sto_Num = lineEdit(page, "E_Sto_Num");
    varForm_->addRow(buddyLabel(page, txt::kLabelStorage, E_Sto_Num), E_Sto_Num);
    E_Tariff = lineEdit(page, "E_Tariff");
    varForm_->addRow(buddyLabel(page, txt::kLabelTariff, E_Tariff), E_Tariff);

    // The VIFE texts are long: the box keeps the panel's width and its list
    // opens wide enough for the longest text, seven rows at a time.
    CB_VIFE = tableCombo(page, "CB_VIFE", mbus::kVifeTexts);
    CB_VIFE->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    CB_VIFE->setMaxVisibleItems(7);
    CB_VIFE->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CB_VIFE->setMinimumContentsLength(24);
    int widest = 0;
    const QFontMetrics metrics(CB_VIFE->view()->font());
    for (int i = 0; i < CB_VIFE->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(CB_VIFE->itemText(i)));
    CB_VIFE->view()->setMinimumWidth(widest + 40);
    varForm_->addRow(buddyLabel(page, txt::kLabelVife, CB_VIFE), CB_VIFE);

    E_Position = lineEdit(page, "E_Position");
    varForm_->addRow(buddyLabel(page, txt::kLabelPosition, E_Position), E_Position);

    btn_Add_Var = new QPushButton(q(txt::kAddVariable), page);
    btn_Add_Var->setObjectName(QStringLiteral("btn_Add_Var"));
    btn_Add_Var->setAutoDefault(false);
    varForm_->addRow(btn_Add_Var);
    return page;
}

QWidget* TFMeter_Bus::buildDeletePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Delete"));
    auto* layout = new QVBoxLayout(page);
    btn_Delete_Item = new QPushButton(q(txt::kDeleteItem), page);
    btn_Delete_Item->setObjectName(QStringLiteral("btn_Delete_Item"));
    btn_Delete_Item->setAutoDefault(false);
    layout->addWidget(btn_Delete_Item);
    layout->addStretch(1);
    return page;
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

// --- The tree -------------------------------------------------------------

QTreeWidgetItem* TFMeter_Bus::rootItem() const { return TW->topLevelItem(0); }

void TFMeter_Bus::fillTree() {
    const QSignalBlocker blocker(TW);
    TW->clear();
    auto* root = new QTreeWidgetItem(TW, QStringList(q(txt::kRootLabel)));
    for (const auto& group : network_.groups) {
        auto* groupItem = new QTreeWidgetItem(root, QStringList(q(txt::groupLabel(group->Baudrate, group->Parity))));
        for (const auto& node : group->nodes) {
            auto* nodeItem = new QTreeWidgetItem(groupItem, QStringList(q(txt::nodeLabel(*node))));
            for (const auto& variable : node->variables)
                new QTreeWidgetItem(nodeItem, QStringList(q(txt::variableLabel(variable->Desc))));
        }
    }
    root->setExpanded(true);
    fitTreeColumn();
}

TFMeter_Bus::Selection TFMeter_Bus::selectionOf(QTreeWidgetItem* item) const {
    Selection sel;
    if (!item) return sel;
    // The chain of child positions from the root down tells the level:
    // one position for a group, two for a node, three for a variable.
    std::vector<int> path;
    for (auto* it = item; it->parent(); it = it->parent()) path.insert(path.begin(), it->parent()->indexOfChild(it));
    const auto depth = path.size();
    if (depth == 0 || depth > 3) return sel;
    sel.group = path[0];
    if (sel.group < 0 || sel.group >= static_cast<int>(network_.groups.size())) return {};
    sel.kind = Selection::Kind::Group;
    if (depth >= 2) {
        const auto& group = *network_.groups[static_cast<std::size_t>(sel.group)];
        sel.node = path[1];
        if (sel.node < 0 || sel.node >= static_cast<int>(group.nodes.size())) return {};
        sel.kind = Selection::Kind::Node;
        if (depth == 3) {
            const auto& node = *group.nodes[static_cast<std::size_t>(sel.node)];
            sel.variable = path[2];
            if (sel.variable < 0 || sel.variable >= static_cast<int>(node.variables.size())) return {};
            sel.kind = Selection::Kind::Variable;
        }
    }
    return sel;
}

QTreeWidgetItem* TFMeter_Bus::selectedGroupItem() const {
    return selection_.group >= 0 ? rootItem()->child(selection_.group) : nullptr;
}

QTreeWidgetItem* TFMeter_Bus::selectedNodeItem() const {
    auto* group = selectedGroupItem();
    return group && selection_.node >= 0 ? group->child(selection_.node) : nullptr;
}

QTreeWidgetItem* TFMeter_Bus::selectedVariableItem() const {
    auto* node = selectedNodeItem();
    return node && selection_.variable >= 0 ? node->child(selection_.variable) : nullptr;
}

void TFMeter_Bus::TWClick(QTreeWidgetItem* item) {
    selection_ = selectionOf(item);
    using Kind = Selection::Kind;
    if (selection_.kind == Kind::Nothing) {
        const QSignalBlocker blocker(E_Title);
        setLimitedText(E_Title, q(network_.Title), mbus::kTitleMaxLength);
    } else {
        const auto& group = *network_.groups[static_cast<std::size_t>(selection_.group)];
        fillGroupFields(group);
        if (selection_.kind == Kind::Group) {
            clearNodeFields();
            setNewVariableState();
        } else {
            const auto& node = *group.nodes[static_cast<std::size_t>(selection_.node)];
            fillNodeFields(node);
            if (selection_.kind == Kind::Node)
                setNewVariableState();
            else
                fillVariableFields(*node.variables[static_cast<std::size_t>(selection_.variable)]);
            applyVariablesLayout(node);
        }
    }
    updateCaptions();
    updateVariableEnabling();
    updateLabelChoice();
}

void TFMeter_Bus::selectNothing() {
    {
        const QSignalBlocker blocker(TW);
        TW->setCurrentItem(rootItem());
    }
    TWClick(nullptr);
}

void TFMeter_Bus::updateCaptions() {
    using Kind = Selection::Kind;
    btn_Add_Baud->setText(q(selection_.kind == Kind::Group ? txt::kModifyGroup : txt::kAddGroup));
    btn_Add_Node->setText(q(selection_.kind == Kind::Node ? txt::kModifyNode : txt::kAddNode));
    btn_Add_Var->setText(q(selection_.kind == Kind::Variable ? txt::kModifyVariable : txt::kAddVariable));
}

void TFMeter_Bus::reexpandRoot() {
    rootItem()->setExpanded(true);
    fitTreeColumn();
}

void TFMeter_Bus::fitTreeColumn() {
    const QAbstractItemView* view = TW;
    TW->header()->setMinimumSectionSize(view->sizeHintForColumn(0));
}

// --- Filling the panel ----------------------------------------------------

void TFMeter_Bus::fillGroupFields(const mbus::TBaud& group) {
    setComboValue(CB_New_Group_Baud, group.Baudrate);
    setComboValue(CB_New_Group_Par, group.Parity);
}

void TFMeter_Bus::clearNodeFields() {
    setLimitedText(E_New_Node_Desc, {}, mbus::kDescrizioneMaxLength);
    E_New_Node_ID->clear();
    E_New_Node_Sec_ID->clear();
    RB_Node_ID->setChecked(true);
    CB_SND_NKE->setChecked(false);
    CB_Reset_App->setChecked(false);
    RB_Desc->setChecked(true);
    setLimitedText(E_User, {}, mbus::kF1UserMaxLength);
    setLimitedText(E_Scale, {}, mbus::kF2ScaleMaxLength);
    setLimitedText(E_Floor, {}, mbus::kF3FloorMaxLength);
    setLimitedText(E_Flat, {}, mbus::kF4FlatMaxLength);
    setComboValue(CB_Var_list, mbus::kVarListByType);
}

void TFMeter_Bus::fillNodeFields(const mbus::TNodo& node) {
    setLimitedText(E_New_Node_Desc, q(node.Descrizione), mbus::kDescrizioneMaxLength);
    E_New_Node_ID->setText(QString::number(node.ID));
    E_New_Node_Sec_ID->setText(QString::number(node.Secondary_address));
    if (node.Type_ID == mbus::kAddressSecondary)
        RB_Node_SecID->setChecked(true);
    else
        RB_Node_ID->setChecked(true);
    CB_SND_NKE->setChecked(node.Send_SND_NKE == 1);
    CB_Reset_App->setChecked(node.Reset_App == 1);
    if (node.Desc_or_Field != mbus::kLabelByDescription)
        RB_Data->setChecked(true);
    else
        RB_Desc->setChecked(true);
    setLimitedText(E_User, q(node.F1_User), mbus::kF1UserMaxLength);
    setLimitedText(E_Scale, q(node.F2_Scale), mbus::kF2ScaleMaxLength);
    setLimitedText(E_Floor, q(node.F3_Floor), mbus::kF3FloorMaxLength);
    setLimitedText(E_Flat, q(node.F4_Flat), mbus::kF4FlatMaxLength);
    setComboValue(CB_Var_list, node.Var_List_Type);
}

void TFMeter_Bus::setNewVariableState() {
    CB_Var_En->setChecked(true);
    E_New_Var_Desc->clear();
    setComboValue(CB_Var_ToD, 0);
    setComboValue(CB_Var_FF, 0);
    setComboValue(CB_Var_Dim, 0);
    setComboValue(CB_Var_Unit, 0);
    E_Sto_Num->clear();
    E_Tariff->clear();
    E_VIF_ASCII->clear();
    E_Length->clear();
    E_Position->clear();
    setComboValue(CB_VIFE, mbus::kVifeNotSelected);
}

void TFMeter_Bus::fillVariableFields(const mbus::TVariabile& variable) {
    CB_Var_En->setChecked(variable.Enable);
    E_New_Var_Desc->setText(q(variable.Desc));
    setComboValue(CB_Var_ToD, variable.Type);
    setComboValue(CB_Var_FF, variable.Fun_Field);
    setComboValue(CB_Var_Dim, variable.Dim);
    setComboValue(CB_Var_Unit, variable.Unit);
    E_Sto_Num->setText(QString::number(variable.StoNumber));
    E_Tariff->setText(QString::number(variable.Tariff));
    setComboValue(CB_VIFE, variable.VIFE);
    E_VIF_ASCII->setText(q(variable.VIF_ASCII));
    E_Length->setText(QString::number(variable.Length));
    E_Position->setText(QString::number(variable.Position));
}

void TFMeter_Bus::applyVariablesLayout(const mbus::TNodo& node) {
    setByPositionLayout(smallDevice_ && node.Var_List_Type == mbus::kVarListByPosition);
}

void TFMeter_Bus::setByPositionLayout(bool byPosition) {
    byPosition_ = byPosition;
    for (QWidget* field : {static_cast<QWidget*>(CB_Var_ToD), static_cast<QWidget*>(E_VIF_ASCII),
                           static_cast<QWidget*>(CB_Var_FF), static_cast<QWidget*>(CB_Var_Unit),
                           static_cast<QWidget*>(E_Sto_Num), static_cast<QWidget*>(E_Tariff),
                           static_cast<QWidget*>(CB_VIFE)})
        varForm_->setRowVisible(field, !byPosition);
    varForm_->setRowVisible(E_Position, byPosition);
}

void TFMeter_Bus::updateVariableEnabling() {
    E_VIF_ASCII->setEnabled(comboValue(CB_Var_ToD) == mbus::kTypeVifInAscii);
    E_Length->setEnabled(comboValue(CB_Var_Dim) == mbus::kDimVariableLength);
}

void TFMeter_Bus::updateLabelChoice() {
    const bool byDescription = RB_Desc->isChecked();
    E_New_Node_Desc->setEnabled(byDescription);
    for (QLineEdit* field : {E_User, E_Scale, E_Floor, E_Flat}) field->setEnabled(!byDescription);
}

void TFMeter_Bus::E_TitleChange(const QString& text) { network_.Title = s(text); }

// --- Commands -------------------------------------------------------------

void TFMeter_Bus::btn_Add_BaudClick() {
    const std::int32_t baudrate = comboValue(CB_New_Group_Baud);
    const std::int32_t parity = comboValue(CB_New_Group_Par);
    const bool modify = selection_.kind == Selection::Kind::Group;
    mbus::TBaud* group = modify ? network_.groups[static_cast<std::size_t>(selection_.group)].get() : nullptr;
    if (const auto refusal = mbus::checkGroup(network_, baudrate, parity, group)) {
        services_.messages.error(this, q(*refusal));
        return;
    }
    const QString label = q(txt::groupLabel(baudrate, parity));
    if (modify) {
        group->Baudrate = baudrate;
        group->Parity = parity;
        selectedGroupItem()->setText(0, label);
    } else {
        network_.addGroup(baudrate, parity);
        new QTreeWidgetItem(rootItem(), QStringList(label));
    }
    reexpandRoot();
}

void TFMeter_Bus::btn_Add_NodeClick() {
    using Kind = Selection::Kind;
    if (selection_.kind == Kind::Nothing) return;
    auto& group = *network_.groups[static_cast<std::size_t>(selection_.group)];
    mbus::TNodo* modifying =
        selection_.kind == Kind::Node ? group.nodes[static_cast<std::size_t>(selection_.node)].get() : nullptr;

    const bool primaryChosen = RB_Node_ID->isChecked();
    const std::string primaryText = s(E_New_Node_ID->text());
    const std::string secondaryText = s(E_New_Node_Sec_ID->text());
    if (const auto refusal = mbus::checkNodeAddress(group, primaryChosen, primaryText, secondaryText, modifying)) {
        services_.messages.error(this, q(*refusal));
        return;
    }

    // Every value is taken from the panel before anything changes. The
    // address of the kind not chosen is stored when it converts; otherwise
    // the node keeps the one it had (0 for a new node).
    // The secondary address is taken as the check read it ("-0" is 0).
    const std::int32_t id = parseInt(primaryText).value_or(modifying ? modifying->ID : 0);
    const auto signedSecondary = parseInt(secondaryText);
    const std::uint32_t secondary = signedSecondary && *signedSecondary >= 0
                                        ? static_cast<std::uint32_t>(*signedSecondary)
                                        : parseUInt32(secondaryText).value_or(modifying ? modifying->Secondary_address : 0);
    const std::int32_t typeId = primaryChosen ? mbus::kAddressPrimary : mbus::kAddressSecondary;
    const std::string description = s(E_New_Node_Desc->text());
    const QString label = q(txt::nodeLabel(typeId, primaryChosen ? primaryText : secondaryText, description));

    mbus::TNodo values;
    values.Descrizione = description;
    values.ID = id;
    values.Secondary_address = secondary;
    values.Type_ID = typeId;
    values.Send_SND_NKE = CB_SND_NKE->isChecked() ? 1 : 0;
    values.Reset_App = CB_Reset_App->isChecked() ? 1 : 0;
    values.Desc_or_Field = RB_Desc->isChecked() ? mbus::kLabelByDescription : mbus::kLabelByDataFields;
    values.F1_User = s(E_User->text());
    values.F2_Scale = s(E_Scale->text());
    values.F3_Floor = s(E_Floor->text());
    values.F4_Flat = s(E_Flat->text());
    values.Var_List_Type = smallDevice_ ? comboValue(CB_Var_list) : mbus::kVarListByType;

    if (modifying) {
        values.variables = std::move(modifying->variables);
        *modifying = std::move(values);
        selectedNodeItem()->setText(0, label);
    } else {
        group.addNode(std::move(values));
        new QTreeWidgetItem(selectedGroupItem(), QStringList(label));
    }
    reexpandRoot();
}

void TFMeter_Bus::btn_Add_VarClick() {
    using Kind = Selection::Kind;
    if (selection_.kind != Kind::Node && selection_.kind != Kind::Variable) return;
    auto& node = *network_.groups[static_cast<std::size_t>(selection_.group)]->nodes[static_cast<std::size_t>(selection_.node)];
    mbus::TVariabile* modifying =
        selection_.kind == Kind::Variable ? node.variables[static_cast<std::size_t>(selection_.variable)].get() : nullptr;

    const std::string storage = s(E_Sto_Num->text());
    const std::string tariff = s(E_Tariff->text());
    const std::string length = s(E_Length->text());
    const std::string position = s(E_Position->text());
    mbus::VariableEntry entry;
    entry.storageNumberShown = !byPosition_;
    entry.storageNumber = storage;
    entry.tariffShown = !byPosition_;
    entry.tariff = tariff;
    entry.dim = comboValue(CB_Var_Dim);
    entry.length = length;
    entry.positionChecked = smallDevice_ && byPosition_;
    entry.position = position;
    if (const auto refusal = mbus::checkVariableEntry(entry)) {
        services_.messages.error(this, q(*refusal));
        return;
    }

    mbus::TVariabile values;
    values.Enable = CB_Var_En->isChecked();
    values.Desc = s(E_New_Var_Desc->text());
    values.Type = comboValue(CB_Var_ToD);
    values.Fun_Field = comboValue(CB_Var_FF);
    values.Dim = comboValue(CB_Var_Dim);
    values.Unit = comboValue(CB_Var_Unit);
    values.StoNumber = parseUInt32(storage).value_or(0);
    values.Tariff = parseInt(tariff).value_or(0);
    values.VIFE = comboValue(CB_VIFE);
    values.VIF_ASCII = s(E_VIF_ASCII->text());
    values.Length = parseInt(length).value_or(0);
    if (byPosition_)
        values.Position = parseInt(position).value_or(0);
    else
        values.Position = modifying ? modifying->Position : 0;
    const QString label = q(txt::variableLabel(values.Desc));

    if (modifying) {
        *modifying = std::move(values);
        selectedVariableItem()->setText(0, label);
    } else {
        node.addVariable(std::move(values));
        new QTreeWidgetItem(selectedNodeItem(), QStringList(label));
    }
    reexpandRoot();
}

void TFMeter_Bus::btn_Delete_ItemClick() {
    using Kind = Selection::Kind;
    switch (selection_.kind) {
    case Kind::Nothing: {
        if (!services_.messages.question(this, q(txt::kAskRemoveAll))) return;
        network_.clearGroups();
        const QSignalBlocker blocker(TW);
        qDeleteAll(rootItem()->takeChildren());
        break;
    }
    case Kind::Group: {
        auto* item = selectedGroupItem();
        network_.removeGroup(network_.groups[static_cast<std::size_t>(selection_.group)].get());
        const QSignalBlocker blocker(TW);
        delete item;
        break;
    }
    case Kind::Node: {
        if (!services_.messages.question(this, q(txt::kAskRemoveNode))) return;
        auto& group = *network_.groups[static_cast<std::size_t>(selection_.group)];
        auto* item = selectedNodeItem();
        group.removeNode(group.nodes[static_cast<std::size_t>(selection_.node)].get());
        const QSignalBlocker blocker(TW);
        delete item;
        break;
    }
    case Kind::Variable: {
        if (!services_.messages.question(this, q(txt::kAskRemoveVariable))) return;
        auto& node = *network_.groups[static_cast<std::size_t>(selection_.group)]->nodes[static_cast<std::size_t>(selection_.node)];
        auto* item = selectedVariableItem();
        node.removeVariable(node.variables[static_cast<std::size_t>(selection_.variable)].get());
        const QSignalBlocker blocker(TW);
        delete item;
        break;
    }
    }
    fitTreeColumn();
    selectNothing();
}

// --- Closing --------------------------------------------------------------

bool TFMeter_Bus::writeNetwork() {
    const auto file = core::workspace::projectFile(projectDir_, core::workspace::kMBusXml);
    if (partlyRead_) {
        // Writing now would drop what could not be read: ask first, and keep
        // the original beside the new file.
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) {
            if (!services_.messages.question(this, q(txt::kAskReplacePartlyRead))) return false;
            auto backup = file;
            backup += txt::kBackupSuffix;
            auto original = core::util::readFile(file);
            auto saved = original ? core::util::writeFileAtomic(backup, *original)
                                  : core::Result<void>(std::unexpected(original.error()));
            if (!saved) {
                services_.messages.error(this, q(saved.error().message));
                return false;
            }
        }
        partlyRead_ = false;
    }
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
