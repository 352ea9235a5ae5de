// Notification bodies on a real session bus, with python3-dbusmock's notification daemon: a
// body is plain text, escaped for a server that reads markup and sent as written to one that
// does not, so a calendar title or a file name can never pull in an image or change the look.
#include "DesktopNotifications.h"

#include "NotificationDaemon.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
const QString hostileBody = u"<img src=\"http://127.0.0.1:9/pixel.png\"> <b>Q&A</b> 'x'"_s;
}

TEST(DesktopNotificationsSession, BodyIsPlainTextWhateverTheServerReads)
{
    ORVELLA_REQUIRE_SESSION();
    const struct {
        QString capabilities;
        QString expectedBody;
    } cases[] = {
        {u"body body-markup actions"_s, u"&lt;img src=&quot;http://127.0.0.1:9/pixel.png&quot;&gt; &lt;b&gt;Q&amp;A&lt;/b&gt; 'x'"_s},
        {u"body actions"_s, hostileBody},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.capabilities.toStdString());
        NotificationDaemon daemon(c.capabilities);
        ASSERT_TRUE(daemon.started());
        DesktopNotifications notifications;
        std::vector<uint> ids;
        DesktopNotifications::Request request;
        request.summary = u"Settings were reset"_s;
        request.body = hostileBody;
        // Two at once: both wait for the one capabilities answer, then go out in order.
        notifications.notify(request, [&](uint id) { ids.push_back(id); });
        notifications.notify(request, [&](uint id) { ids.push_back(id); });
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return ids.size() == 2; }));
        EXPECT_NE(ids[0], 0u);
        const auto calls = daemon.notifyCalls();
        ASSERT_EQ(calls.size(), 2u);
        for (const auto &call : calls) {
            EXPECT_EQ(call.summary, u"Settings were reset"_s);
            EXPECT_EQ(call.body, c.expectedBody);
        }
    }
}
