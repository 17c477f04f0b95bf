#pragma once

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QColor;
class QLabel;
class QPushButton;

namespace kelvaro::configurator {

// The options page of both update front-ends ("Panel1"): the four update
// options, what the update will use, the button that starts the updater,
// Back to the first page, and the updater's result. The check boxes start
// checked and keep the user's choice as long as the program runs.
class UpdateOptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit UpdateOptionsPage(QWidget* parent = nullptr);

    // The four option tokens in the order the updaters take them: "FW" or
    // "NO", "FR" or "NO", "PW" or "NO", "PR" or "NO".
    QStringList tokens() const;

    // With a write required, Execute is enabled only while "Firmware" or
    // "Project" is checked: reading back alone updates nothing.
    void setWriteRequired(bool required);
    // What the update will use, one line each.
    void setSummary(const QStringList& lines);
    // The updater's result; an empty text clears it.
    void showResult(const QString& text, const QColor& colour);

    QPushButton* executeButton() const { return execute_; }
    QPushButton* backButton() const { return back_; }
    // "Stop", hidden until a front-end shows it while its updater runs.
    QPushButton* stopButton() const { return stop_; }
    // What takes no input while the updater runs: the options, Back and
    // Execute (Stop stays usable).
    QList<QWidget*> controls() const;

private:
    void updateExecute();

    QCheckBox* firm_;
    QCheckBox* readFirm_;
    QCheckBox* proj_;
    QCheckBox* readProj_;
    QLabel* summary_;
    QLabel* result_;
    QPushButton* execute_;
    QPushButton* back_;
    QPushButton* stop_;
    bool writeRequired_ = false;
};

// The path of an updater program in the program folder, with the platform's
// executable suffix.
QString updaterProgram(const QString& programFolder, const QString& baseName);

}  // namespace kelvaro::configurator
