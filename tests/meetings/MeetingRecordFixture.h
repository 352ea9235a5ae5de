#pragma once

// Small builders for the meeting records that the file and e-mail tests render.

#include "MeetingTypes.h"

#include <QDateTime>

namespace MeetingRecordFixture {

// The recording start every rendered record uses: 3 March 2025, 14:05:09 local time.
inline const QDateTime kStart(QDate(2025, 3, 3), QTime(14, 5, 9));

inline TranscriptSegment segment(qint64 index, double timestamp, const Speaker &who, const QString &text)
{
    TranscriptSegment s;
    s.index = index;
    s.timestamp = timestamp;
    s.speaker = who;
    s.text = text;
    return s;
}

} // namespace MeetingRecordFixture
