/*
 * Checks the countdown that mails a meeting's notes: it goes from 60 down to 0, one step per tick,
 * and then sends once. The ticks are fired by hand, so no test waits for real seconds. The send
 * itself runs off the main thread and its outcome comes back through the event loop, so a test has
 * to wait for the tasks and then process events before it looks at the result. The last tests
 * cover how the mail is built from a meeting record and what happens when parameters are left
 * empty.
 */
#include "MeetingAutoSend.h"

#include "Tasks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Ticks fired by the test.
class ManualTicks final : public MeetingAutoSend::TickSource
{
public:
    void start(std::function<void()> tick) override
    {
        // A later start replaces the callback, so after a restart only the newest one is run.
        tick_ = std::move(tick);
        running = true;
    }
    // The callback is kept, but fire() ignores it from here on, just as a stopped timer would stay
    // quiet.
    void stop() override { running = false; }
    void fire()
    {
        if (running)
            tick_();
    }

    bool running = false;

private:
    std::function<void()> tick_;
};

// The callbacks read mail, hasAccount and sendResult when they are called, so a test can change
// these fields after construction and the next countdown sees the new values.
class MeetingAutoSendTest : public ::testing::Test
{
protected:
    MeetingAutoSendTest()
    {
        auto manual = std::make_unique<ManualTicks>();
        // The raw pointer has to be taken before the unique_ptr is moved into the parameters; it
        // stays usable as long as autoSend keeps its tick source.
        ticks = manual.get();
        mail = MeetingAutoSend::Mail{.subject = u"Weekly"_s, .recipients = {u"a@example.com"_s}};
        mail->notes.title = u"Notes"_s;
        autoSend = std::make_unique<MeetingAutoSend>(MeetingAutoSend::Params{
            .currentMail = [this] { return mail; },
            .hasAccount = [this] { return hasAccount; },
            .send =
                [this](const MeetingAutoSend::Mail &sent) {
                    // The send must not block the main thread. Because this callback runs on
                    // another thread, the two fields it touches below are atomic.
                    EXPECT_FALSE(Tasks::isMainThread());
                    EXPECT_EQ(sent.subject, u"Weekly"_s);
                    ++sends;
                    return sendResult.load();
                },
            .ticks = std::move(manual),
        });
    }

    void fire(int times)
    {
        for (int i = 0; i < times; ++i)
            ticks->fire();
    }

    // Lets a send that was started finish.
    void settle()
    {
        // The order matters: first the task must end, and only then can processing events deliver
        // the result it left for the main thread. The other way round, completed() could still
        // show the old state.
        Tasks::waitForAll();
        QCoreApplication::processEvents();
    }

    ManualTicks *ticks = nullptr;
    std::optional<MeetingAutoSend::Mail> mail;
    bool hasAccount = true;
    std::atomic<int> sends = 0;
    std::atomic<bool> sendResult = true;
    // Declared last and so destroyed first, while the fields its callbacks reach through `this`
    // still exist.
    std::unique_ptr<MeetingAutoSend> autoSend;
};

TEST_F(MeetingAutoSendTest, CountsDownFromSixtyThenSendsOnce)
{
    std::vector<qint64> counts;
    QObject::connect(autoSend.get(), &MeetingAutoSend::countdownChanged, [&](qint64 count) { counts.push_back(count); });
    autoSend->start();
    // One tick short of the end: 60 - 59 leaves 1, and nothing may have been sent yet.
    fire(59);
    settle();
    EXPECT_EQ(autoSend->countdown(), 1);
    EXPECT_EQ(sends, 0);

    fire(1);
    EXPECT_EQ(autoSend->countdown(), 0);
    EXPECT_FALSE(ticks->running);
    // The tick source is stopped by now, so these extra ticks do nothing and the count of sends
    // stays at 1.
    fire(5);
    settle();
    EXPECT_EQ(sends, 1);
    EXPECT_TRUE(autoSend->completed());
    EXPECT_FALSE(autoSend->cancelled());

    // The start itself reports 60 and the 60 ticks report 59 down to 0, which makes 61 values. The
    // assertion also guards the indexing below.
    ASSERT_EQ(counts.size(), 61u);
    for (int i = 0; i < 61; ++i)
        EXPECT_EQ(counts[i], 60 - i);
}

