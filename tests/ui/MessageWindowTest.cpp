// The kit's message window, offscreen: a dialog of a fixed size with the sender's words, gone
// after "OK"; and of the links in its text only web addresses are opened.
#include "MessageWindow.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

TEST(MessageWindowTest, AFixedDialogWithTheWordsGoneAfterOk)
{
    QPointer<QQuickView> view = MessageWindow::show(
        {.title = u"Check for Updates"_s, .text = u"Updates are not available for this build."_s});
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->title(), u"Check for Updates"_s);
    EXPECT_EQ(view->flags() & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(view->flags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Its size is its content's, once the text is laid out: "OK" ends it, with the padding
    // below (no blank half under it).
    auto *button = view->rootObject()->findChild<QQuickItem *>(u"messageOk"_s);
    ASSERT_TRUE(button);
    const auto below = [&] { return view->height() - button->mapToScene(QPointF(0, button->height())).y(); };
    TestEnvironment::waitFor([&] { return std::abs(below() - 24) <= 1; });
    EXPECT_NEAR(below(), 24, 1) << "window " << view->height() << " px high";
    EXPECT_EQ(view->minimumSize(), view->maximumSize());
    EXPECT_EQ(view->size(), view->maximumSize());
    EXPECT_GT(view->height(), 100);
    auto *text = view->rootObject()->findChild<QQuickItem *>(u"messageText"_s);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), u"Updates are not available for this build."_s);

    auto *ok = view->rootObject()->findChild<QQuickItem *>(u"messageOk"_s);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->hasFocus()) << "the window opens with its only control focused, as a screen reader tells";
    QMetaObject::invokeMethod(ok, "clicked");
    EXPECT_FALSE(view->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
}

TEST(MessageWindowTest, OnlyWebLinksAreOpened)
{
    struct Case {
        const char *name;
        QString link;
        QString opened;
    } const cases[] = {
        {"a release page", u"https://example.org/releases/2.0"_s, u"https://example.org/releases/2.0"_s},
        {"plain http", u"http://example.org/r"_s, u"http://example.org/r"_s},
        {"a local file", u"file:///etc/passwd"_s, {}},
        {"script", u"javascript:alert(1)"_s, {}},
        {"no host", u"https:///x"_s, {}},
    };
    for (const Case &c : cases) {
        QString opened;
        MessageViewModel model({}, {}, [&](const QString &url) { opened = url; });
        model.openLink(c.link);
        EXPECT_EQ(opened, c.opened) << c.name;
    }
}
