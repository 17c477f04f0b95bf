/*
 * Runs a job's work in the background and brings its reports and outcome back to the window's
 * thread. start wraps the caller's work in a LineWork that opens a master; startOnLine opens the
 * port around it and gives both to task_. Reports go through PostingObserver and post, while the
 * outcome is a single text, empty for success, that is handed to `done`.
 */
#include "configurator/mbus_editor/mbus_job.h"

#include <exception>
#include <memory>

#include "configurator/common/path_text.h"

namespace kelvaro::configurator {

namespace wire = core::mbus_wire;

namespace {

// Passes the master's reports to the window's thread. The job outlives what
// is posted: its task drops what has not run when it goes.
class PostingObserver : public wire::MasterObserver {
public:
    explicit PostingObserver(MbusJob& job) : job_(&job) {}
    void progress(int done, int total, const std::string& what) override {
        // Captures the job and not the observer, which is a local of the work and may be gone when
        // this runs; `what` is only a reference, so its text is copied now.
        job_->post([job = job_, done, total, text = qText(what)] {
            if (job->onProgress) job->onProgress(done, total, text);
        });
    }
    void found(const wire::FoundMeter& meter) override {
        job_->post([job = job_, meter] {
            if (job->onFound) job->onFound(meter);
        });
    }
    void problem(const wire::ScanProblem& problem) override {
        job_->post([job = job_, problem] {
            if (job->onProblem) job->onProblem(problem);
        });
    }

private:
    MbusJob* job_;
};

// The text of what escaped from a job's work.
QString failureText(const std::exception_ptr& failure) {
    // Rethrowing is how the content of an exception_ptr is reached; it must not be null, which
    // startOnLine checks first.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return qText(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace

MbusJob::MbusJob(MbusLineService& line, QObject* parent) : QObject(parent), line_(line) {}

void MbusJob::start(const std::string& port, wire::MasterOptions options, Work work, std::function<void(QString)> done) {
    // Done before the lambda copies the options, so that the master gets the latency of this port.
    options = lineOptions(options, port);
    startOnLine(
        port,
        [this, options, work = std::move(work)](wire::BytePort& line, const std::atomic<bool>& cancel) {
            wire::Master master(line, options, &cancel);
            // A failed open ends the job with its message, and `work` is not called.
            if (auto opened = master.open(); !opened) return qText(opened.error().message);
            PostingObserver observer(*this);
            work(master, observer);
            return QString();
        },
        std::move(done));
}

void MbusJob::startOnLine(const std::string& port, LineWork work, std::function<void(QString)> done) {
    auto error = std::make_shared<QString>();  // written by the work, read in `done`
    task_.start(
        [this, port, work = std::move(work), error](BackgroundTask::Context& context) {
            // Owned by this lambda, so the line is released when the work returns or throws.
            auto line = line_.open(port);
            *error = line ? work(**line, context.cancelFlag()) : qText(line.error().message);
        },
        [error, done = std::move(done)](std::exception_ptr failure) { done(failure ? failureText(failure) : *error); });
}

}  // namespace kelvaro::configurator
