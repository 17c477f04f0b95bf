#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "configurator/mbus_editor/mbus_line_service.h"
#include "core/mbus_wire/master.h"

namespace kelvaro::configurator {

// Runs one scan or read-out on a worker thread, so the window stays live.
// The callbacks run on the window's thread (queued); the worker shares only
// the cancel flag with it. Destroying the job cancels and waits for it (at
// most one exchange on the line).
class MbusJob : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(core::mbus_wire::Master&, core::mbus_wire::MasterObserver&)>;

    explicit MbusJob(MbusLineService& line, QObject* parent = nullptr);
    ~MbusJob() override;

    bool running() const { return running_; }
    // Opens the port, sets the line and runs `work` with the allowance of
    // the port's kind (lineOptions); `done` gets the error text of opening
    // (empty when the work ran).
    void start(const std::string& port, core::mbus_wire::MasterOptions options, Work work,
               std::function<void(QString)> done);
    // Opens the port and runs `work` on it, which sets the line itself (a
    // verify goes through the line settings of every group); `work` gives
    // an error text, empty when it ran.
    using LineWork = std::function<QString(core::mbus_wire::BytePort&, const std::atomic<bool>& cancel)>;
    void startOnLine(const std::string& port, LineWork work, std::function<void(QString)> done);
    void cancel() { cancel_ = true; }

    std::function<void(int, int, QString)> onProgress;
    std::function<void(const core::mbus_wire::FoundMeter&)> onFound;
    std::function<void(const core::mbus_wire::ScanProblem&)> onProblem;

    // Queues `f` to run on this object's thread.
    void post(std::function<void()> f);

private:
    MbusLineService& line_;
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    bool running_ = false;
};

}  // namespace kelvaro::configurator
