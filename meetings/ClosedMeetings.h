#pragma once

#include "MeetingFile.h"
#include "MeetingTypes.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

// Where each transcript line of a meeting came from, for the echo test.
struct SegmentOrigins {
    QMap<qint64, MeetingStream> streams;
    QMap<qint64, double> durations; // seconds of the line's chunk
};

// The meetings whose review was closed (the next start, a fresh page, a reset) while chunks or
// notes of theirs were still under way. Each is set aside under its generation with its own
// file writer: the lines that come back later and its notes go into its own file, never into
// another meeting. A meeting goes once nothing of it is under way any more; one closed by the
// next start asks for its notes first, once its last chunk is in.
//
// Main thread only.
class ClosedMeetings final
{
public:
    struct Meeting {
        MeetingRecord record;
        MeetingFileWriter writer;
        SegmentOrigins origins;
        bool notesWanted = false; // ask for notes once its last chunk is in
        bool notesInFlight = false;
    };
    struct Hooks {
        // Whether chunks of the meeting `generation` are still being transcribed.
        std::function<bool(quint64 generation)> chunksInFlight;
        // Asks for the notes of the meeting `generation` (its answer goes to notesArrived);
        // none: no notes are made.
        std::function<void(quint64 generation, const MeetingRecord &record)> askNotes;
        // A meeting's file was written again.
        std::function<void()> written;
    };

    explicit ClosedMeetings(Hooks hooks);

    // Sets `meeting` aside as `generation` (replacing one there) and lets it go at once when
    // nothing of it is under way.
    void setAside(quint64 generation, Meeting meeting);
    // The meeting set aside as `generation`; null when there is none.
    Meeting *find(quint64 generation);
    // The generation of the meeting set aside whose file is `fileName` (the last one when
    // several are), if any.
    std::optional<quint64> generationOf(const QString &fileName) const;
    // The file names of the meetings whose notes have not come back yet.
    QStringList notesWaiting() const;
    // Lets the meeting `generation` go when nothing of it is under way, after asking for its
    // notes when it still wants them.
    void finishIfDone(quint64 generation);
    // The notes asked for the meeting `generation` came back (nothing when the request failed):
    // written into its file.
    void notesArrived(quint64 generation, std::optional<EnhancedMeetingNotes> notes);

private:
    Hooks hooks_;
    std::map<quint64, Meeting> meetings_;
};
