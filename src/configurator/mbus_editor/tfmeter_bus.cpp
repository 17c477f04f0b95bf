/*
 * Builds the network editor window, loads a project's network into it and writes the network back
 * on OK. openFor fills network_, keeps a clone of it in opened_ and rebuilds the tree; changed
 * compares the two, and reject uses that to decide whether to ask. The tree, the tabs and the
 * commands all go by selection_, whose depth is 1 for a group, 2 for a node and 3 for a variable.
 * Widgets must exist before connectControls and buildTreeActions run, and openFor must come before
 * the window is shown for a project.
 */
#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QSignalBlocker>
#include <QUndoStack>

#include "configurator/mbus_editor/editor_prompts.h"
#include "configurator/mbus_editor/node_panel.h"
#include "configurator/mbus_editor/tfmeter_bus_names.h"
#include "configurator/mbus_editor/variable_panel.h"
#include "configurator/mbus_editor/tree_labels.h"
#include "core/mbus/editor_rules.h"
#include "core/mbus/network_file.h"
#include "core/mbus/value_tables.h"
#include "core/settings/communication_settings.h"
#include "core/workspace/project_files.h"

namespace kelvaro::configurator {

// ownPrompts_ is declared before prompts_ in the class and so is initialised first; prompts_ can
// then refer to it when the caller passes none. Swapping the two members would bind the reference
// through a pointer that is not set yet. A passed `prompts` stays with the caller and must outlive
// the dialog.
TFMeter_Bus::TFMeter_Bus(Services& services, QWidget* parent, mbus_editor::EditorPrompts* prompts)
    : QDialog(parent),
      services_(services),
      ownPrompts_(prompts ? nullptr : std::make_unique<mbus_editor::QtEditorPrompts>()),
      prompts_(prompts ? *prompts : *ownPrompts_) {
    setObjectName(QStringLiteral("FMeter_Bus"));
    setWindowTitle(qText(txt::kCaption));
    undoStack_ = new QUndoStack(this);
    buildUi();
    // NetworkTree is given TW, so it can only be made after buildUi has created the widget.
    tree_ = std::make_unique<mbus_editor::NetworkTree>(network_, TW);
    tree_->onTitleChanged([this] {
        // Without the blocker, putting the network's title into the field would emit textChanged
        // and run E_TitleChange as if the user had typed it.
        const QSignalBlocker blocker(E_Title);
        setLimitedText(E_Title, qText(network_.Title), mbus::kTitleMaxLength);
    });
    fillTree();
}

TFMeter_Bus::~TFMeter_Bus() = default;

// The four build steps create the members that connectControls and buildTreeActions then use
// directly, so those two must stay after them. The order of the build steps is also the order of
// the rows on the screen, from top to bottom.
void TFMeter_Bus::buildUi() {
    auto* main = new QVBoxLayout(this);
    main->addWidget(buildTitleFrame());
    auto* middle = new QHBoxLayout;
    middle->addWidget(buildTree(), 1);
    middle->addWidget(buildPanels(), 0);
    main->addLayout(middle, 1);
    main->addWidget(buildStatusLine());
    main->addLayout(buildButtonRow());
    connectControls();
    buildTreeActions();
    setFieldTips();

    // Keyboard order follows the screen: title, tree, tabs, OK, CANCEL.
    setTabOrder(E_Title, TW);
    setTabOrder(TW, PageControl);

    updateCaptions();
    // The window can be resized (and maximised); the tree takes the room.
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(920, 560);
}

QWidget* TFMeter_Bus::buildTitleFrame() {
    auto* titleFrame = new QGroupBox(qText(txt::kTitleFrame), this);
    titleFrame->setObjectName(QStringLiteral("GB_Title"));
    auto* titleLayout = new QHBoxLayout(titleFrame);
    E_Title = lineEdit(titleFrame, "E_Title", static_cast<int>(mbus::kTitleMaxLength));
    E_Title->setAccessibleName(qText(txt::kTitleFrame).trimmed());
    titleLayout->addWidget(E_Title);
    return titleFrame;
}

QWidget* TFMeter_Bus::buildTree() {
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
    return TW;
}

// The edit panel: one West-side tab per level of the tree, and Delete.
QWidget* TFMeter_Bus::buildPanels() {
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setTabPosition(QTabWidget::West);
    // Both panels start without a parent; addTab hands them to the tab widget, which then deletes
    // them with the window.
    nodePanel_ = new mbus_editor::NodePanel;
    variablePanel_ = new mbus_editor::VariablePanel;
    // The order of the tabs is fixed by other code: runPageCommand switches on the index, execAt
    // opens tab depth - 1, and connectControls treats pages 0 to 2 as the ones with an add
    // command. A tab inserted before Delete needs all three changed.
    PageControl->addTab(buildBaudPage(), qText(txt::kTabBaudRate));
    PageControl->addTab(nodePanel_, qText(txt::kTabNodes));
    PageControl->addTab(variablePanel_, qText(txt::kTabVariables));
    PageControl->addTab(buildDeletePage(), qText(txt::kTabDelete));
    PageControl->setMinimumWidth(440);
    return PageControl;
}

// What the last command did ("Added ID 6 - Flat 6"). It keeps its line when
// empty, and a long text never widens the window (the tooltip holds it
// whole). An added item is marked for a second.
QWidget* TFMeter_Bus::buildStatusLine() {
    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setAccessibleName(qText(txt::kStatusLine));
    L_Status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    L_Status->setMinimumHeight(L_Status->fontMetrics().height());
    markTimer_ = new QTimer(this);
    markTimer_->setSingleShot(true);
    markTimer_->setInterval(1000);
    connect(markTimer_, &QTimer::timeout, this, &TFMeter_Bus::clearMark);
    return L_Status;
}

// Undo, redo and the meter list on the left; OK and CANCEL on the right.
QLayout* TFMeter_Bus::buildButtonRow() {
    auto* buttons = new QHBoxLayout;
    btn_Undo = commandButton(this, "btn_Undo", txt::kUndo);
    btn_Redo = commandButton(this, "btn_Redo", txt::kRedo);
    btn_Import = commandButton(this, "btn_Import", txt::kImport);
    btn_Export = commandButton(this, "btn_Export", txt::kExport);
    btn_Scan_Bus = commandButton(this, "btn_Scan_Bus", txt::kScanBusButton);
    btn_Read_Meter = commandButton(this, "btn_Read_Meter", txt::kReadMeterButton);
    btn_Verify_Network = commandButton(this, "btn_Verify_Network", txt::kVerifyNetworkButton);
    btn_OK = commandButton(this, "btn_OK", txt::kOk);
    btn_CANCEL = commandButton(this, "btn_CANCEL", txt::kCancel);
    for (auto* b : {btn_Undo, btn_Redo, btn_Import, btn_Export, btn_Scan_Bus, btn_Read_Meter, btn_Verify_Network})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_CANCEL);
    // The stack emits canUndoChanged and canRedoChanged only when the state changes. It is empty
    // now, so the first state of both buttons has to be set by hand.
    btn_Undo->setEnabled(false);
    btn_Redo->setEnabled(false);
    connect(undoStack_, &QUndoStack::canUndoChanged, btn_Undo, &QPushButton::setEnabled);
    connect(undoStack_, &QUndoStack::canRedoChanged, btn_Redo, &QPushButton::setEnabled);
    connect(undoStack_, &QUndoStack::undoTextChanged, btn_Undo, &QPushButton::setToolTip);
    connect(undoStack_, &QUndoStack::redoTextChanged, btn_Redo, &QPushButton::setToolTip);
    connect(btn_Undo, &QPushButton::clicked, undoStack_, &QUndoStack::undo);
    connect(btn_Redo, &QPushButton::clicked, undoStack_, &QUndoStack::redo);
    connect(btn_Import, &QPushButton::clicked, this, &TFMeter_Bus::importList);
    connect(btn_Export, &QPushButton::clicked, this, &TFMeter_Bus::exportList);
    connect(btn_Scan_Bus, &QPushButton::clicked, this, &TFMeter_Bus::btn_Scan_BusClick);
    connect(btn_Read_Meter, &QPushButton::clicked, this, &TFMeter_Bus::btn_Read_MeterClick);
    connect(btn_Verify_Network, &QPushButton::clicked, this, &TFMeter_Bus::btn_Verify_NetworkClick);
    return buttons;
}

