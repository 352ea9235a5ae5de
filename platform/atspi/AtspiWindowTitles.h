#pragma once

#include <QList>
#include <QStringList>

// The window titles of running applications as the accessibility bus (AT-SPI2) knows them:
// the names of the top-level objects (frames) of each application whose process is listed.
//
// Spoken over QtDBus rather than libatspi, so that it may run on any thread (the call
// detector's worker). Every call to an application gives up after `callTimeoutMs`; an
// application that gives up once is not asked further. Nothing is switched on: without an
// enabled accessibility bus the result is empty.
namespace AtspiWindowTitles {

inline constexpr int callTimeoutMs = 300;

QStringList forProcesses(const QList<qint64> &pids);

} // namespace AtspiWindowTitles
