#pragma once

#include <QDialog>

#include <filesystem>
#include <optional>

#include "configurator/common/services.h"
#include "core/mbus/model.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kelvaro::configurator {

// The M-Bus network editor, "M-Bus Network": the groups, nodes and variables
// of the current project as a tree, with an edit panel on West-side tabs.
// It reads M_Bus.xml at every opening and writes it whole on OK.
class TFMeter_Bus : public QDialog {
    Q_OBJECT
public:
    explicit TFMeter_Bus(Services& services, QWidget* parent = nullptr);

    // Reads the network of the project folder, shows the editor modally and
    // writes M_Bus.xml on OK. Returns the dialog's result.
    int execFor(const std::filesystem::path& projectDir);

    // The opening steps of execFor without the modal loop: reads the device
    // size and the network and fills the tree. execFor runs it first.
    void openFor(const std::filesystem::path& projectDir);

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

private:
    // What the user chose last in the tree; indices into the network.
    struct Selection {
        enum class Kind { Nothing, Group, Node, Variable };
        Kind kind = Kind::Nothing;
        int group = -1;
        int node = -1;
        int variable = -1;
    };

    void buildUi();
    void connectControls();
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
    Selection selectionOf(QTreeWidgetItem* item) const;
    void selectNothing();
    void updateCaptions();
    void clearNodeFields();
    void fillGroupFields(const core::mbus::TBaud& group);
    void fillNodeFields(const core::mbus::TNodo& node);
    void setNewVariableState();
    void fillVariableFields(const core::mbus::TVariabile& variable);
    void applyVariablesLayout(const core::mbus::TNodo& node);
    void setByPositionLayout(bool byPosition);
    void reexpandRoot();
    bool writeNetwork();

    Services& services_;
    std::filesystem::path projectDir_;
    core::mbus::TMBusNetwork network_;
    bool smallDevice_ = false;
    bool byPosition_ = false;
    // Set when M_Bus.xml existed but could not be read whole at opening.
    bool partlyRead_ = false;
    Selection selection_;

    QLineEdit* E_Title = nullptr;
    QTreeWidget* TW = nullptr;
    QTabWidget* PageControl = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_CANCEL = nullptr;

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
