#pragma once

// Fakes of the dictation controller's collaborators. Each records what it was asked to do as
// one line in a shared, ordered event list, so a test can check what happened and in which
// order; the worker-side fakes run scripted behaviour.
#include "DictationPorts.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>
#include <deque>
#include <functional>
#include <map>
#include <condition_variable>
#include <mutex>

// Readable strings in test failures.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

class EventLog
{
public:
    EventLog() = default;
    // Tasks may have added the last events; taking the lock orders their writes before the
    // list is destroyed (the pool's own wait is invisible to ThreadSanitizer).
    ~EventLog() { std::lock_guard lock(mutex_); }

    void add(const QString &event)
    {
        std::lock_guard lock(mutex_);
        events_ << event;
    }
    // A copy of its own, made under the lock: a list that still shared its array with
    // events_ would copy the elements when first iterated, outside the lock, while a task
    // appends.
    QStringList all() const
    {
        std::lock_guard lock(mutex_);
        QStringList copy = events_;
        copy.detach();
        return copy;
    }
    QStringList matching(const QString &prefix) const
    {
        QStringList result;
        for (const QString &event : all())
            if (event.startsWith(prefix))
                result << event;
        return result;
    }
    int count(const QString &event) const { return int(all().count(event)); }
    bool has(const QString &event) const { return all().contains(event); }
    void clear()
    {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    QStringList events_;
};

inline QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

class FakeRecorder final : public DictationRecorder
{
public:
    explicit FakeRecorder(EventLog &log) : log_(log) {}
    MicrophoneError startRecording() override
    {
        log_.add(QStringLiteral("recorder.start"));
        return startError;
    }
    // Like the real recorder, a stop blocks for its tail and then ends whatever recording runs.
    QStringList stopRecording() override
    {
        log_.add(QStringLiteral("recorder.stop"));
        if (stopDelay.count() > 0)
            std::this_thread::sleep_for(stopDelay);
        std::lock_guard lock(mutex_);
        return std::exchange(chunks, {});
    }
    bool cancelRecording() override
    {
        log_.add(QStringLiteral("recorder.cancel"));
        return heldSpeech;
    }
    void markOwnSound() override { ++ownSounds; }
    float speechRatio() override { return 0.8f; }
    SpeechDrop lastStopDroppedSpeech() override { return dropped; }
    bool isExternalInputDevice() override { return external; }
    void setOnReady(std::function<void()> callback) override { onReady = std::move(callback); }
    void setOnChunk(std::function<void(const QString &)> callback) override { onChunk = std::move(callback); }

    std::mutex mutex_;
    QStringList chunks; // handed out by the next stop
    std::chrono::milliseconds stopDelay{0};
    bool external = false;
    std::atomic<SpeechDrop> dropped{SpeechDrop::None}; // what the stops say of a recording that gave no chunks (read on a task)
    bool heldSpeech = false; // what every cancel says of the audio it dropped
    int ownSounds = 0;       // the sounds of the program's own marked in the recordings
    MicrophoneError startError = MicrophoneError::None; // what every start answers
    std::function<void()> onReady;
    std::function<void(const QString &)> onChunk; // call it on the main thread, as the recorder does

private:
    EventLog &log_;
};

class FakeTranscriber final : public DictationTranscriber
{
public:
    using Script = std::function<Result(const Request &)>;
    explicit FakeTranscriber(EventLog &log) : log_(log) {}

    // Runs on a task of its own, at no fixed place among the other events: counted apart.
    void preconnect() override { ++preconnects; }
    Result transcribe(const Request &request) override
    {
        Script script;
        {
            std::lock_guard lock(mutex_);
            requests.push_back(request);
            auto &queue = scripts[request.audioPath];
            if (!queue.empty()) {
                script = queue.front();
                queue.pop_front();
            }
        }
        log_.add(QStringLiteral("transcribe ") + QFileInfo(request.audioPath).fileName());
        return script ? script(request) : Result{QString(), {}};
    }
    QString isolateVoice(const QString &chunkPath) override { return chunkPath; }
    std::optional<DictationTranscriptionMeta> lastMeta() override { return std::nullopt; }
    void updateTermFrequency(const QString &text) override
    {
        log_.add(QStringLiteral("termFrequency ") + text);
        if (onTermFrequency)
            onTermFrequency();
    }
    std::function<void()> onTermFrequency; // the last step before the delivery

