#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

#include "core/mbus/checks.h"
#include "core/mbus/model.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

namespace kelvaro::configurator::mbus_editor {

// The network editor's "Variables" tab: what a variable of the selected
// node reads, in one of two layouts (by type, or by position on a small
// device), with the ADD/MODIFY button. It owns its fields and remembers
// what the last command took, so that entering several variables goes
// quickly.
class VariablePanel : public QWidget {
    Q_OBJECT
public:
    explicit VariablePanel(QWidget* parent = nullptr);

    // The fields a new variable starts with: enabled, no texts, and the type,
    // size, storage number and tariff the last command took.
    void startNew();
    void showVariable(const core::mbus::TVariabile& variable);
    // A network is opened: new variables start from the defaults again.
    void forgetLast();
    // By position only the description, "Enable", "Dim (bit)", "Length"
    // and "Position" are shown.
    void setByPosition(bool byPosition);
    bool byPosition() const { return byPosition_; }
    // MODIFY while a variable is selected, ADD otherwise.
    void setModifying(bool modifying);

    // The numbers as typed; the entry the check judges refers to them.
    struct Typed {
        std::string storage;
        std::string tariff;
        std::string length;
        std::string position;
    };
    Typed typed() const;
    core::mbus::VariableEntry entryOf(const Typed& typed, bool smallDevice) const;
    // The variable the fields describe, from an entry the check accepted;
    // `modifying` is the one it replaces (nullptr for a new one). The next new
    // variable starts from it.
    core::mbus::TVariabile take(const Typed& typed, const core::mbus::TVariabile* modifying);

signals:
    void addClicked();

private:
    void addTypeRows();
    void addVifeRow();
    void setTips();
    void updateEnabling();

    // What the last command took (see startNew).
    struct Last {
        std::int32_t type = 0;
        std::int32_t dim = 0;
        QString storage = QStringLiteral("0");
        QString tariff = QStringLiteral("0");
    };
    Last last_;
    bool byPosition_ = false;

    QFormLayout* form_ = nullptr;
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
};

}  // namespace kelvaro::configurator::mbus_editor