// Ctrl+Z and Ctrl+Y (and the platform's own keys) anywhere in the editor;
// Delete, Ctrl+C and Ctrl+V on the tree (see eventFilter), and its menu.
void TFMeter_Bus::buildTreeActions() {
    // The same keys twice would make both shortcuts ambiguous: each once.
    const auto keysOf = [](QKeySequence::StandardKey standard, QKeySequence extra) {
        // Where the platform's own redo keys lack Ctrl+Y, for example, it is appended; where they
        // hold it already, the list stays as it is.
        QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
        if (!keys.contains(extra)) keys << extra;
        return keys;
    };
    for (const auto& keys : keysOf(QKeySequence::Undo, QKeySequence(Qt::CTRL | Qt::Key_Z)))
        connect(new QShortcut(keys, this), &QShortcut::activated, undoStack_, &QUndoStack::undo);
    for (const auto& keys : keysOf(QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::Key_Y)))
        connect(new QShortcut(keys, this), &QShortcut::activated, undoStack_, &QUndoStack::redo);
    // The filter sees the tree's keys before the tree does, and sees only those, so Delete, copy
    // and paste keep their usual meaning in the text fields.
    TW->installEventFilter(this);
    TW->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TW, &QTreeWidget::customContextMenuRequested, this, &TFMeter_Bus::showTreeMenu);
}

