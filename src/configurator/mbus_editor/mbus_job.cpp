#include "configurator/mbus_editor/mbus_job.h"

#include <QMetaObject>

namespace kelvaro::configurator {

namespace wire = core::mbus_wire;

namespace {

// Passes the master's reports to the window's thread.
class PostingObserver : public wire::MasterObserver {
public:
    explicit PostingObserver(MbusJob& job) : job_(job) {}
    void progress(int done, int total, const std::string& what) override {
        const QString text = QString::fromStdString(what);
        // The observer ends with the work; the job outlives what it posts.
        MbusJob* job = &job_;
        job_.post([job, done, total, text] {
            if (job->onProgress) job->onProgress(done, total, text);
        });
    }
    void found(const wire::FoundMeter& meter) override {
        MbusJob* job = &job_;
        job_.post([job, meter] {
            if (job->onFound) job->onFound(meter);
        });
    }
    void problem(const wire::ScanProblem& problem) override {
        MbusJob* job = &job_;
        job_.post([job, problem] {
            if (job->onProblem) job->onProblem(problem);
        });
    }

private:
    MbusJob& job_;
};

}  // namespace

MbusJob::MbusJob(MbusLineService& line, QObject* parent) : QObject(parent), line_(line) {}

MbusJob::~MbusJob() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

void MbusJob::post(std::function<void()> f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); }

void MbusJob::start(const std::string& port, wire::MasterOptions options, Work work, std::function<void(QString)> done) {
    options = lineOptions(options, port);
    startOnLine(
        port,
        [this, options, work = std::move(work)](wire::BytePort& line, const std::atomic<bool>& cancel) {
            wire::Master master(line, options, &cancel);
            if (auto opened = master.open(); !opened) return QString::fromStdString(opened.error().message);
            PostingObserver observer(*this);
            work(master, observer);
            return QString();
        },
        std::move(done));
}

void MbusJob::startOnLine(const std::string& port, LineWork work, std::function<void(QString)> done) {
    if (thread_.joinable()) thread_.join();
    cancel_ = false;
    running_ = true;
    thread_ = std::thread([this, port, work = std::move(work), done = std::move(done)] {
        QString error;
        auto line = line_.open(port);
        if (!line) error = QString::fromStdString(line.error().message);
        else error = work(**line, cancel_);
        post([this, error, done] {
            running_ = false;
            done(error);
        });
    });
}

}  // namespace kelvaro::configurator
