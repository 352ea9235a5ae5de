/*
 * Turns the meeting engine's state into what the meetings tab binds to, and the tab's presses into
 * engine and service calls. Engine signals enter through the constructor's connections and leave
 * as change signals, some of them by way of an update method that stays silent when its cached
 * value is unchanged. updateScreen is the one place that sets the shown screen, so a change of the
 * selection or the history flag must end in a call to it. Starts go through the services'
 * startMeeting; a start for a certain call or title sets the engine's fields first and puts them
 * back if nothing started.
 */
#include "MeetingTabViewModel.h"

#include "MeetingEngine.h"
#include "MeetingTexts.h"
#include "PastMeetingListModel.h"
#include "UiEngine.h"
#include "WaveformHistory.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

constexpr int recentCount = 3;
// No signal marks the passing of time, so the card may turn from "Up next" to "Now" up to 15
// seconds late.
constexpr int idleClockMs = 15'000;
// Shares one set of values with the templates' raw values, so no template may use this word:
// setTemplateSelection tests for it first and would never reach that template.
const QString transcriptSelection = u"transcript"_s;

QVariantMap option(const QString &value, const QString &text)
{
    return {{u"value"_s, value}, {u"text"_s, text}, {u"divider"_s, false}};
}

// Carries the same three keys as option, so one delegate can read both kinds of entry and tell
// them apart by the flag.
QVariantMap divider()
{
    return {{u"value"_s, QString()}, {u"text"_s, QString()}, {u"divider"_s, true}};
}

// A source of kind app must carry an application, because callApp() is dereferenced without a
// test.
QString sourceText(const MeetingSource &source)
{
    switch (source.kind()) {
    case MeetingSource::Kind::automatic: return u"Any call I\u2019m on"_s;
    case MeetingSource::Kind::inPerson: return u"Just my mic (in person)"_s;
    case MeetingSource::Kind::app: return CallApps::displayName(*source.callApp());
    }
    return {};
}

} // namespace

// services_ is declared before waveform_ in the class and is therefore initialised first. The
// waveform must take its random function from services_, not from the parameter, which has been
// moved from by then.
MeetingTabViewModel::MeetingTabViewModel(MeetingTabServices services, QObject *parent)
    : QObject(parent),
      services_(MeetingTabServices::withAbsentMembers(std::move(services))),
      waveform_(new WaveformHistory(services_.random, 22, this)),
      recent_(new PastMeetingListModel(false, this)),
      pages_(this)
{
    // An engine is a precondition: engine() dereferences the pointer without a test, and
    // withAbsentMembers does not supply one.
    Q_ASSERT(services_.engine);
    MeetingEngine *engine = services_.engine;
    connect(engine, &MeetingEngine::activeChanged, this, &MeetingTabViewModel::updateScreen);
    connect(engine, &MeetingEngine::segmentsChanged, this, &MeetingTabViewModel::updateScreen);
    // The level updates also drive the elapsed text, which has no connection of its own here;
    // updateElapsed drops the repeats.
    connect(engine, &MeetingEngine::levelsChanged, this, [this] {
        waveform_->setLevel(waveformLevel());
        emit levelsChanged();
        updateElapsed();
    });
    connect(engine, &MeetingEngine::callAppChanged, this, &MeetingTabViewModel::callAppChanged);
    connect(engine, &MeetingEngine::choicesChanged, this, &MeetingTabViewModel::choicesChanged);
    connect(engine, &MeetingEngine::pastMeetingsChanged, this, [this] {
        updateRecent();
        emit pastMeetingsChanged();
    });
    connect(engine, &MeetingEngine::upcomingChanged, this, &MeetingTabViewModel::idleChanged);
    connect(engine, &MeetingEngine::calendarMissingChanged, this, &MeetingTabViewModel::idleChanged);
    connect(engine, &MeetingEngine::liveCallChanged, this, &MeetingTabViewModel::liveCallChanged);
    connect(engine, &MeetingEngine::installedAppsChanged, this, [this] {
        updateRecordFromOptions();
        emit liveCallChanged(); // the icons of the live call's chip and of the pill
        emit callAppChanged();
    });
    clockTimer_.setInterval(idleClockMs);
    connect(&clockTimer_, &QTimer::timeout, this, &MeetingTabViewModel::idleChanged);

    elapsedString_ = engine->elapsedString();
    waveform_->setLevel(waveformLevel());
    updateRecent();
    updateRecordFromOptions();
    // Comes last, when the cached values are filled. screen_ is still None, which is never a
    // candidate, so this first call always gets past the equality test and sets the waveform and
    // the clock timer for the first screen.
    updateScreen();
}

MeetingTabViewModel::~MeetingTabViewModel() = default;

// --- Screen and navigation -------------------------------------------------------------------

