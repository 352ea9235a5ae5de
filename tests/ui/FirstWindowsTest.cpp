// The main window's skeleton on the offscreen platform: the tabs.
#include "HomeWindowController.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QQuickItem *item(QQuickWindow *window, const QString &name)
{
    return window ? window->findChild<QQuickItem *>(name) : nullptr;
}

TEST(HomeViewModelTest, FiveTabsAndTheCurrentOne)
{
    HomeViewModel model;
    EXPECT_EQ(HomeViewModel::tabNames(),
              (QStringList{u"Dashboard"_s, u"History"_s, u"Meeting"_s, u"Dictionary"_s, u"Settings"_s}));
    QSignalSpy changed(&model, &HomeViewModel::currentTabChanged);
    model.select(HomeViewModel::Tab::Meeting);
    model.setCurrentTab(2); // the same tab: no signal
    model.setCurrentTab(5); // outside the tabs: ignored
    model.setCurrentTab(-1);
    EXPECT_EQ(model.currentTab(), 2);
    EXPECT_EQ(changed.count(), 1);
}

TEST(HomeWindowControllerTest, ShowsTheTabAskedForAndKeepsItOtherwise)
{
    HomeWindowController home;
    home.show(HomeViewModel::Tab::History);
    QQuickWindow *window = home.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), u"Orvella"_s);
    QQuickItem *tabs = item(window, u"tabs"_s);
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->property("currentIndex").toInt(), 1);
    EXPECT_EQ(tabs->property("count").toInt(), 5);

    // A tab clicked in the view reaches the model.
    tabs->setProperty("currentIndex", 3);
    EXPECT_EQ(home.model()->currentTab(), 3);

    home.close();
    EXPECT_FALSE(window->isVisible());
    home.show(std::nullopt);
    EXPECT_EQ(home.window(), window); // the same window, on the same tab
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tabs->property("currentIndex").toInt(), 3);
}

} // namespace
