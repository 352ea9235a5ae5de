#include "AppLog.h"

#include "DataFolder.h"
#include "WriteAll.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The log's size bound: a file that a line would take past 10 MiB is moved aside as
// "Orvella.log.1" (replacing the one before) and a new one begun, so the two hold at most
// 20 MiB and always the newest 10 MiB of lines: a fault that logs without end cannot fill the
// disk.
constexpr off_t maxLogFileBytes = 10 * 1024 * 1024;

QString stateHome()
{
    const QByteArray env = qgetenv("XDG_STATE_HOME");
    // The XDG rules say a relative value is invalid and must be ignored.
    if (!env.isEmpty() && env.startsWith('/'))
        return QString::fromLocal8Bit(env);
    return QDir::homePath() + QStringLiteral("/.local/state");
}

class LogFile
{
public:
    // `lines`: whole lines, one or many (the writer hands over what was queued in one go).
    void append(const QByteArray &lines)
    {
        std::lock_guard lock(mutex_);
        QByteArrayView rest(lines);
        while (!rest.isEmpty()) {
            // The file may have been deleted or replaced since (a user clearing logs, a cleaner,
            // another instance's rotation): lines written to an unlinked file would be lost, so
            // open the path again. A failed open is tried again at the next line.
            if (fd_ >= 0 && isGone())
                closeFile();
            if (fd_ < 0)
                open();
            if (fd_ < 0)
                return;
            struct stat status {};
            const qint64 size = ::fstat(fd_, &status) == 0 ? qint64(status.st_size) : 0;
            const qint64 room = maxLogFileBytes - size;
            if (rest.size() <= room) {
                writeAll(fd_, rest);
                return;
            }
            // The whole lines that fit go here, the rest into the next file; a file that holds
            // nothing yet takes at least one line, however long.
            qsizetype cut = room > 0 ? rest.first(room).lastIndexOf('\n') + 1 : 0;
            if (cut == 0 && size == 0) {
                cut = rest.indexOf('\n') + 1;
                if (cut == 0)
                    cut = rest.size();
            }
            writeAll(fd_, rest.first(cut));
            rest = rest.sliced(cut);
            if (!rest.isEmpty() && !rotate()) {
                writeAll(fd_, rest); // a log that cannot be moved aside keeps every line
                return;
            }
        }
    }

private:
    // The full log becomes "Orvella.log.1" (replacing the one before) and a new file is opened
    // at the next line. Under the file's lock, and only while the path still names it: two
    // instances that fill it at once move it aside once, the second writing on into the
    // first's new file. False when it could not be moved.
    bool rotate()
    {
        ::flock(fd_, LOCK_EX);
        bool moved = true;
        if (!isGone()) {
            const QByteArray path = QFile::encodeName(logFilePath());
            moved = ::rename(path.constData(), (path + ".1").constData()) == 0;
        }
        ::flock(fd_, LOCK_UN);
        if (moved)
            closeFile();
        return moved;
    }

    void open()
    {
        const QString path = logFilePath();
        // What the program did can tell what the user dictated: the folder is private.
        DataFolder::ensureFolder(QFileInfo(path).absolutePath());
        // Non-blocking, and regular files only: a FIFO in the log's place must not hold the
        // program at its first line.
        fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                     0600);
        struct stat status {};
        if (fd_ >= 0 && (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)))
            closeFile();
        if (fd_ >= 0)
            ::fchmod(fd_, 0600);  // a log an older version left readable by others
    }

    bool isGone() const
    {
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd_, &opened) != 0 || opened.st_nlink == 0)
            return true;
        if (::stat(QFile::encodeName(logFilePath()).constData(), &named) != 0)
            return true;
        return named.st_ino != opened.st_ino || named.st_dev != opened.st_dev;
    }

    void closeFile()
    {
        ::close(fd_);
        fd_ = -1;
    }

    std::mutex mutex_;
    int fd_ = -1;
};

// What the writer thread uses is never destroyed, like the writer itself: the statics made after
// the writer's exit handler was registered are destroyed before that handler runs, while the
// writer may still be writing what was queued before the exit.
LogFile &logFile()
{
    static LogFile *const file = new LogFile;
    return *file;
}

std::mutex &stderrMutex()
{
    static std::mutex *const m = new std::mutex;
    return *m;
}

// Lines out: the file, then standard error (a pipe nobody reads must not hold the file back).
void writeLine(const QByteArray &bytes)
{
    logFile().append(bytes);
    std::lock_guard lock(stderrMutex());
    writeAll(STDERR_FILENO, bytes);
}

// The queue between the callers and the writer thread. Callers push onto a lock-free stack; the
// writer takes the whole stack in one exchange, turns it into the order of the pushes and
// writes it out, so no caller ever waits for the writer, nor for another caller. The log has a
// thread of its own rather than a task: the pool's threads may all be busy on the network or
// with files, and lines are logged before the pool exists and after it has been drained.
class LogWriter
{
public:
    LogWriter()
    {
        thread_ = std::thread([this] { run(); });
        // At exit the queue is written before the program's statics go; a child forked
        // without exec has no writer thread, so it writes its own lines.
        std::atexit([] { writer().stop(); });
        ::pthread_atfork(nullptr, nullptr, [] { writer().forked(); });
    }