void TFMeter_Bus::showTreeMenu(const QPoint& at) {
    // A right click on an item selects it first, so the menu's commands act on the item under the
    // mouse. On empty space the selection stays, and the menu applies to that.
    if (auto* item = TW->itemAt(at)) showPlace(tree_->pathOf(item));
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("TreeMenu"));
    const bool node = selection_.depth() == 2;
    menu.addAction(qText(txt::kMenuCopy), QKeySequence::Copy, this, &TFMeter_Bus::copyNode)->setEnabled(node);
    // The same conditions are checked again in pasteNode, because the paste key gets there without
    // passing through this menu.
    menu.addAction(qText(txt::kMenuPaste), QKeySequence::Paste, this, &TFMeter_Bus::pasteNode)
        ->setEnabled(copied_ && selection_.depth() >= 1);
    menu.addAction(qText(txt::kMenuDuplicate), this, &TFMeter_Bus::duplicateNode)->setEnabled(node);
    menu.addSeparator();
    menu.addAction(qText(txt::kMenuDelete), QKeySequence::Delete, this, &TFMeter_Bus::btn_Delete_ItemClick);
    // The tree reports the position of the click relative to its viewport, not to its frame, so it
    // is the viewport that must convert it to screen coordinates.
    menu.exec(TW->viewport()->mapToGlobal(at));
}

