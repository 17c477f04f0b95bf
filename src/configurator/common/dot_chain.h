#pragma once

#include <QList>
#include <QObject>

class QLineEdit;

namespace kelvaro::configurator {

// Address fields typed octet by octet: a "." typed in one field of the
// chain is not inserted; the focus moves on to the next field instead, when
// that field can take the focus. In the last field the "." is swallowed when
// swallowInLast is set and typed normally otherwise. Every other key is left
// to the field.
class DotChain : public QObject {
    Q_OBJECT
public:
    DotChain(QList<QLineEdit*> fields, bool swallowInLast, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QLineEdit*> fields_;
    bool swallowInLast_;
};

}  // namespace kelvaro::configurator
