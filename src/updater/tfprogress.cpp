/*
 * Follows a running transfer by polling the link ten times a second, and closes itself once the
 * link is idle. Cancel only asks the link to end and leaves the closing to the timer, while
 * closing the window stops the transfer directly. The link is borrowed, and the pointer to it is
 * dropped on closing.
 */
#include "updater/tfprogress.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QScreen>
#include <QVBoxLayout>

#include "link/update/update_link.h"
#include "qt_text/qt_text.h"
#include "updater/messages.h"

namespace kelvaro::updater {

TFprogress::TFprogress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFprogress"));
    setWindowTitle(qText(messages::kProgressTitle));
    setFixedSize(347, 136);
    setModal(false);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setAccessibleName(qText(messages::kProgressTitle));

    BitBtn1 = new QPushButton(qText(messages::kCancel), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    connect(BitBtn1, &QPushButton::clicked, this, &TFprogress::BitBtn1Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TFprogress::Timer1Timer);
}

// The link must stay alive until the window closes, since the timer reads it on each tick. The bar
// is reset because the same window serves one transfer after another.
void TFprogress::watch(link::UpdateLink* link) {
    link_ = link;
    ProgressBar1->setValue(0);
    if (screen() != nullptr) {
        move(screen()->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    show();
    Timer1->start();
}

void TFprogress::Timer1Timer() {
    if (link_ == nullptr) {
        Timer1->stop();
        return;
    }
    ProgressBar1->setValue(link_->progressPercent());
    if (link_->idle()) {
        Timer1->stop();
        close();
    }
}

void TFprogress::BitBtn1Click() {
    // A stop request: the block on the wire completes, then the link idles
    // and the timer closes the window.
    if (link_ != nullptr) {
        link_->cancel();
    }
}

void TFprogress::stop() {
    Timer1->stop();
    if (link_ != nullptr) {
        link_->stopTransfer();
        // Cleared so that a second stop() during the same close does nothing more.
        link_ = nullptr;
    }
}

// Escape arrives here without a closeEvent(). The close button reaches closeEvent() first, and
// QDialog's handler then calls reject(), so stop() runs twice and finds no link the second time.
void TFprogress::reject() {
    stop();
    QDialog::reject();
}

void TFprogress::closeEvent(QCloseEvent* event) {
    stop();
    QDialog::closeEvent(event);
}

}  // namespace kelvaro::updater
