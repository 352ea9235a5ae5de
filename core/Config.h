#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "SerialQueue.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class QFileSystemWatcher;

// The 35 user settings, in file order: X(type, field, setter, "json key", default).
// One list feeds the fields, their accessors, loading and saving, so they cannot drift apart.
#define ORVELLA_CONFIG_FIELDS(X)                                                                   \
    X(QString, hotkey, setHotkey, "hotkey", QStringLiteral("ctrl_l"))                              \
    X(QString, whisperModel, setWhisperModel, "whisper_model", QStringLiteral("base"))             \
    X(QString, language, setLanguage, "language", QStringLiteral("auto"))                          \
    X(bool, playSounds, setPlaySounds, "play_sounds", true)                                        \
    X(QString, soundScheme, setSoundScheme, "sound_scheme", QStringLiteral("gentle"))              \
    X(qint64, sampleRate, setSampleRate, "sample_rate", 16000)                                     \
    X(bool, showOverlay, setShowOverlay, "show_overlay", true)                                     \
    X(bool, continuousMode, setContinuousMode, "continuous_mode", false)                           \
    X(bool, voiceCommands, setVoiceCommands, "voice_commands", true)                               \
    X(bool, silenceNotification, setSilenceNotification, "silence_notification", true)             \
    X(bool, voiceIsolation, setVoiceIsolation, "voice_isolation", false)                           \
    X(bool, smartRewrite, setSmartRewrite, "smart_rewrite", true)                                  \
    X(bool, autoCapitalize, setAutoCapitalize, "auto_capitalize", true)                            \
    X(bool, showAppInPill, setShowAppInPill, "show_app_in_pill", true)                             \
    X(bool, offlineMode, setOfflineMode, "offline_mode", false)                                    \
    X(QString, outputMode, setOutputMode, "output_mode", QStringLiteral("transcribe"))             \
    X(QStringList, customVocabulary, setCustomVocabulary, "custom_vocabulary", {})                 \
    X(QStringList, professionVocabulary, setProfessionVocabulary, "profession_vocabulary", {})     \
    X(QString, smartRewriteModel, setSmartRewriteModel, "smart_rewrite_model", QStringLiteral("groq")) \
    X(QString, sttEngine, setSttEngine, "stt_engine", QStringLiteral("stt80"))                     \
    X(QString, smartRewriteStyle, setSmartRewriteStyle, "smart_rewrite_style", QStringLiteral("full")) \
    X(QString, deviceId, setDeviceId, "device_id", QString())                                      \
    X(QString, profession, setProfession, "profession", QString())                                 \
    X(QString, dictationMode, setDictationMode, "dictation_mode", QStringLiteral("work"))          \
    X(QStringList, lawyerPracticeAreas, setLawyerPracticeAreas, "lawyer_practice_areas", {})       \
    X(QString, professionRole, setProfessionRole, "profession_role", QString())                    \
    X(QStringList, professionSpecialties, setProfessionSpecialties, "profession_specialties", {})  \
    X(QStringList, dictationTypes, setDictationTypes, "dictation_types", {})                       \
    X(QStringList, meetingEmailRecipients, setMeetingEmailRecipients, "meeting_email_recipients", {}) \
    X(bool, historyEnabled, setHistoryEnabled, "history_enabled", true)                            \
    X(QString, micMode, setMicMode, "mic_mode", QStringLiteral("studio"))                          \
    X(bool, calendarMeetingDetection, setCalendarMeetingDetection, "calendar_meeting_detection", false) \
    X(bool, autoStartCalendarMeetings, setAutoStartCalendarMeetings, "auto_start_calendar_meetings", false) \
    X(bool, callDetection, setCallDetection, "call_detection", true)                               \
    X(QString, meetingSource, setMeetingSource, "meeting_source", QStringLiteral("auto"))

// The application's settings, stored as one JSON object in ~/.murmo/config.json.
//
// Every subsystem reads and assigns the fields through the accessors. Accessors and saves are
// safe from any thread: reads return copies, saves are serialised and atomic.
//
// Each field announces its own change: assigning a value that differs from the stored one emits
// `<field>Changed(value)` on the main thread (at once when assigned there, queued otherwise, then
// carrying the field's value at delivery). Whoever reacts to a setting (the key listener, the
// tray menu, the calendar watcher, the windows that show it) connects to that signal; writers
// never post anything themselves. Loading announces nothing.
//
// One way to save: saveInBackground() returns at once (the values in memory are already the new
// ones) and leaves the write to a serial writer (a SerialQueue): one write at a time, each of
// the newest values, so saves that pile up while a write runs become one write. The write holds
// the cross-process lock, which another process may keep for seconds: the main thread never
// waits on it. flush() waits for every save asked for so far (the application flushes before it
// ends; tests and tools flush to read the file); destroying the object runs what is still queued.
//
// Loading and saving hold a cross-process lock on "config.json.lock", so two processes that
// start at once agree on one device id.
//
// Another writer of the file (another copy of the program, a tool, the user's editor): every
// save is a read-modify-write under that lock. It first reads the file when it changed since
// this object last read or wrote it, and takes over each field the other writer changed, unless
// the field was changed here since and not yet written (then this object's value is the newer
// one and is written). A field taken over is assigned through its setter, so it is announced
// like any change. followOutsideWrites() (the program's one object) does the same as soon as
// the file changes, without waiting for a save of its own, so that a window shows the other
// writer's values at once. A file changed into something unreadable is left alone until a
// save of this object, which keeps it as "config.json.bad" (AtomicFile::keepCopy) first.
//
// Loading: a missing file gives the defaults and a new device id, saved at once. A file that
// exists but cannot be read or parsed, or is not a JSON object, is moved aside to
// "config.json.bad" (or the next free ".bad.<n>"; logged) before the defaults are written; so is
// a file over 1 MiB or nested deeper than 64 levels, and anything but a regular file (a FIFO is
// refused without waiting on it). A key with a value of the wrong type keeps its default; the
// file as loaded is then kept as "config.json.bad" (AtomicFile::keepCopy) right before the first
// rewrite, which drops that value. Either way the user is told (SetAsideFiles). "option_l" and
// "f6" hotkeys become "ctrl_l"; an empty device id becomes a new upper-case UUID; either case
// saves the file once.
class Config final : public QObject
{
    Q_OBJECT

public:
    struct Values {
#define ORVELLA_CONFIG_VALUE(type, field, setter, key, def) type field = def;
        ORVELLA_CONFIG_FIELDS(ORVELLA_CONFIG_VALUE)
#undef ORVELLA_CONFIG_VALUE
    };

