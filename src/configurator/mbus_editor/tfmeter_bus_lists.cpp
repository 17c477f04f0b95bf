// Meter lists: import with a preview, export of the whole network.

#include "configurator/mbus_editor/tfmeter_bus.h"

#include "configurator/common/path_text.h"
#include "configurator/mbus_editor/import_preview.h"
#include "configurator/mbus_editor/tfmeter_bus_names.h"
#include "core/mbus/meter_list.h"
#include "core/util/atomic_file.h"

namespace kelvaro::configurator {

// Up to the accepted preview only a plan is built; the network changes in addToNetwork at the end,
// as one command.
void TFMeter_Bus::importList() {
    const QString file = services_.files.openFile(this, qText(txt::kImportCaption), QString(), qText(txt::kListFilter));
    if (file.isEmpty()) return;
    auto table = mbus::readMeterList(toPath(file));
    if (!table) {
        services_.messages.error(this, qText(table.error().message));
        return;
    }
    auto plan = mbus::planMeterImport(network_, *table, smallDevice_);
    // Has to see the plan before the preview is built from it and before blocked() is asked.
    mbus::checkImageSpace(plan, network_, projectDir_);
    txt::TFImportPreview preview(plan, file, this);
    // A blocked plan adds nothing, even if the preview was accepted.
    if (preview.exec() != QDialog::Accepted || plan.blocked()) return;
    mbus::TMBusNetwork additions = std::move(plan.additions);
    if (plan.title) additions.Title = *plan.title;
    addToNetwork(std::move(additions), qText(txt::kEditImport));
}

// Writes the network as it stands in the editor, whatever is selected. An empty file name means
// the dialog was cancelled.
void TFMeter_Bus::exportList() {
    const QString file = services_.files.saveFile(this, qText(txt::kExportCaption), QString(), qText(txt::kCsvFilter));
    if (file.isEmpty()) return;
    if (auto written = core::util::writeFileAtomic(toPath(file), mbus::meterListCsv(network_)); !written)
        services_.messages.error(this, qText(written.error().message));
}

}  // namespace kelvaro::configurator