void MeetingTabViewModel::updateScreen()
{
    Screen next = Screen::Idle;
    if (engine().isActive())
        next = Screen::Live;
    else if (engine().hasReview())
        next = Screen::Review;
    else if (selectedMeeting_)
        next = Screen::Detail;
    else if (showMeetingHistory_)
        next = Screen::History;
    if (next == screen_)
        return;
    // A screen is a visit; the tab is the screens' one section.
    const auto leaving = pages_.endVisit();
    // Set before the emit, because screenSource and screenPage read it while the bindings
    // re-evaluate. leaving stays in scope until the function returns, so whatever it holds lasts
    // past screenChanged.
    screen_ = next;
    waveform_->setRunning(screen_ == Screen::Live);
    if (screen_ == Screen::Idle) {
        // The timer stood still while another screen showed, so refresh brings the card and the
        // options up to date now instead of at the first timeout 15 seconds later.
        clockTimer_.start();
        refresh();
    } else {
        clockTimer_.stop();
    }
    emit screenChanged();
}

QUrl MeetingTabViewModel::screenSource() const
{
    return UiEngine::qmlUrl(MeetingScreens::entry(screen_).qmlFile);
}

QObject *MeetingTabViewModel::screenPage() { return page(screen_); }

QObject *MeetingTabViewModel::page(Screen screen)
{
    return pages_.page(MeetingScreens::entry(screen), services_, *this);
}

// With a meeting selected the flag changes but the detail stays on screen, since updateScreen
// ranks the selection higher. The same holds during a recording or a review: the flag takes effect
// afterwards.
void MeetingTabViewModel::setShowMeetingHistory(bool show)
{
    if (show == showMeetingHistory_)
        return;
    showMeetingHistory_ = show;
    emit navigationChanged();
    updateScreen();
}

void MeetingTabViewModel::openMeeting(const QString &id)
{
    for (const PastMeeting &meeting : engine().pastMeetings()) {
        if (meeting.id != id)
            continue;
        // Stores a copy, so a later reload of the engine's list cannot leave the detail with a
        // dangling entry. Both fields are set before the first signal, so a listener never sees
        // the new selection with the old flag.
        selectedMeeting_ = meeting;
        showMeetingHistory_ = false;
        emit selectedMeetingChanged();
        emit navigationChanged();
        updateScreen();
        return;
    }
}

void MeetingTabViewModel::returnToHistory()
{
    selectedMeeting_.reset();
    // Set directly, not through setShowMeetingHistory, which returns early when the flag is
    // already true and would then leave the detail on screen.
    showMeetingHistory_ = true;
    emit selectedMeetingChanged();
    emit navigationChanged();
    updateScreen();
}

bool MeetingTabViewModel::deleteSelectedMeeting()
{
    if (!selectedMeeting_)
        return false;
    // A copy keeps the argument valid even if something that runs during the delete resets
    // selectedMeeting_. The selection is cleared only after the engine reports success.
    const PastMeeting meeting = *selectedMeeting_;
    if (!engine().deletePastMeeting(meeting))
        return false;
    selectedMeeting_.reset();
    emit selectedMeetingChanged();
    emit navigationChanged();
    updateScreen();
    return true;
}

// --- Recording pill and banner -----------------------------------------------------------------

void MeetingTabViewModel::updateElapsed()
{
    const QString text = engine().elapsedString();
    // With about 30 level updates a second and a text that changes once a second, roughly 29 of 30
    // calls end here.
    if (text == elapsedString_)
        return;
    elapsedString_ = text;
    emit elapsedChanged();
}

double MeetingTabViewModel::waveformLevel() const
{
    return MeetingTexts::waveformLevel(engine().audioLevel(), engine().appAudioLevel());
}

std::optional<CallApp> MeetingTabViewModel::pillApp() const
{
    // An attached application wins over a wanted one, the same order as in
    // MeetingTexts::bannerStatus, so the pill and the banner name the same application.
    if (const auto attached = engine().attachedApp())
        return attached;
    return engine().wantedApp();
}

QString MeetingTabViewModel::pillSourceName() const
{
    const auto app = pillApp();
    return app ? CallApps::shortName(*app) : u"Your mic"_s;
}

QString MeetingTabViewModel::pillSourceIcon() const
{
    const auto app = pillApp();
    return app ? engine().callAppIconSource(*app) : QString();
}

QString MeetingTabViewModel::bannerStatus() const
{
    return MeetingTexts::bannerStatus(engine().attachedApp(), engine().wantedApp());
}

QString MeetingTabViewModel::bannerReminder() const { return MeetingTexts::bannerReminder(); }

void MeetingTabViewModel::stop() { services_.stopMeeting(); }

// --- Idle screen -------------------------------------------------------------------------------

bool MeetingTabViewModel::hasPastMeetings() const { return !engine().pastMeetings().empty(); }

