#pragma once

#include <QString>

// The meetings folder's lock, an advisory flock() on the folder itself (no file of its own):
// every program that records a meeting into the folder holds it shared while the meeting's live
// file (LiveMeetingFile.h) is there, and the recovery of meetings left by an ended program
// (MeetingRecovery.h) takes it exclusively, so that it never takes the live file of a meeting
// still being recorded (in another session of the same user, or by this program's first
// meeting while the recovery runs at launch) for a leftover. Locks of one process on two
// descriptors exclude each other too. A file system without flock() (some network homes) gives
// every lock as held: the single running copy per session is then the only guard.
class MeetingFolderLock final
{
public:
    enum class Kind { Invalid, Shared, ExclusiveIfFree };

    // The longest a shared lock waits (it is taken on the main thread too): a holder that never
    // lets go (a stopped process) costs at most this, after which the work goes ahead
    // unlocked, held() false, and one line is logged.
    static constexpr int kSharedWaitMs = 1000;

    // Shared: waits while the recovery holds the folder (a few milliseconds), at most
    // `sharedWaitMs`. ExclusiveIfFree: never waits; held() is false when a meeting is being
    // recorded. A folder that cannot be opened gives no lock and held() false.
    MeetingFolderLock(const QString &directory, Kind kind, int sharedWaitMs = kSharedWaitMs);
    ~MeetingFolderLock();

    MeetingFolderLock(const MeetingFolderLock &) = delete;
    MeetingFolderLock &operator=(const MeetingFolderLock &) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};
