#pragma once

// What the tests of the scan, read and verify windows share: the simulated
// M-Bus as their line, in-process, and finding a control by its name.

#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>
#include <thread>

#include "simulated_line_service.h"

namespace {

using kelvaro::test::BusPort;
using kelvaro::test::SimulatedLine;

template <typename T>
T* child(QWidget* parent, const char* name) {
    auto* w = parent->findChild<T*>(QLatin1String(name));
    if (!w) qFatal("no control %s", name);
    return w;
}

}  // namespace
