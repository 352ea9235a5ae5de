#pragma once

// What the session tests of saved meetings share: a guest's home whose meetings folder starts
// empty, controls of the running program pressed by name, a meeting's row found on the
// Meetings tab, and a file read as text.
#include "DataFolder.h"
#include "RunningProgram.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

namespace MeetingSession {

// The file's text; empty when it cannot be read.
inline QString readText(const QString &path)
{
    return QString::fromUtf8(TestEnvironment::readFile(path));
}

// A guest who has been through onboarding (without a tray the main window opens), with no
// meeting saved; the meetings folder's path (it may not exist).
inline QString seedGuestWithoutMeetings()
{
    RunningProgram::seedOnboardedGuest();
    const QString meetings = DataFolder::filePath(QStringLiteral("meetings"));
    QDir(meetings).removeRecursively();
    return meetings;
}

inline void press(const QStringList &names)
{
    QString error;
    ASSERT_TRUE(RunningProgram::press(names, &error)) << qPrintable(error);
}

// On the Meetings tab: the name of the row on "All meetings" that begins with `begins` (the
// last of them), once it shows. Empty when none shows within a minute.
inline QString meetingRow(const QString &begins)
{
    QString row;
    TestEnvironment::waitFor(
        [&] {
            for (const RunningProgram::Element &element : RunningProgram::tree(QStringLiteral("All meetings"))) {
                if (element.role == QStringLiteral("push button") && element.name.startsWith(begins))
                    row = element.name;
            }
            return !row.isEmpty();
        },
        std::chrono::seconds(60));
    return row;
}

} // namespace MeetingSession
