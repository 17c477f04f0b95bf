/*
 * Builds the tab pages for groups and for deleting, and sets the tips of the group fields. The
 * pages are made without a parent, so the caller has to put them into PageControl. That must
 * happen before setFieldTips, which needs the finished fields.
 */
#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/mbus_editor/tfmeter_bus_names.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator {

QWidget* TFMeter_Bus::buildBaudPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_BaudRate"));
    auto* form = new QFormLayout(page);
    CB_New_Group_Baud = tableCombo(page, "CB_New_Group_Baud", mbus::kBaudRateTexts);
    CB_New_Group_Par = tableCombo(page, "CB_New_Group_Par", mbus::kParityTexts);
    form->addRow(buddyLabel(page, txt::kLabelBaudrate, CB_New_Group_Baud), CB_New_Group_Baud);
    form->addRow(buddyLabel(page, txt::kLabelParity, CB_New_Group_Par), CB_New_Group_Par);
    // The caption for adding is only the start; updateCaptions changes it to the one for modifying
    // while a group is selected.
    btn_Add_Baud = commandButton(page, "btn_Add_Baud", txt::kAddGroup);
    form->addRow(btn_Add_Baud);
    return page;
}

QWidget* TFMeter_Bus::buildDeletePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Delete"));
    auto* layout = new QVBoxLayout(page);
    btn_Delete_Item = commandButton(page, "btn_Delete_Item", txt::kDeleteItem);
    layout->addWidget(btn_Delete_Item);
    layout->addStretch(1);
    return page;
}

// What the group fields mean for the device; the panels set their own.
void TFMeter_Bus::setFieldTips() {
    const mbus_editor::FieldTip tips[] = {
        {CB_New_Group_Baud, txt::tips::kBaudrate},
        {CB_New_Group_Par, txt::tips::kParity},
    };
    // Relies on the group page being tab 0. showTabOf counts on the same order: depth 1 leads to
    // tab 0.
    mbus_editor::setFieldTips(PageControl->widget(0), tips);
}

}  // namespace kelvaro::configurator