    // The largest settings file read. Far above real settings: the file mirrors the
    // vocabulary's words, and the vocabulary store holds up to 16 MiB.
    static constexpr qsizetype kMaxFileBytes = 64 * 1024 * 1024;

    // The one instance, created (and loaded from the data folder) on first use.
    static Config &shared();

    // A settings object over another file; loads it at once. For tests and tools.
    explicit Config(QString path);
    ~Config() override;

#define ORVELLA_CONFIG_ACCESSORS(type, field, setter, key, def)                                    \
    type field() const                                                                             \
    {                                                                                              \
        std::lock_guard lock(mutex_);                                                              \
        return values_.field;                                                                      \
    }                                                                                              \
    void setter(const type &value)                                                                 \
    {                                                                                              \
        {                                                                                          \
            std::lock_guard lock(mutex_);                                                          \
            if (values_.field == value)                                                            \
                return;                                                                            \
            values_.field = value;                                                                 \
        }                                                                                          \
        announce([this] { emit field##Changed(field()); });                                        \
    }
    ORVELLA_CONFIG_FIELDS(ORVELLA_CONFIG_ACCESSORS)
#undef ORVELLA_CONFIG_ACCESSORS

    // A consistent copy of all fields.
    Values snapshot() const;

    // Asks for a save of all 35 settings and returns at once. `done` (optional) runs on the main
    // thread with whether the write that took this request's values went through (false leaves
    // the old file as it was; the values in memory are the new ones either way); requests
    // coalesced into one write are answered together, in the order they were made. Errors are
    // logged, never thrown.
    void saveInBackground(std::function<void(bool wrote)> done = {});

    // Blocks until every save asked for so far is on disk, which may wait for another process
    // that holds the file (call it at exit, from tests and tools, never on the main thread of
    // a running window). Returns whether the last of those writes went through (true when
    // nothing was pending).
    bool flush();

    // Watches the file (and its folder, for a file replaced by a rename) and takes over what
    // another writer changes in it, as a save does (above); off the main thread, on the
    // writer's queue. Call it once; safe from any thread (the watcher lives on the main thread).
    void followOutsideWrites();

    // How many times this object wrote the file (loading's writes included); for tests.
    quint64 writeCount() const;

    const QString &path() const { return path_; }

    // The serialised form of a set of values, as save() writes it.
    static QByteArray toJson(const Values &values);

signals:
    // One per field, emitted on the main thread after the stored value changed.
#define ORVELLA_CONFIG_SIGNAL(type, field, setter, key, def) void field##Changed(const type &value);
    ORVELLA_CONFIG_FIELDS(ORVELLA_CONFIG_SIGNAL)
#undef ORVELLA_CONFIG_SIGNAL

private:
    // What identifies one version of the file: a rename or a write changes at least one part.
    struct FileStamp {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modifiedNs = 0;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QString &path);
    // With saveMutex_ and the file lock held: takes over the fields another writer changed since
    // onDisk_ (see above). `beforeWrite`: a rewrite follows, so an unreadable file is kept first.
    void takeOutsideChanges(bool beforeWrite);
    void outsideWriteSuspected();
    void load();
    bool save();       // the serial writer's one write: takes the locks, then writeFile()
    bool writeFile();  // the caller holds saveMutex_ and the file lock
    // Runs `emitChange` on the main thread: at once there (or where no application runs),
    // queued from any other thread.
    void announce(std::function<void()> emitChange);
    // Why the file as loaded must be kept before the first rewrite (values that rewrite drops);
    // empty when nothing is to be kept. Under saveMutex_.
    QString keepBeforeRewrite_;
    const QString path_;
    mutable std::mutex mutex_;
    std::mutex saveMutex_;
    Values values_;
    // The fields as the file held them when this object last read or wrote it, and that
    // version's stamp. Under saveMutex_.
    Values onDisk_;
    FileStamp onDiskStamp_;
    std::atomic<bool> outsideCheckQueued_ = false;
    QFileSystemWatcher *watcher_ = nullptr; // main thread; made by followOutsideWrites()

    // The background writer's state, under writerMutex_.
    std::mutex writerMutex_;
    bool writeQueued_ = false;     // a write is queued and has not started
    bool lastBackgroundWrote_ = true;
    std::vector<std::function<void(bool)>> waiting_;
    std::atomic<quint64> writes_ = 0;
    // Last, so that it goes first: destroying it runs the writes still queued while the
    // values and locks they use are alive.
    SerialQueue writer_{QStringLiteral("config")};
};

// ~/.murmo/config.json, computed once on first use.
const QString &configPath();
