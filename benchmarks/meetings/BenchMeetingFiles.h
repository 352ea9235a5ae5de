#pragma once

#include "MeetingFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

// Writes `record` into `folder` as the program saves a meeting, dated an hour ago as a user's
// saved meetings are (a file changed within the file times' grain is read again at every
// listing). Without the atomic writer's flush: the benchmarks need the files, not their safety.
inline void writeBenchMeetingFile(const QString &folder, const MeetingRecord &record)
{
    QFile file(QDir(folder).filePath(MeetingFile::fileName(*record.recordingStart)));
    if (file.open(QIODevice::WriteOnly))
        file.write((MeetingFile::notesMarkdown(record) + MeetingFile::metadataBlock(record)).toUtf8());
    file.close();
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}