    static LogWriter &writer()
    {
        // Never destroyed: lines logged by the destructors of other statics are written too.
        static LogWriter *const instance = new LogWriter;
        return *instance;
    }

    // Queues `line`; false when the writer has stopped, and the caller must write it.
    bool post(QByteArray &&line)
    {
        if (!enter())
            return false;
        push(new Entry{std::move(line)});
        leave();
        return true;
    }

    void flush()
    {
        if (!enter()) {
            waitUntilFinished();
            return;
        }
        auto *marker = new Entry;
        std::future<void> written = marker->written.emplace().get_future();
        push(marker);
        leave();
        written.wait();
    }

    // Writes what was queued, ends the thread and leaves later lines to their callers.
    void stop()
    {
        if (stopped_.exchange(true))
            return;
        while (posting_.load() != 0)
            std::this_thread::yield();
        auto *last = new Entry;
        last->last = true;
        push(last);
        // A writer stuck on standard error (a full pipe nobody reads) must not hold the exit:
        // it gets a few seconds, then the process ends without it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!finished_.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (finished_.load()) {
            thread_.join();
            return;
        }
        thread_.detach();
        finished_.store(true);
        finished_.notify_all();
    }

    // In a child after fork(): only the forking thread exists. What the parent had queued is
    // the parent's to write.
    void forked()
    {
        stopped_.store(true);
        posting_.store(0);
        head_.store(nullptr);
        finished_.store(true);
    }

    // Once the writer has stopped, a line is written by its caller, after everything queued.
    void waitUntilFinished() { finished_.wait(false); }

private:
    struct Entry {
        QByteArray line;
        std::optional<std::promise<void>> written; // a flush: kept when the lines before it are out
        bool last = false;                         // the writer ends after the lines before it
        Entry *next = nullptr;
    };

    // `posting_` and `stopped_` are a handshake: stop() pushes its last entry only once no
    // caller can still be pushing, and every caller that comes later sees `stopped_`.
    bool enter()
    {
        posting_.fetch_add(1);
        if (!stopped_.load())
            return true;
        posting_.fetch_sub(1);
        return false;
    }
    void leave() { posting_.fetch_sub(1); }

    void push(Entry *entry)
    {
        Entry *old = head_.load(std::memory_order_relaxed);
        do {
            entry->next = old;
        } while (!head_.compare_exchange_weak(old, entry, std::memory_order_release, std::memory_order_relaxed));
        if (!old) {
            // The queue was empty: the writer may be asleep.
            wake_.fetch_add(1, std::memory_order_release);
            wake_.notify_one();
        }
    }

    void run()
    {
        ::pthread_setname_np(::pthread_self(), "orvella-log");
        for (;;) {
            const std::uint32_t seen = wake_.load(std::memory_order_acquire);
            Entry *taken = head_.exchange(nullptr, std::memory_order_acquire);
            if (!taken) {
                wake_.wait(seen, std::memory_order_acquire);
                continue;
            }
            Entry *first = nullptr; // the stack reversed: the oldest line first
            while (taken) {
                Entry *next = taken->next;
                taken->next = first;
                first = taken;
                taken = next;
            }
            QByteArray batch;
            bool last = false;
            while (first) {
                Entry *entry = first;
                first = entry->next;
                if (entry->written || entry->last) {
                    writeBatch(batch);
                    if (entry->written)
                        entry->written->set_value();
                    last = last || entry->last;
                } else {
                    batch += entry->line;
                }
                delete entry;
            }
            writeBatch(batch);
            if (last)
                break;
        }
        finished_.store(true);
        finished_.notify_all();
    }

    // The lines taken in one go, each to standard error and the file in one write.
    static void writeBatch(QByteArray &batch)
    {
        if (batch.isEmpty())
            return;
        writeLine(batch);
        batch.clear();
    }

    std::atomic<Entry *> head_{nullptr};
    std::atomic<std::uint32_t> wake_{0};
    std::atomic<int> posting_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

} // namespace

const QString &logFilePath()
{
    // Never destroyed: the writer thread reads it for every line, up to the end (see logFile()).
    static const QString *const path = new QString(stateHome() + QStringLiteral("/Orvella/Orvella.log"));
    return *path;
}

void appLog(const QString &message)
{
    // One message, one line: a line break in it (a recogniser's or a model's text quoted) is
    // written as "\n" or "\r", so that no text can write a line that reads as the program's own.
    QString escaped = message;
    escaped.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
    QByteArray line = (escaped + QLatin1Char('\n')).toUtf8();
    LogWriter &writer = LogWriter::writer();
    if (writer.post(std::move(line)))
        return;
    // "line" was not taken: the writer has stopped (exit).
    writer.waitUntilFinished();
    writeLine(line);
}

void appLogFlush()
{
    LogWriter::writer().flush();
}