    // The results of successive transcriptions of one file.
    void script(const QString &path, std::initializer_list<Script> results)
    {
        std::lock_guard lock(mutex_);
        for (const Script &result : results)
            scripts[path].push_back(result);
    }
    static Script text(const QString &value)
    {
        return [value](const Request &) { return Result{value, {}}; };
    }
    static Script failure(Failure::Kind kind, const QString &reason = QStringLiteral("TestDomain:1"),
                          SpeechKey missingKey = SpeechKey::Groq)
    {
        return [kind, reason, missingKey](const Request &) {
            Failure failed{kind, QStringLiteral("test failure"), reason};
            failed.missingKey = missingKey;
            return Result{std::nullopt, failed};
        };
    }

    std::atomic<int> preconnects{0};
    std::mutex mutex_;
    std::map<QString, std::deque<Script>> scripts;
    std::vector<Request> requests;

private:
    EventLog &log_;
};

class FakeRewriter final : public DictationRewriter
{
public:
    explicit FakeRewriter(EventLog &log) : log_(log) {}
    Rewrite rewrite(const QString &text, const ContextReader::Context &context,
                    const QString &language, const std::optional<DictationTranscriptionMeta> &) override
    {
        log_.add(QStringLiteral("rewrite %1 [%2] before=%3").arg(text, language, context.textBeforeCursor));
        if (onRewrite)
            return onRewrite(text);
        return {text, true}; // the model kept the text as it was
    }
    std::optional<QString> runCommand(const QString &command, const ContextReader::Context &context) override
    {
        log_.add(QStringLiteral("runCommand %1 selected=%2").arg(command, context.selectedText));
        return answer;
    }

    std::function<Rewrite(const QString &)> onRewrite;
    std::optional<QString> answer;

private:
    EventLog &log_;
};

// Read on the dictation's task. `context` is the answer; change it only while no read is under
// way. hold() keeps the reads from answering (a slow application) until release(), or 10 s.
class FakeContextSource final : public DictationContextSource
{
public:
    explicit FakeContextSource(EventLog &log) : log_(log) {}
    ContextReader::Context read() override
    {
        log_.add(QStringLiteral("context.read"));
        {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
        }
        log_.add(QStringLiteral("context.answered"));
        std::lock_guard lock(mutex_);
        if (reads_++ > 0 && later_)
            return *later_;
        return context;
    }
    // What every read from the next but one on answers, when set (the focus changes during the
    // dictation).
    void answerLater(std::optional<ContextReader::Context> later)
    {
        std::lock_guard lock(mutex_);
        later_ = std::move(later);
        reads_ = 0;
    }
    void hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    ContextReader::Context context;

private:
    EventLog &log_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false; // guarded by mutex_
    int reads_ = 0;     // guarded by mutex_
    std::optional<ContextReader::Context> later_; // guarded by mutex_
};

class FakeInsertion final : public DictationInsertion
{
public:
    explicit FakeInsertion(EventLog &log) : log_(log) {}
    void rememberTarget() override { ++targetsRemembered; }
    void insertText(const QString &text, const std::optional<QString> &preceding, Verdict verdict) override
    {
        log_.add(QStringLiteral("insert '%1' after '%2'").arg(text, preceding.value_or(QStringLiteral("<none>"))));
        if (!verdict || text.isEmpty())
            return;
        if (holdVerdicts)
            pendingVerdicts.push_back(std::move(verdict));
        else
            verdict(outcome(delivers));
    }
    // The application's answer to each insertion: at once (`delivers`), or held until
    // giveVerdicts() (a busy application, a paste the focus change stopped). A text not
    // delivered waits on the clipboard unless `clipboardTaken` is false.
    bool delivers = true;
    bool clipboardTaken = true;
    bool holdVerdicts = false;
    std::vector<Verdict> pendingVerdicts;
    void giveVerdicts(bool delivered)
    {
        for (const Verdict &verdict : std::exchange(pendingVerdicts, {}))
            verdict(outcome(delivered));
    }
    Outcome outcome(bool delivered) const
    {
        if (delivered)
            return {.delivered = true};
        return {.delivered = false, .onClipboard = clipboardTaken,
                .pasteKeys = clipboardTaken ? QStringLiteral("Ctrl+V") : QString()};
    }
    void copyToClipboard(const QString &text) override
    {
        log_.add(QStringLiteral("copy ") + text);
        clipboard = text;
    }
    void takeBackBeforeCursor(const QString &characters, std::function<void(bool)> done) override
    {
        if (terminal && !takesBackInTerminal) {
            done(false);
            return;
        }
        log_.add(QStringLiteral("takeBack '%1'").arg(characters));
        done(true);
    }
    bool followsLastInsertion(const QString &) override { return followsLast; }
    bool postUndoKeys() override
    {
        if (terminal)
            return false;
        log_.add(QStringLiteral("key undo"));
        return true;
    }
    bool postSelectAllKeys() override
    {
        if (terminal)
            return false;
        log_.add(QStringLiteral("key select-all"));
        return true;
    }
    int targetsRemembered = 0; // rememberTarget calls: the window focused at each release
    QString primarySelectionText() override { return primary; }
    std::optional<QString> clipboardText() override { return clipboard; }
    SavedClipboard saveClipboard() override
    {
        auto saved = std::make_shared<QMimeData>();
        if (clipboard)
            saved->setText(*clipboard);
        return saved;
    }
    bool postCopyKeys() override
    {
        log_.add(QStringLiteral("key copy"));
        if (terminal)
            return false;
        if (!copiesLate)
            copyNow();
        return true;
    }
    // The application takes its copy keys (at once, unless `copiesLate`).
    void copyNow()
    {
        if (!selection)
            return;
        clipboard = *selection;
        ++changes;
    }
    void restoreClipboard(const SavedClipboard &saved) override
    {
        log_.add(QStringLiteral("restoreClipboard ") + saved->text());
        clipboard = saved->hasText() ? std::optional<QString>(saved->text()) : std::nullopt;
        ++changes;
    }
    int clipboardChangeCount() override { return changes; }
    bool copiesLate = false; // a busy application: the copy waits for copyNow()
    int changes = 0;

