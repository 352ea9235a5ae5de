/*
 * Forks children that parse and expand calendar files, and collects their results from a pipe
 * frame by frame, with a new child after one is lost. The child sends a Begin and then a Done
 * frame for each file; the parent takes Begin as a fresh deadline and Done as a result to store.
 * Two indices carry the recovery: the first file without a result and the file last announced.
 * Writer and reader must agree on the order of the fields, so a change on one side needs the same
 * change on the other.
 */
#include "CalendarReader.h"

#include "WriteAll.h"

#include <QDataStream>
#include <QIODevice>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// One frame on the pipe: its length (4 bytes, host order), then a QDataStream of the index of
// the file, the kind (Begin or Done) and, for Done, the outcome and the occurrences.
enum class Frame : qint32 { Begin = 1, Done = 2 };
// A longer length is taken as a damaged stream, so the parent does not go on buffering for it.
constexpr quint32 maxFrameBytes = 256u * 1024 * 1024;

// The attendee count goes before the list because the reader has no other way to tell where the
// attendees end and the url begins.
QDataStream &operator<<(QDataStream &out, const CalendarEvent &event)
{
    out << event.identifier << event.title << event.start << event.end << event.allDay << event.hasAttendees
        << qint32(event.attendees.size());
    for (const auto &attendee : event.attendees)
        out << attendee.email << attendee.isCurrentUser << attendee.declined;
    return out << event.url << event.notes << event.location;
}

QDataStream &operator>>(QDataStream &in, CalendarEvent &event)
{
    qint32 count = 0;
    in >> event.identifier >> event.title >> event.start >> event.end >> event.allDay >> event.hasAttendees >> count;
    // The status check ends the loop at the first failed read, so a wrong count cannot keep it
    // appending empty attendees.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        CalendarEvent::Attendee attendee;
        in >> attendee.email >> attendee.isCurrentUser >> attendee.declined;
        event.attendees.append(attendee);
    }
    return in >> event.url >> event.notes >> event.location;
}

bool writeFrame(int fd, const QByteArray &payload)
{
    const quint32 length = quint32(payload.size());
    return writeAll(fd, QByteArray(reinterpret_cast<const char *>(&length), sizeof length) + payload);
}

// The child's whole life: never returns.
[[noreturn]] void runChild(int fd, pid_t parent, const std::vector<CalendarReader::Source> &sources, size_t first,
                           const QDateTime &from, const QDateTime &to, const QStringList &userEmails,
                           const CalendarReader::Params &params)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may die between fork and prctl, and then no death signal would come. The child
    // has a new parent by then, which this comparison notices.
    if (::getppid() != parent)
        ::_exit(1);
    // A signal meant for the program (the session's SIGTERM to the group) ends the child
    // plainly rather than running the program's handlers.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2})
        ::signal(sig, SIG_DFL);
    // An exception must not leave this function: it would unwind into the copy of the caller's
    // stack that fork made.
    try {
        for (size_t i = first; i < sources.size(); ++i) {
            {
                QByteArray payload;
                QDataStream out(&payload, QIODevice::WriteOnly);
                // Sent before any work on the file, so that the parent knows which file to blame
                // if nothing more comes.
                out << qint32(i) << qint32(Frame::Begin);
                if (!writeFrame(fd, payload))
                    ::_exit(1);
            }
            if (params.inChildBeforeFile)
                params.inChildBeforeFile(sources[i].path);
            CalendarReader::Outcome outcome = CalendarReader::Outcome::NoCalendar;
            std::vector<CalendarEvent> events;
            IcsCalendarFile file(sources[i].path);
            if (file.parse(sources[i].contents)) {
                // The budget can be asked about only after this call, which resets and then sets
                // the flag that exceededBudget() reports.
                events = file.occurrences(from, to, userEmails, params.budget);
                outcome = file.exceededBudget() ? CalendarReader::Outcome::OverBudget : CalendarReader::Outcome::Read;
            } else if (file.nestedTooDeeply()) {
                outcome = CalendarReader::Outcome::TooDeep;
            }
            QByteArray payload;
            QDataStream out(&payload, QIODevice::WriteOnly);
            out << qint32(i) << qint32(Frame::Done) << qint32(outcome) << qint32(events.size());
            for (const auto &event : events)
                out << event;
            if (!writeFrame(fd, payload))
                ::_exit(1);
        }
    } catch (...) {
        ::_exit(1);
    }
    ::_exit(0);
}

