#pragma once

#include <QDialog>
#include <QPersistentModelIndex>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "configurator/common/saved_file_guard.h"
#include "configurator/common/services.h"
#include "configurator/mbus_editor/network_edit.h"
#include "configurator/mbus_editor/mbus_line_service.h"
#include "core/mbus/model.h"
#include "core/mbus_wire/network_additions.h"

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QUndoStack;

namespace kelvaro::configurator {

namespace mbus_editor {
class EditorPrompts;
class NodePanel;
class VariablePanel;
}
class MbusLineService;
class TFReadMeter;
class TFScanBus;
class VerifyWindow;

// The M-Bus network editor, "M-Bus Network": the groups, nodes and variables
// of the current project as a tree, with an edit panel on West-side tabs.
// It reads M_Bus.xml at every opening and writes it whole on OK.
class TFMeter_Bus : public QDialog {
    Q_OBJECT
public:
    // Without `prompts` the editor asks through input dialogs.
    explicit TFMeter_Bus(Services& services, QWidget* parent = nullptr,
                         mbus_editor::EditorPrompts* prompts = nullptr);
    ~TFMeter_Bus() override;

    // Reads the network of the project folder, shows the editor modally and
    // writes M_Bus.xml on OK. Returns the dialog's result.
    int execFor(const std::filesystem::path& projectDir);

    // The opening steps of execFor without the modal loop: reads the device
    // size and the network and fills the tree. execFor runs it first.
    void openFor(const std::filesystem::path& projectDir);

    // execFor with the item at `place` selected and shown (a place the
    // project check named).
    int execAt(const std::filesystem::path& projectDir, const mbus_editor::ItemPath& place);
    void showPlace(const mbus_editor::ItemPath& place);

    // Adds groups, nodes and variables as one command that Undo takes back:
    // each group of `additions` goes into the group with its line setting,
    // or is appended when the network has none; a title is taken when the
    // network has none. The caller checks addresses first (the import plan
    // does). The last node added is selected.
    void addToNetwork(core::mbus::TMBusNetwork additions, const QString& commandText);

    // Whether the network differs from what was read at opening.
    bool changed() const;
    QUndoStack* undoStack() const { return undoStack_; }

    // The line "Scan bus…" and "Read meter…" use; without one, the serial ports.
    void setMbusLineService(MbusLineService* line);

    // The network as the editor holds it now.
    const core::mbus::TMBusNetwork& network() const { return network_; }
    bool smallDevice() const { return smallDevice_; }

private slots:
    void TWClick(QTreeWidgetItem* item);
    void btn_Add_BaudClick();
    void btn_Add_NodeClick();
    void btn_Add_VarClick();
    void btn_Delete_ItemClick();
    void btn_OKClick();
    void E_TitleChange(const QString& text);
    void fitTreeColumn();
    void copyNode();
    void pasteNode();
    void duplicateNode();
    void importList();
    void exportList();
    void showTreeMenu(const QPoint& at);
    void btn_Scan_BusClick();
    void btn_Read_MeterClick();
    void btn_Verify_NetworkClick();

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    MbusLineService& mbusLine();
    TFReadMeter& readWindow();
    std::optional<QString> addReadMeter(int baudIndex, const core::mbus_wire::MeterSelection& meter);
    std::set<int> primaryAddressesInGroup(int baudIndex) const;
    std::optional<QString> addAssignedMeters(int baudIndex, std::vector<core::mbus_wire::MeterSelection> meters);

    void buildUi();
    QWidget* buildTitleFrame();
    QWidget* buildTree();
    QWidget* buildPanels();
    QWidget* buildStatusLine();
    void connectControls();
    QLayout* buildButtonRow();
    void buildTreeActions();
    void setFieldTips();
    QWidget* buildBaudPage();
    QWidget* buildDeletePage();