    std::optional<QString> clipboard;
    std::optional<QString> selection; // what the application copies on Ctrl+C
    QString primary;                  // the PRIMARY selection
    bool terminal = false;            // no copy, undo or select-all keys are sent
    bool takesBackInTerminal = false; // a terminal whose line still ends with the last insertion
    bool followsLast = true;          // the cursor is still after the last insertion

private:
    EventLog &log_;
};

class FakeOverlay final : public DictationOverlay
{
public:
    explicit FakeOverlay(EventLog &log) : log_(log) {}
    void showRecording(bool replacing, const QString &app) override
    {
        log_.add(QStringLiteral("pill.recording %1 %2").arg(boolText(replacing), app));
    }
    void showWarmingUp(bool replacing, const QString &app) override
    {
        log_.add(QStringLiteral("pill.warmingUp %1 %2").arg(boolText(replacing), app));
    }
    void showCommandMode() override { log_.add(QStringLiteral("pill.command")); }
    void showProcessing() override { log_.add(QStringLiteral("pill.processing")); }
    void showChunkProgress(int current, int total) override
    {
        log_.add(QStringLiteral("pill.progress %1/%2").arg(current).arg(total));
    }
    void showResult(const QString &answer) override { log_.add(QStringLiteral("card ") + answer); }
    void showNotice(const QString &title, const QString &text, const QString &copyText) override
    {
        log_.add(QStringLiteral("card[%1] %2").arg(title, text));
        log_.add(QStringLiteral("card.copies ") + copyText);
    }
    void hide() override { log_.add(QStringLiteral("pill.hide")); }

private:
    EventLog &log_;
};

class FakeSounds final : public DictationSounds
{
public:
    explicit FakeSounds(EventLog &log) : log_(log) {}
    void playStart() override { log_.add(QStringLiteral("sound.start")); }
    void playEnd() override { log_.add(QStringLiteral("sound.end")); }
    void beep() override { log_.add(QStringLiteral("sound.beep")); }

private:
    EventLog &log_;
};

class FakeMenu final : public DictationMenu
{
public:
    explicit FakeMenu(EventLog &log) : log_(log) {}
    void updateIcon(int state) override { log_.add(QStringLiteral("icon %1").arg(state)); }
    void rebuildMenu() override { log_.add(QStringLiteral("menu.rebuild")); }

private:
    EventLog &log_;
};
