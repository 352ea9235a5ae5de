/*
 * Keeps one audio source running for the call application a meeting wants. Callers only record the
 * wish; tick() compares it with the running source and, when a check is due, lets attach() build a
 * new source and start it in a task. The result returns to the main thread, where install() swaps
 * it in if it is still wanted. detach() drops source and wish together.
 */
#include "CallAudioAttachment.h"

#include "AppLog.h"

#include <utility>

using namespace Qt::StringLiterals;

CallAudioAttachment::CallAudioAttachment(std::shared_ptr<CallAudioSystem> system,
                                         std::shared_ptr<MeetingClock> clock, Hooks hooks)
    : system_(std::move(system)), clock_(std::move(clock)), hooks_(std::move(hooks))
{
}

CallAudioAttachment::~CallAudioAttachment()
{
    if (source_)
        source_->stop();
}

void CallAudioAttachment::setWantedApp(CallApp app)
{
    wantedApp_ = app;
    lastAttachCheck_.reset();
    appLog(u"[Murmo] Meeting will record "_s + CallApps::displayName(app));
    notifyChanged();
}

void CallAudioAttachment::handleCallAppDetected(CallApp app, bool recordsAnyCall)
{
    if (!wantedApp_ && recordsAnyCall)
        setWantedApp(app);
    // Forgetting the last check makes the next tick look at once instead of up to 2.0 s later.
    if (wantedApp_ == app)
        lastAttachCheck_.reset();
}

void CallAudioAttachment::tick(const QDateTime &now)
{
    // After a check at 10.0 s a tick at 11.5 s skips this block and one at 12.0 s enters it; while
    // attaching_ is set, none does.
    if (wantedApp_ && !attaching_
        && (!lastAttachCheck_ || MeetingChunking::secondsBetween(*lastAttachCheck_, now) >= attachCheckInterval)) {
        // Noted before the attempt, so an application without processes or a failed start also
        // waits out the interval.
        lastAttachCheck_ = now;
        // A source whose sound server went away (stopped or restarted) hears nothing more: a
        // new one is started, on the server that is back (until then there are no processes).
        const bool lost = source_ && !source_->isCapturing();
        if (lost && !sourceLost_)
            appLog(u"[Murmo] "_s + CallApps::displayName(*wantedApp_) + u" audio lost with the sound server"_s);
        sourceLost_ = lost;
        if (!source_ || lost || processesChanged())
            attach(); // on a change the old source keeps running until the new one is up
    }
    if (source_ && trigger_.shouldCut(now, source_->currentRMS()) && hooks_.flushChunk)
        hooks_.flushChunk();
}

bool CallAudioAttachment::processesChanged()
{
    if (!system_ || !system_->perApplicationCapture() || !wantedApp_ || !source_ || !source_->processSet())
        return false;
    const QSet<quint32> now = system_->processes(*wantedApp_);
    // An application without an audio process for a moment keeps its source.
    return !now.isEmpty() && now != sourceProcesses_;
}

void CallAudioAttachment::attach()
{
    if (!wantedApp_ || !system_)
        return;
    const CallApp app = *wantedApp_;
    std::shared_ptr<CallAudioSource> source;
    if (system_->perApplicationCapture()) {
        const QSet<quint32> processes = system_->processes(app);
        if (processes.isEmpty())
            return; // looked up again at the next check
        source = system_->makeApplicationSource(processes);
    } else {
        source = system_->makeWholeOutputSource(app);
    }
    if (!source)
        return;
    attaching_ = true;
    // The start may outlive this object, so the task body uses only its own copies, and the posted
    // part touches `this` only while alive_ exists. Otherwise a source that did start is stopped
    // there, since it will not be installed.
    std::weak_ptr<int> alive = alive_;
    std::shared_ptr<MeetingClock> clock = clock_;
    clock_->runTask([this, alive, clock, app, source] {
        std::optional<QString> error = source->start();
        clock->postToMain([this, alive, app, source, error] {
            if (alive.lock())
                startFinished(app, source, error);
            else if (!error)
                source->stop();
        });
    });
}

void CallAudioAttachment::startFinished(CallApp app, const std::shared_ptr<CallAudioSource> &source,
                                        const std::optional<QString> &error)
{
    // An earlier source stays in place and sourceProcesses_ is untouched, so a difference that
    // persists leads to another try at the next due check.
    if (error) {
        attaching_ = false;
        appLog(u"[Murmo] ERROR: Could not record "_s + CallApps::displayName(app) + u" audio: "_s + *error);
        return;
    }
    install(app, source);
}

void CallAudioAttachment::install(CallApp app, const std::shared_ptr<CallAudioSource> &source)
{
    attaching_ = false;
    // Both may have changed while the source was starting. Without an isMeetingActive hook the
    // meeting counts as not active and nothing is installed.
    const bool active = hooks_.isMeetingActive && hooks_.isMeetingActive();
    if (!active || wantedApp_ != app) {
        source->stop();
        return;
    }
    if (source_) {
        if (hooks_.flushChunk)
            hooks_.flushChunk(); // what the old source buffered, before it goes
        source_->stop();
    }
    source_ = source;
    sourceLost_ = false;
    sourceProcesses_.clear();
    if (system_->perApplicationCapture()) {
        // Taken from the source itself, so processesChanged() compares with the set it reports,
        // not the one attach() looked up earlier.
        if (const std::optional<QSet<quint32>> processes = source_->processSet())
            sourceProcesses_ = *processes;
    }
    attachedApp_ = app;
    trigger_.rearm(clock_->now());
    appLog(u"[Murmo] Recording "_s + CallApps::displayName(app) + u" audio"_s);
    notifyChanged();
}

void CallAudioAttachment::detach()
{
    if (source_) {
        source_->stop();
        source_.reset();
    }
    sourceProcesses_.clear();
    // Read before the resets, so that detaching when nothing was wanted or attached stays silent.
    const bool hadApp = attachedApp_ || wantedApp_;
    attachedApp_.reset();
    wantedApp_.reset();
    attaching_ = false;
    if (hadApp)
        notifyChanged();
}

void CallAudioAttachment::notifyChanged()
{
    if (hooks_.changed)
        hooks_.changed();
}