// Returning true ends the handling of the key. Otherwise the tree would go on to treat it too; on
// copy, Qt's item views put the text of the current item on the clipboard.
bool TFMeter_Bus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TW && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Delete)) {
            btn_Delete_ItemClick();
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            copyNode();
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            pasteNode();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Enter in a field of a tab runs that tab's command (text fields say so by
// returnPressed, see connectControls); Escape asks before changes are
// dropped (reject).
void TFMeter_Bus::keyPressEvent(QKeyEvent* event) {
    // Qt reports the main Enter key as Key_Return and the one on the number pad as Key_Enter.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* focus = focusWidget();
    // Line edits are left out because they emit returnPressed and then let the key travel on to
    // the dialog; handling it here as well would run the command twice. With a button in focus,
    // the key goes to QDialog's own handling. What remains is controls such as combo boxes, and
    // only those inside the current tab.
    if (enter && focus && !qobject_cast<QPushButton*>(focus) && !qobject_cast<QLineEdit*>(focus) &&
        PageControl->currentWidget()->isAncestorOf(focus)) {
        runPageCommand();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Goes by the tab that is showing, not by the focus. The Delete tab has index 3 and falls to the
// default, so Enter pressed in a field never deletes an item through here.
void TFMeter_Bus::runPageCommand() {
    switch (PageControl->currentIndex()) {
    case 0: btn_Add_BaudClick(); break;
    case 1: btn_Add_NodeClick(); break;
    case 2: btn_Add_VarClick(); break;
    default: break;
    }
}

void TFMeter_Bus::connectControls() {
    connect(E_Title, &QLineEdit::textChanged, this, &TFMeter_Bus::E_TitleChange);
    // A click and a move of the current item by keyboard fill the panel
    // alike and show the item's tab.
    connect(TW, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        TWClick(item);
        showTabOf(selection_.depth());
    });
    // The item is null when the tree is left without a current one, for example when it is
    // cleared, and TWClick receives that null too. The focus test keeps the tab in place when code
    // moves the current item while the user is working in a tab.
    connect(TW, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        TWClick(item);
        if (item && TW->hasFocus()) showTabOf(selection_.depth());
    });
    connect(btn_Add_Baud, &QPushButton::clicked, this, &TFMeter_Bus::btn_Add_BaudClick);
    connect(nodePanel_, &mbus_editor::NodePanel::addClicked, this, &TFMeter_Bus::btn_Add_NodeClick);
    connect(nodePanel_, &mbus_editor::NodePanel::duplicateClicked, this, &TFMeter_Bus::duplicateNode);
    connect(variablePanel_, &mbus_editor::VariablePanel::addClicked, this, &TFMeter_Bus::btn_Add_VarClick);
    connect(btn_Delete_Item, &QPushButton::clicked, this, &TFMeter_Bus::btn_Delete_ItemClick);
    connect(btn_OK, &QPushButton::clicked, this, &TFMeter_Bus::btn_OKClick);
    connect(btn_CANCEL, &QPushButton::clicked, this, &QDialog::reject);
    connect(TW, &QTreeWidget::itemExpanded, this, &TFMeter_Bus::fitTreeColumn);
    connect(TW, &QTreeWidget::itemCollapsed, this, &TFMeter_Bus::fitTreeColumn);
    // Pages 0 to 2 have a command for Enter; the Delete page is left out. findChildren searches
    // each page through all its levels, but only finds fields that exist now, so a field created
    // later would need its own connection.
    for (int page = 0; page < 3; ++page)
        for (auto* edit : PageControl->widget(page)->findChildren<QLineEdit*>())
            connect(edit, &QLineEdit::returnPressed, this, [this, page] {
                // runPageCommand goes by the current tab, so the field's own page must be in front
                // before it is called; otherwise Enter would run another tab's command.
                if (PageControl->currentIndex() != page) PageControl->setCurrentIndex(page);
                runPageCommand();
            });
}

int TFMeter_Bus::execFor(const std::filesystem::path& projectDir) {
    openFor(projectDir);
    return exec();
}

// The place is shown after openFor, since openFor rebuilds the tree and ends by clearing the
// selection.
int TFMeter_Bus::execAt(const std::filesystem::path& projectDir, const mbus_editor::ItemPath& place) {
    openFor(projectDir);
    showPlace(place);
    // The panel's tab of the item's level.
    const int depth = place.depth();
    // A group has depth 1 and opens tab 0, a node opens tab 1 and a variable tab 2. An empty place
    // has depth 0 and leaves the tab as it was.
    if (depth > 0) PageControl->setCurrentIndex(depth - 1);
    return exec();
}

// Compares with the clone taken at opening rather than asking the undo stack, so a change that was
// typed back by hand does not count.
bool TFMeter_Bus::changed() const { return !network_.sameAs(opened_); }

// CANCEL, Escape and the window's close button all end up here. Answering no returns without
// calling the base class, which keeps the window open with its changes.
void TFMeter_Bus::reject() {
    if (changed() && !services_.messages.question(this, qText(txt::kAskDiscard))) return;
    QDialog::reject();
}

// The same dialog can be opened again for another project, so everything left from the last
// opening is reset here: selection, result, partlyRead_, undo history and status line.
void TFMeter_Bus::openFor(const std::filesystem::path& projectDir) {
    projectDir_ = projectDir;
    selection_ = {};
    partlyRead_ = false;
    setResult(QDialog::Rejected);

    smallDevice_ = core::settings::mbusEditorDeviceIsSmall(
        core::workspace::projectFile(projectDir, core::workspace::kPargenXml));
    nodePanel_->setSmallDevice(smallDevice_);
    variablePanel_->setByPosition(false);

    // The file's state is noted before it is read. The other way round, a save by another program
    // between the two steps would be noted as if it were what the editor shows.
    guard_.remember(core::workspace::projectFile(projectDir, core::workspace::kMBusXml));
    auto read = mbus::readNetwork(projectDir);
    // The value is taken even when there is an error, so the editor shows whatever part of the
    // network could be read.
    network_ = std::move(read.value);
    opened_ = network_.clone();
    // The commands on the stack belong to the network just replaced; undoing one of them now would
    // apply it to the wrong network.
    undoStack_->clear();
    variablePanel_->forgetLast();
    fillTree();
    showStatus({});
    if (read.error) {
        std::error_code ec;
        // A file that is not there has nothing to lose, so only an existing one sets the flag that
        // leads to a backup on OK. The overload with `ec` reports a failed check as false instead
        // of throwing.
        partlyRead_ = std::filesystem::exists(core::workspace::projectFile(projectDir, core::workspace::kMBusXml), ec);
        services_.messages.error(this, qText(read.error->message));
    }
    selectNothing();
}

// --- Closing --------------------------------------------------------------

bool TFMeter_Bus::writeNetwork() {
    const auto file = core::workspace::projectFile(projectDir_, core::workspace::kMBusXml);
    // The guard gets two callbacks: one writes the edited network to another path, the other drops
    // the edits and reads the project again. Only Step::Write goes on to save.
    const auto step = guard_.beforeWriting(
        this, [this](const std::filesystem::path& copy) { return mbus::writeNetworkFile(network_, copy); },
        [this] { openFor(projectDir_); });
    // With the work saved as a copy, the window closes through the base class, which skips the
    // question about discarding changes. M_Bus.xml is not written, so the function still returns
    // false.
    if (step == SavedFileGuard::Step::CopySaved) QDialog::reject();
    if (step != SavedFileGuard::Step::Write) return false;
    if (mbus::mustBackUpBeforeWriting(partlyRead_, file)) {
        if (!services_.messages.question(this, qText(txt::kAskReplacePartlyRead))) return false;
        // A backup that fails stops the save, since writing would then destroy the parts of the
        // file that could not be read into the editor.
        if (auto saved = mbus::backUpFile(file); !saved) {
            services_.messages.error(this, qText(saved.error().message));
            return false;
        }
    }
    // Cleared before writing, because the question and the backup are done by now. If the write
    // below fails, the next OK starts without this flag.
    partlyRead_ = false;
    if (auto written = mbus::writeNetwork(network_, projectDir_); !written) {
        services_.messages.error(this, qText(written.error().message));
        return false;
    }
    return true;
}

void TFMeter_Bus::btn_OKClick() {
    // When nothing was written the dialog is not accepted; after an error message it stays open
    // with the edits, so the user can try again.
    if (writeNetwork()) accept();
}

}  // namespace kelvaro::configurator
