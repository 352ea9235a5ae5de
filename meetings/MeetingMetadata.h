#pragma once

#include "MeetingTextLayout.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

// The metadata block of a meeting file (MeetingFile.h) and the header line of the older plain-text
// files, read back.

// The values of a file's metadata block; a field keeps its default when its line is missing
// or does not parse.
struct MeetingMetadata {
    QString subject;
    QString duration;
    qint64 segments = 0;
    qint64 speakers = 0;
    QString meetingTemplate = QStringLiteral("general");
    QString mode = QStringLiteral("meeting");
    QMap<QString, QString> speakerNames; // custom name by speaker label
    QSet<QString> bookmarks;             // stamps
    QString userNotes;                   // "userNotes: ", which only files of older versions hold
};

struct LegacyHeader {
    QString duration;
    qint64 segments = 0;
    qint64 speakers = 0;
};

namespace MeetingLibrary {

MeetingMetadata parseMetaBlock(QStringView text);

LegacyHeader parseLegacyHeader(QStringView text);

} // namespace MeetingLibrary

namespace MeetingLibrary::files {

// The metadata of a markdown meeting text whose block `block` is (its title line as subject
// without one).
MeetingMetadata metadataIn(QStringView text, const std::optional<BlockRange> &block);

} // namespace MeetingLibrary::files
