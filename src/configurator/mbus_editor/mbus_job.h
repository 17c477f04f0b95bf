#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <string>

#include "configurator/common/background_work.h"
#include "configurator/mbus_editor/mbus_line_service.h"
#include "core/mbus_wire/master.h"

namespace kelvaro::configurator {

// Runs one M-Bus job (a scan, a read-out) as a BackgroundTask, so the window
// stays live: opens the port, sets the line and hands the master to the work.
// The callbacks run on the window's thread; the worker shares only the cancel
// flag with it. Destroying the job cancels and waits for it (at most one
// exchange on the line).
class MbusJob : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(core::mbus_wire::Master&, core::mbus_wire::MasterObserver&)>;

    explicit MbusJob(MbusLineService& line, QObject* parent = nullptr);

    bool running() const { return task_.running(); }
    // Opens the port, sets the line and runs `work` with the allowance of
    // the port's kind (lineOptions); `done` gets the error text of opening,
    // or of what escaped from the work (empty when the work ran to its end).
    void start(const std::string& port, core::mbus_wire::MasterOptions options, Work work,
               std::function<void(QString)> done);
    // Opens the port and runs `work` on it, which sets the line itself (a
    // verify goes through the line settings of every group); `work` gives
    // an error text, empty when it ran.
    using LineWork = std::function<QString(core::mbus_wire::BytePort&, const std::atomic<bool>& cancel)>;
    void startOnLine(const std::string& port, LineWork work, std::function<void(QString)> done);
    void cancel() { task_.cancel(); }

    std::function<void(int, int, QString)> onProgress;
    std::function<void(const core::mbus_wire::FoundMeter&)> onFound;
    std::function<void(const core::mbus_wire::ScanProblem&)> onProblem;

    // Queues `f` to run on the window's thread; callable from the work.
    void post(std::function<void()> f) { task_.post(std::move(f)); }

private:
    MbusLineService& line_;
    // Last, so that it is destroyed (and the work waited for) first.
    BackgroundTask task_;
};

}  // namespace kelvaro::configurator