void MeetingTabViewModel::updateRecent()
{
    std::vector<PastMeetingListModel::Row> rows;
    const auto &meetings = engine().pastMeetings();
    // Nothing is sorted here: the rows are the first three in the engine's order, or fewer when it
    // lists fewer.
    for (std::size_t i = 0; i < meetings.size() && i < std::size_t(recentCount); ++i)
        rows.push_back(recent_->rowOf(meetings[i]));
    recent_->setRows(std::move(rows));
}

// The pointer is borrowed from the engine's list and holds only until that list changes. Use it at
// once and copy what must last, as recordUpcoming does with the title.
const MeetingEngine::UpcomingMeeting *MeetingTabViewModel::firstUpcoming() const
{
    const auto &upcoming = engine().upcoming();
    return upcoming.empty() ? nullptr : &upcoming.front();
}

bool MeetingTabViewModel::showUpcoming() const
{
    return engine().calendarDetectionEnabled() && firstUpcoming() != nullptr;
}

bool MeetingTabViewModel::upcomingInProgress() const
{
    const auto *meeting = firstUpcoming();
    if (!meeting)
        return false;
    // The clock is read once, so both tests use the same instant. The start counts and the end
    // does not: a meeting from 10:00 to 10:30 is in progress at 10:00 and no longer at 10:30.
    const QDateTime now = services_.now();
    return meeting->start <= now && meeting->end > now;
}

QString MeetingTabViewModel::upcomingLabel() const { return upcomingInProgress() ? u"Now"_s : u"Up next"_s; }

QString MeetingTabViewModel::upcomingTitle() const
{
    const auto *meeting = firstUpcoming();
    return meeting ? meeting->title : QString();
}

QString MeetingTabViewModel::upcomingTime() const
{
    const auto *meeting = firstUpcoming();
    if (!meeting)
        return {};
    // A meeting from 10:00 to 10:30 in the morning reads "10:00 AM" before it starts and "until
    // 10:30 AM" while it runs.
    if (upcomingInProgress())
        return u"until "_s + MeetingTexts::startTime(meeting->end);
    return MeetingTexts::startTime(meeting->start);
}

bool MeetingTabViewModel::showCalendarHint() const
{
    return !engine().calendarDetectionEnabled() || !calendarError_.isEmpty();
}

bool MeetingTabViewModel::showNoCalendar() const
{
    // With detection on, showCalendarHint can hold only through calendarError_, so the last test
    // keeps the save error and the no-calendar line from showing together.
    return engine().calendarDetectionEnabled() && engine().calendarMissing() && !showCalendarHint();
}

QString MeetingTabViewModel::noCalendarText() const { return MeetingTexts::noCalendarFound(); }

void MeetingTabViewModel::enableCalendarDetection()
{
    // The flag is set while the write runs as well as after it, so a second press before the
    // answer starts no second write.
    if (calendarHintEnabled_)
        return;
    // "Turned on" while the write runs; taken back if the file does not take it.
    calendarHintEnabled_ = true;
    emit idleChanged();
    // The QPointer turns null when the view model is destroyed, so a late answer touches nothing.
    // An error from an earlier press stays up until this answer replaces or clears it.
    engine().enableCalendarDetection([self = QPointer<MeetingTabViewModel>(this)](bool saved) {
        if (!self)
            return;
        self->calendarHintEnabled_ = saved;
        self->calendarError_ = saved ? QString() : MeetingTexts::settingsNotSaved();
        emit self->idleChanged();
    });
}

void MeetingTabViewModel::recordUpcoming()
{
    const auto *meeting = firstUpcoming();
    if (!meeting || !upcomingInProgress())
        return;
    // Title and old subject are copied before anything is armed, since setting the subject or
    // starting could change the list that meeting points into.
    const QString title = meeting->title;
    const QString previous = engine().subject();
    startArmed([this, title] { engine().setSubject(title); }, [this, previous] { engine().setSubject(previous); });
}

void MeetingTabViewModel::refresh()
{
    updateRecordFromOptions();
    emit idleChanged();
}

// --- Record card and options -----------------------------------------------------------------

bool MeetingTabViewModel::hasLiveCall() const { return engine().liveCall().has_value(); }

QString MeetingTabViewModel::liveCallName() const
{
    const auto call = engine().liveCall();
    return call ? CallApps::shortName(*call) : QString();
}

QString MeetingTabViewModel::liveCallIcon() const
{
    const auto call = engine().liveCall();
    return call ? engine().callAppIconSource(*call) : QString();
}

QString MeetingTabViewModel::recordTitle() const
{
    return hasLiveCall() ? u"Record this call"_s : u"Record a meeting"_s;
}

QString MeetingTabViewModel::recordDescription() const
{
    return hasLiveCall() ? u"Your voice and everyone on the call, turned into a transcript and notes."_s
                         : u"Get a transcript and notes. On a Zoom, Meet or Teams call? Everyone on it is included."_s;
}

