#pragma once

#include "MeetingFile.h"
#include "MeetingTypes.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// Where each transcript line of a meeting came from, for the echo test.
struct SegmentOrigins {
    QMap<qint64, MeetingStream> streams;
    QMap<qint64, double> durations; // seconds of the line's chunk
};

// The meetings whose review was closed (the next start, a fresh page, a reset) while chunks or
// notes of theirs were still under way, or before their file could be written. Each is set
// aside under its generation with its own file writer, as the one copy of that meeting: the
// lines that come back later and its notes are added to it and its file is written from it,
// never another meeting's. A meeting whose file could not be written is held, with whatever
// comes to it since, until a write works: each change writes it, and the owner tries it again
// at every stop and at the end of the program (retryUnsaved). A meeting goes once its file holds
// it and nothing of it is under way any more; one closed by the next start asks for its notes
// first, once its last chunk is in.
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
        // Its file does not hold it as it is: its last write failed.
        bool unsaved = false;
        // The user was told it is not saved (and is told once it is).
        bool toldUnsaved = false;
        // Its live copy (LiveMeetingFile::keep) holds it as it is now.
        bool kept = false;
    };
    struct Hooks {
        // Whether chunks of the meeting `generation` are still being transcribed.
        std::function<bool(quint64 generation)> chunksInFlight;
        // Asks for the notes of the meeting `generation` (its answer goes to notesArrived);
        // none: no notes are made.
        std::function<void(quint64 generation, const MeetingRecord &record)> askNotes;
        // The meeting's file `path` was written: it holds the meeting now. `afterAll`: the user
        // had been told it was not saved.
        std::function<void(const QString &path, bool afterAll)> written;
        // The meeting's file `path` (`lines` transcript lines) could not be written, and the
        // user has not been told yet: it is tried again later.
        std::function<void(const QString &path, std::size_t lines)> notWritten;
    };

    explicit ClosedMeetings(Hooks hooks);

    // Sets `meeting` aside as `generation` (replacing one there) and lets it go at once when
    // nothing of it is under way and its file holds it.
    void setAside(quint64 generation, Meeting meeting);
    // The meeting set aside as `generation`; null when there is none.
    Meeting *find(quint64 generation);
    // The generation of the meeting set aside whose file is `fileName` (the last one when
    // several are), if any.
    std::optional<quint64> generationOf(const QString &fileName) const;
    // The file names of the meetings whose notes have not come back yet.
    QStringList notesWaiting() const;
    // The meeting `generation` changed (a line came back, audio was kept, a line took its
    // text): its file is written now; whether it holds it. One that cannot be written is held
    // as unsaved.
    bool write(quint64 generation);
    // Writes again every meeting whose file does not hold it; those written go once nothing of
    // them is under way.
    void retryUnsaved();
    // The meetings whose file does not hold them, in the order set aside.
    std::vector<Meeting *> unsaved();
    // The meeting of the file `fileName` was deleted: whatever of it comes back later is
    // dropped, and its file is never written again.
    void forget(const QString &fileName);
    // Lets the meeting `generation` go when nothing of it is under way and its file holds it,
    // after asking for its notes when it still wants them.
    void finishIfDone(quint64 generation);
    // The notes asked for the meeting `generation` came back (nothing when the request failed):
    // written into its file.
    void notesArrived(quint64 generation, std::optional<EnhancedMeetingNotes> notes);

private:
    // Writes `meeting`'s file from its record; `changed`: its record changed since it was last
    // kept on disk.
    bool save(Meeting &meeting, bool changed);

    Hooks hooks_;
    std::map<quint64, Meeting> meetings_;
};
