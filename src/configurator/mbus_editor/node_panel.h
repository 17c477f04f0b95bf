#pragma once

#include <QWidget>

#include <string>

#include "core/mbus/model.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kelvaro::configurator::mbus_editor {

// The network editor's "Nodes" tab: a node's address (primary or
// secondary), its label (a description or four data fields), its start-up
// flags and, on a small device, the kind of its variable list; with the
// ADD/MODIFY and Duplicate buttons. It owns its fields; the editor reads and
// fills them through it.
class NodePanel : public QWidget {
    Q_OBJECT
public:
    explicit NodePanel(QWidget* parent = nullptr);

    // Empty fields, for a new node in the selected group.
    void clear();
    void showNode(const core::mbus::TNodo& node);
    // Only a small device keeps a node's variables by position: elsewhere
    // the list kind is hidden and by type.
    void setSmallDevice(bool small);
    // MODIFY while a node is selected, ADD otherwise.
    void setModifying(bool modifying);

    // The address fields as typed.
    struct Address {
        bool primaryChosen = true;
        std::string primaryText;
        std::string secondaryText;
    };
    Address address() const;
    // The node's values other than its addresses, from the fields.
    void takeInto(core::mbus::TNodo& node) const;

signals:
    void addClicked();
    void duplicateClicked();

private:
    void addAddressRows(QGridLayout* grid, int& row);
    void addLabelRows(QGridLayout* grid, int& row);
    void addFlagRows(QGridLayout* grid, int& row);
    void setTips();
    void updateLabelChoice();

    bool smallDevice_ = false;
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
};

}  // namespace kelvaro::configurator::mbus_editor