QString MeetingTabViewModel::recordButtonText() const
{
    return hasLiveCall() ? u"Record "_s + liveCallName() + u" call"_s : u"Record meeting"_s;
}

void MeetingTabViewModel::record()
{
    const auto call = engine().liveCall();
    if (!call) {
        // With no live call nothing is armed, so a refused start leaves nothing to undo and the
        // result can be ignored.
        services_.startMeeting();
        return;
    }
    // Read before arming. A refused start puts this value back instead of clearing the field, so a
    // call application that was already pending is kept.
    const auto previous = engine().pendingCallApp();
    startArmed([this, call] { engine().setPendingCallApp(call); }, [this, previous] { engine().setPendingCallApp(previous); });
}

// Both functions run, if at all, before this returns, which is why callers may capture this
// plainly. After a successful start disarm is not called and the fields stay as armed.
// startMeeting must therefore give its answer synchronously.
void MeetingTabViewModel::startArmed(const std::function<void()> &arm, const std::function<void()> &disarm)
{
    arm();
    // A start the delegate refused (a dictation runs) must leave nothing armed for a later
    // start from elsewhere: a "Just my mic" recording would otherwise record a call.
    if (!services_.startMeeting())
        disarm();
}

void MeetingTabViewModel::setShowOptions(bool show)
{
    if (show == showOptions_)
        return;
    showOptions_ = show;
    // Rebuilt before the signal, so the opening panel binds to the current applications.
    if (show)
        updateRecordFromOptions();
    emit showOptionsChanged();
}

// Folds two engine choices, mode and template, into one string. Transcription mode hides the
// template without changing it.
QString MeetingTabViewModel::templateSelection() const
{
    if (engine().meetingMode() == MeetingMode::transcription)
        return transcriptSelection;
    return MeetingTemplates::rawValue(engine().meetingTemplate());
}

void MeetingTabViewModel::setTemplateSelection(const QString &selection)
{
    if (selection == transcriptSelection) {
        engine().setMeetingMode(MeetingMode::transcription);
        return;
    }
    // Parsed before the mode is touched, so an unknown value leaves a transcription choice as it
    // was.
    const auto chosen = MeetingTemplates::fromRawValue(selection);
    if (!chosen)
        return;
    engine().setMeetingMode(MeetingMode::meeting);
    engine().setMeetingTemplate(*chosen);
}

QString MeetingTabViewModel::templateText() const
{
    if (engine().meetingMode() == MeetingMode::transcription)
        return u"Just a transcript"_s;
    return MeetingTemplates::displayName(engine().meetingTemplate());
}

// Built from fixed data only, which lets the property be CONSTANT. The values are the strings
// setTemplateSelection accepts back.
QVariantList MeetingTabViewModel::templateOptions() const
{
    QVariantList options;
    for (MeetingTemplate entry : MeetingTemplates::allCases)
        options << option(MeetingTemplates::rawValue(entry), MeetingTemplates::displayName(entry));
    options << divider() << option(transcriptSelection, u"Just a transcript"_s);
    return options;
}

QString MeetingTabViewModel::recordFrom() const { return engine().recordFrom().rawValue(); }

void MeetingTabViewModel::setRecordFrom(const QString &raw)
{
    const auto source = MeetingSource::fromRawValue(raw);
    // The same choice again writes again only while the last write is not saved.
    if (!source || (*source == engine().recordFrom() && recordFromError_.isEmpty()))
        return;
    engine().setRecordFrom(*source, [self = QPointer<MeetingTabViewModel>(this)](bool saved) {
        if (!self)
            return;
        const QString error = saved ? QString() : MeetingTexts::settingsNotSaved();
        // Two failed writes in a row give the same text and so a single signal; the next saved
        // choice clears it and signals again.
        if (error == self->recordFromError_)
            return;
        self->recordFromError_ = error;
        emit self->recordFromErrorChanged();
    });
}

// Read from the choice itself, not from the options, so an application that has left the installed
// list still shows its name.
QString MeetingTabViewModel::recordFromText() const { return sourceText(engine().recordFrom()); }

void MeetingTabViewModel::updateRecordFromOptions()
{
    QVariantList options{option(MeetingSource::automatic().rawValue(), sourceText(MeetingSource::automatic()))};
    for (CallApp app : engine().installedApps())
        options << option(CallApps::rawValue(app), CallApps::displayName(app));
    options << divider() << option(MeetingSource::inPerson().rawValue(), sourceText(MeetingSource::inPerson()));
    // The whole list is compared, because refresh runs on each visit to the idle screen and an
    // unchanged list should not make the bound menu rebuild.
    if (options == recordFromOptions_)
        return;
    recordFromOptions_ = std::move(options);
    emit recordFromOptionsChanged();
}