// The child's wait status.
int reap(pid_t child)
{
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated. The call blocks until the
    // child has ended.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

std::vector<CalendarReader::Result> CalendarReader::read(const std::vector<Source> &sources, const QDateTime &from,
                                                         const QDateTime &to, const QStringList &userEmails)
{
    return read(sources, from, to, userEmails, Params());
}

std::vector<CalendarReader::Result> CalendarReader::read(const std::vector<Source> &sources, const QDateTime &from,
                                                         const QDateTime &to, const QStringList &userEmails,
                                                         const Params &params)
{
    // Each outcome starts as Invalid, which the recovery below reads as "no result yet".
    std::vector<Result> results(sources.size());
    size_t next = 0; // the first file without a result
    while (next < sources.size()) {
        int fds[2];
        // O_CLOEXEC keeps the pipe out of programs that other threads start; a write end held
        // there would delay the end of file.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            for (size_t i = next; i < sources.size(); ++i)
                results[i].outcome = Outcome::Failed;
            break;
        }
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        // Each side closes the end it does not use. The parent's own copy of the write end would
        // otherwise keep read() from ever returning 0. runChild does not return, so only the
        // parent goes on below.
        if (child == 0) {
            ::close(fds[0]);
            runChild(fds[1], parent, sources, next, from, to, userEmails, params);
        }
        ::close(fds[1]);
        if (child < 0) {
            ::close(fds[0]);
            for (size_t i = next; i < sources.size(); ++i)
                results[i].outcome = Outcome::Failed;
            break;
        }

        // Read frames until the child is done, dies, or overruns the file it is on.
        QByteArray buffer;
        // Starting at next means that a child which dies before its first Begin still costs that
        // file, so the next child starts further on instead of repeating the same failure.
        size_t current = next;
        auto deadline = Clock::now() + std::chrono::milliseconds(params.fileTimeoutMs);
        bool timedOut = false;
        bool ended = false;
        while (!ended) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                timedOut = true;
                break;
            }
            pollfd waitFor{fds[0], POLLIN, 0};
            // The wait is cut into slices of at most a second; after an empty slice or an
            // interrupted one the loop works out the remaining time again.
            const int ready = ::poll(&waitFor, 1, int(std::min<qint64>(left, 1000)));
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0)
                continue;
            char chunk[65536];
            const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ended = true; // the child closed the pipe: done, or died
                break;
            }
            buffer.append(chunk, qsizetype(n));
            // Whole frames.
            bool malformed = false;
            // One read may bring part of a frame or several. A Begin payload is two 4-byte
            // numbers, so its frame takes 12 bytes: with 10 in the buffer, 10 - 4 = 6 is less than
            // 8 and the loop waits for more.
            while (buffer.size() >= 4) {
                quint32 length = 0;
                memcpy(&length, buffer.constData(), sizeof length);
                if (length > maxFrameBytes) {
                    malformed = true;
                    break;
                }
                if (quint32(buffer.size() - 4) < length)
                    break;
                const QByteArray payload = buffer.mid(4, qsizetype(length));
                buffer.remove(0, qsizetype(length) + 4);
                QDataStream in(payload);
                qint32 index = -1, kind = 0;
                in >> index >> kind;
                // The index addresses the results, so it is checked before anything is stored
                // under it.
                if (index < 0 || size_t(index) >= sources.size()) {
                    malformed = true;
                    break;
                }
                if (kind == qint32(Frame::Begin)) {
                    current = size_t(index);
                    // Each file gets the full time, however long the ones before it took.
                    deadline = Clock::now() + std::chrono::milliseconds(params.fileTimeoutMs);
                    continue;
                }
                qint32 outcome = 0, count = 0;
                in >> outcome >> count;
                Result &result = results[size_t(index)];
                for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
                    CalendarEvent event;
                    in >> event;
                    result.events.push_back(std::move(event));
                }
                // A payload that ends too early leaves the stream in an error state, and the file
                // then counts as Failed whatever outcome was sent.
                result.outcome = in.status() == QDataStream::Ok ? Outcome(outcome) : Outcome::Failed;
                // From here on the death of the child no longer costs this file.
                next = size_t(index) + 1;
            }
            if (malformed)
                break;
        }
        ::close(fds[0]);
        // The kill has to come before the reaping, which would otherwise wait for a child that may
        // never end. It also covers a failed poll and a malformed frame.
        if (timedOut || !ended)
            ::kill(child, SIGKILL);
        const int status = reap(child);
        if (params.childReaped)
            params.childReaped(status);
        // The file the child was on when it overran or died has no result: it is lost, and the
        // next child begins after it.
        if (next < sources.size() && results[next].outcome == Outcome::Invalid && current >= next) {
            // With four files and a child that hangs on index 2, files 0 and 1 have their results
            // and both next and current are 2. File 2 becomes TimedOut, next becomes 3, and a new
            // child takes the last file. A child that dies after a Done but before the following
            // Begin has current below next, so no file is charged.
            results[current].outcome = timedOut ? Outcome::TimedOut : Outcome::Failed;
            for (size_t i = next; i < current; ++i)
                results[i].outcome = Outcome::Failed;
            next = current + 1;
        }
    }
    return results;
}