    void fillTree();
    QTreeWidgetItem* rootItem() const;
    core::mbus::TBaud& selectedGroup() const;
    core::mbus::TNodo& selectedNode() const;
    core::mbus::TVariabile& selectedVariable() const;
    QTreeWidgetItem* selectedGroupItem() const;
    QTreeWidgetItem* selectedNodeItem() const;
    QTreeWidgetItem* selectedVariableItem() const;
    void selectNothing();
    void showTabOf(int depth);
    void updateCaptions();
    void fillGroupFields(const core::mbus::TBaud& group);
    void applyVariablesLayout(const core::mbus::TNodo& node);
    bool writeNetwork();
    mbus_editor::NetworkEdit* newEdit(const char* text);
    mbus_editor::NetworkEdit* newEdit(const QString& text);
    void push(mbus_editor::NetworkEdit* edit);
    // Pushes one command that puts `values` in place of the element at `at`
    // (modify) or inserts them there (add). The selection stays where it is,
    // so the same button adds the next item; an added one is shown.
    void pushAddOrModify(bool modify, const char* text, const mbus_editor::ItemPath& at, mbus_editor::Element values);
    mbus_editor::ItemPath nearestAfterRemoval(const mbus_editor::ItemPath& removed) const;
    // An added item comes into view without being selected: parents
    // unfolded, scrolled to, marked for a moment, named on the status line.
    void showAdded(const mbus_editor::ItemPath& place);
    void markBriefly(QTreeWidgetItem* item);
    void clearMark();
    void showStatus(const QString& text);
    int targetGroup() const;
    bool pasteAddress(core::mbus::TNodo& node, const core::mbus::TBaud& group);
    void runPageCommand();

    Services& services_;
    std::filesystem::path projectDir_;
    // M_Bus.xml as read at opening, so OK does not silently overwrite a
    // later save of another program.
    SavedFileGuard guard_{services_};
    core::mbus::TMBusNetwork network_;
    bool smallDevice_ = false;
    // Set when M_Bus.xml existed but could not be read whole at opening.
    bool partlyRead_ = false;
    mbus_editor::ItemPath selection_;
    core::mbus::TMBusNetwork opened_;
    std::unique_ptr<core::mbus::TNodo> copied_;
    std::unique_ptr<mbus_editor::EditorPrompts> ownPrompts_;
    mbus_editor::EditorPrompts& prompts_;
    std::unique_ptr<mbus_editor::NetworkTree> tree_;
    QUndoStack* undoStack_ = nullptr;
    MbusLineService* mbusLine_ = nullptr;
    std::unique_ptr<MbusLineService> ownMbusLine_;
    TFScanBus* scanBus_ = nullptr;
    VerifyWindow* verifyWindow_ = nullptr;
    TFReadMeter* readMeter_ = nullptr;
    QPushButton* btn_Scan_Bus = nullptr;
    QPushButton* btn_Verify_Network = nullptr;
    QPushButton* btn_Read_Meter = nullptr;
    // The item marked after an add; the timer takes the mark off.
    QPersistentModelIndex marked_;
    QTimer* markTimer_ = nullptr;

    QLineEdit* E_Title = nullptr;
    QTreeWidget* TW = nullptr;
    QTabWidget* PageControl = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_CANCEL = nullptr;
    QPushButton* btn_Undo = nullptr;
    QPushButton* btn_Redo = nullptr;
    QPushButton* btn_Import = nullptr;
    QPushButton* btn_Export = nullptr;
    QLabel* L_Status = nullptr;

    QComboBox* CB_New_Group_Baud = nullptr;
    QComboBox* CB_New_Group_Par = nullptr;
    QPushButton* btn_Add_Baud = nullptr;

    mbus_editor::NodePanel* nodePanel_ = nullptr;
    mbus_editor::VariablePanel* variablePanel_ = nullptr;

    QPushButton* btn_Delete_Item = nullptr;
};

}  // namespace kelvaro::configurator