TEST_F(MeetingAutoSendTest, CancelStopsTheCountdownAndStartClearsIt)
{
    autoSend->start();
    fire(10);
    autoSend->cancel();
    EXPECT_EQ(autoSend->countdown(), 0);
    EXPECT_TRUE(autoSend->cancelled());
    // Only 50 steps were left, so a countdown that survived the cancel would reach its end here
    // and send.
    fire(100);
    settle();
    EXPECT_EQ(sends, 0);

    autoSend->start();
    EXPECT_EQ(autoSend->countdown(), 60);
    EXPECT_FALSE(autoSend->cancelled());
    fire(30);
    autoSend->start();  // a restart begins again at 60
    EXPECT_EQ(autoSend->countdown(), 60);
}

TEST_F(MeetingAutoSendTest, NothingIsSentForANewMeetingOrWithoutNotes)
{
    // A new meeting starts during the countdown: the countdown stops, and nothing goes out
    // even though notes (soon the new meeting's own) are there when the old ticks would end.
    autoSend->start();
    fire(20);
    autoSend->clearForNewMeeting();
    EXPECT_EQ(autoSend->countdown(), 0);
    EXPECT_FALSE(ticks->running);
    // Unlike cancel(), clearing for a new meeting does not count as the user's cancellation.
    EXPECT_FALSE(autoSend->cancelled());
    fire(100);
    settle();
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(autoSend->countdown(), 0);

    // The notes are gone when the countdown runs out.
    mail.reset();
    autoSend->start();
    fire(60);
    settle();
    EXPECT_EQ(sends, 0);
    EXPECT_FALSE(autoSend->completed());
}

TEST_F(MeetingAutoSendTest, NoAccountNoCountdownAndAFailedSendIsNotCompleted)
{
    hasAccount = false;
    autoSend->start();
    EXPECT_EQ(autoSend->countdown(), 0);
    EXPECT_FALSE(ticks->running);

    hasAccount = true;
    sendResult = false;
    autoSend->start();
    fire(60);
    settle();
    EXPECT_EQ(sends, 1);
    EXPECT_FALSE(autoSend->completed());
    // Enough ticks for a whole second countdown, so a retry would show up as a second send.
    fire(60);
    settle();
    EXPECT_EQ(sends, 1) << "a failed send is not tried again";
}

} // namespace

namespace {

TEST(MeetingAutoSendMailTest, TheMailOfAFinishedMeeting)
{
    // The expected date text below depends on the default locale, so it is fixed first.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    MeetingRecord record;
    record.subject = u"Weekly"_s;
    record.userNotes = u"mine"_s;
    record.recordingStart = QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9));
    // The fraction is dropped, not rounded: 75.9 s becomes 75 s and is shown as 1:15.
    record.elapsedTime = 75.9;
    // The user's own notes are not enough: without enhanced notes there is no mail.
    EXPECT_FALSE(MeetingAutoSend::mailOf(record, {}));

    record.enhancedNotes = EnhancedMeetingNotes{.title = u"Notes"_s};
    const auto mail = MeetingAutoSend::mailOf(record, {u"a@example.com"_s});
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->notes.title, u"Notes"_s);
    EXPECT_EQ(mail->meetingDate, u"Mar 3, 2025, 2:05 PM"_s);
    EXPECT_EQ(mail->duration, u"1:15"_s);
    EXPECT_EQ(mail->userNotes, u"mine"_s);
    EXPECT_EQ(mail->recipients, QStringList{u"a@example.com"_s});
}

} // namespace

// Empty members are absent: without an account nothing counts down, and without a sender the
// countdown ends in a send that fails.
TEST(MeetingAutoSendAbsent, EmptyParamsAreAbsent)
{
    const struct {
        const char *name;
        bool accountGiven;
        bool counts;
    } rows[] = {{"no account", false, false}, {"an account, no sender", true, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto manual = std::make_unique<ManualTicks>();
        ManualTicks *ticks = manual.get();
        MeetingAutoSend::Params params{.currentMail = [] { return MeetingAutoSend::Mail{.subject = u"Weekly"_s}; },
                                       .ticks = std::move(manual)};
        // In the other row hasAccount stays an empty function, which must count as having no
        // account.
        if (row.accountGiven)
            params.hasAccount = [] { return true; };
        MeetingAutoSend autoSend(std::move(params));
        std::vector<bool> finished;
        QObject::connect(&autoSend, &MeetingAutoSend::sendFinished, [&](bool sent) { finished.push_back(sent); });
        autoSend.start();
        EXPECT_EQ(ticks->running, row.counts);
        for (int i = 0; i < 60; ++i)
            ticks->fire();
        Tasks::waitForAll();
        QCoreApplication::processEvents();
        // With an account the countdown ends in exactly one failed send; without one it never
        // starts, so no signal comes at all.
        EXPECT_EQ(finished, row.counts ? std::vector<bool>{false} : std::vector<bool>{});
        EXPECT_FALSE(autoSend.completed());
    }
}
