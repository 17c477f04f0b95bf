#pragma once

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QPushButton;

namespace kelvaro::configurator {

// The options page of both update front-ends ("Panel1"): the four update
// options and the button that starts the updater. The check boxes start
// checked and keep the user's choice as long as the program runs.
class UpdateOptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit UpdateOptionsPage(QWidget* parent = nullptr);

    // The four option tokens in the order the updaters take them: "FW" or
    // "NO", "FR" or "NO", "PW" or "NO", "PR" or "NO".
    QStringList tokens() const;

    QPushButton* executeButton() const { return execute_; }

private:
    QCheckBox* firm_;
    QCheckBox* readFirm_;
    QCheckBox* proj_;
    QCheckBox* readProj_;
    QPushButton* execute_;
};

// The path of an updater program in the program folder, with the platform's
// executable suffix.
QString updaterProgram(const QString& programFolder, const QString& baseName);

}  // namespace kelvaro::configurator
