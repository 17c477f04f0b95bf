#pragma once

#include <QDialog>
#include <QPersistentModelIndex>

#include <filesystem>
#include <memory>
#include <optional>

#include "configurator/common/saved_file_guard.h"
#include "configurator/common/services.h"
#include "configurator/mbus_editor/network_edit.h"
#include "configurator/mbus_editor/mbus_line_service.h"
#include "core/mbus/model.h"
#include "core/mbus_wire/network_additions.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QUndoStack;

namespace kelvaro::configurator {

namespace mbus_editor {
class EditorPrompts;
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
    void updateVariableEnabling();
    void updateLabelChoice();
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
    // The variable fields a new variable starts with: what the last
    // variable command took, so entering several variables goes quickly.
    struct KeptVariableFields {
        std::int32_t type = 0;
        std::int32_t dim = 0;
        QString storage = QStringLiteral("0");
        QString tariff = QStringLiteral("0");
    };

    MbusLineService& mbusLine();
    TFReadMeter& readWindow();
    std::optional<QString> addReadMeter(int baudIndex, const core::mbus_wire::MeterSelection& meter);

    void buildUi();
    void connectControls();
    QLayout* buildButtonRow();
    void buildTreeActions();
    void setFieldTips();
    QWidget* buildBaudPage();
    QWidget* buildNodePage();
    QWidget* buildVariablePage();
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
    void clearNodeFields();
    void fillGroupFields(const core::mbus::TBaud& group);
    void fillNodeFields(const core::mbus::TNodo& node);
    void setNewVariableState();
    void fillVariableFields(const core::mbus::TVariabile& variable);
    void applyVariablesLayout(const core::mbus::TNodo& node);
    void setByPositionLayout(bool byPosition);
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
    bool byPosition_ = false;
    // Set when M_Bus.xml existed but could not be read whole at opening.
    bool partlyRead_ = false;
    mbus_editor::ItemPath selection_;
    core::mbus::TMBusNetwork opened_;
    KeptVariableFields kept_;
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

    QRadioButton* RB_Node_ID = nullptr;
    QLineEdit* E_New_Node_ID = nullptr;
    QRadioButton* RB_Node_SecID = nullptr;
    QLineEdit* E_New_Node_Sec_ID = nullptr;
    QRadioButton* RB_Desc = nullptr;
    QLineEdit* E_New_Node_Desc = nullptr;
    QRadioButton* RB_Data = nullptr;
    QLineEdit* E_User = nullptr;
    QLineEdit* E_Scale = nullptr;
    QLineEdit* E_Floor = nullptr;
    QLineEdit* E_Flat = nullptr;
    QCheckBox* CB_SND_NKE = nullptr;
    QCheckBox* CB_Reset_App = nullptr;
    QLabel* L_Var_list = nullptr;
    QComboBox* CB_Var_list = nullptr;
    QPushButton* btn_Add_Node = nullptr;
    QPushButton* btn_Duplicate_Node = nullptr;

    QFormLayout* varForm_ = nullptr;
    QCheckBox* CB_Var_En = nullptr;
    QLineEdit* E_New_Var_Desc = nullptr;
    QComboBox* CB_Var_ToD = nullptr;
    QLineEdit* E_VIF_ASCII = nullptr;
    QComboBox* CB_Var_FF = nullptr;
    QComboBox* CB_Var_Dim = nullptr;
    QLineEdit* E_Length = nullptr;
    QComboBox* CB_Var_Unit = nullptr;
    QLineEdit* E_Sto_Num = nullptr;
    QLineEdit* E_Tariff = nullptr;
    QComboBox* CB_VIFE = nullptr;
    QLineEdit* E_Position = nullptr;
    QPushButton* btn_Add_Var = nullptr;

    QPushButton* btn_Delete_Item = nullptr;
};

}  // namespace kelvaro::configurator
