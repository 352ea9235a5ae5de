#pragma once

#include "AppLog.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

// The lines the program logged since this object was made (the log file is shared by every
// test of the process, so tests look only at what came after their start). The log's writer
// thread is flushed first each time, so every line logged before the call is seen.
class LogTail
{
public:
    LogTail() : start_((appLogFlush(), QFileInfo(logFilePath()).size())) {}

    QString text() const
    {
        appLogFlush();
        QFile file(logFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(start_);
        return QString::fromUtf8(file.readAll());
    }
    int count(const QString &needle) const { return int(text().count(needle)); }
    bool contains(const QString &needle) const { return text().contains(needle); }

private:
    qint64 start_;
};
