// The kit's QML views on the offscreen platform: end states under reduce motion, and the
// pointer behaviour of enabled and disabled buttons.
#include "ReduceMotion.h"
#include "WarmAnimation.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

// Refers to the module's static plugin so that the linker keeps it; the QML written by show()
// needs it to resolve its import of the kit.
Q_IMPORT_QML_PLUGIN(Orvella_DesignPlugin)

using namespace Qt::StringLiterals;

namespace {

// Each test hands show() a piece of QML, which becomes a real view, then fetches items with find()
// by their objectName and reads their properties. The reduce motion setting is shared by the whole
// process, so tests choose it themselves and TearDown() puts it back.
class DesignViewsTest : public ::testing::Test {
protected:
    static void setReduceMotion(bool on)
    {
        // The variable has to be set before refresh(), which brings the shared object up to date.
        // Views already on screen follow the change too, and several tests rely on that.
        qputenv("ORVELLA_REDUCE_MOTION", on ? "1" : "0");
        ReduceMotion::shared().refresh();
    }

    // Shows `body` inside an Item that fills a 400 x 300 view.
    QQuickItem *show(const QByteArray &body)
    {
        const QString file = dir_.filePath(u"View.qml"_s);
        QFile out(file);
        // An ASSERT cannot be used here, since it returns without a value and this method returns
        // a pointer.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("import QtQuick\nimport Orvella.Design\nItem {\n" + body + "\n}\n");
        // Closing flushes the buffered text to disk before the view loads the file.
        out.close();
        view_ = std::make_unique<QQuickView>();
        view_->setResizeMode(QQuickView::SizeRootObjectToView);
        view_->setSource(QUrl::fromLocalFile(file));
        // A QML error is recorded with its message and answered with null, so callers wrap the
        // call in ASSERT_TRUE to end the test there.
        if (view_->status() != QQuickView::Ready) {
            ADD_FAILURE() << qPrintable(view_->errors().value(0).toString());
            return nullptr;
        }
        view_->resize(400, 300);
        view_->show();
        // The view owns the root item; the pointer holds until the next show() or TearDown()
        // replaces the view.
        return view_->rootObject();
    }

    QQuickItem *find(const char *name) const
    {
        // Searches the whole tree below the root, so it also reaches named parts inside the kit's
        // own components. A miss is recorded as a failure and null is returned.
        auto *item = view_->rootObject()->findChild<QQuickItem *>(QLatin1String(name));
        EXPECT_NE(item, nullptr) << name;
        return item;
    }

    void TearDown() override
    {
        // The view goes first, so no live item reacts when motion is switched back on.
        view_.reset();
        setReduceMotion(false);
    }

    QTemporaryDir dir_;
    std::unique_ptr<QQuickView> view_;
};

TEST_F(DesignViewsTest, ReduceMotionShowsEndStatesAtOnce)
{
    // Set before show(), because the items choose between animating and jumping to the end as they
    // are created.
    setReduceMotion(true);
    ASSERT_TRUE(show(R"(
        Reveal { objectName: "reveal"; delay: 5; distance: 20; width: 100; height: 20
                 Rectangle { anchors.fill: parent; color: "red" } }
        SuccessBadge { objectName: "successBadge"; y: 40; size: 40 }
        WordByWordText { objectName: "words"; y: 100; text: "one two three"; interval: 5 }
        ConfettiBurst { objectName: "confetti"; anchors.fill: parent; count: 44 }
    )"));

    // No event processing in between: the end states hold from the first frame.
    QQuickItem *reveal = find("reveal");
    QQuickItem *content = find("revealContent");
    EXPECT_TRUE(reveal->property("shown").toBool());
    EXPECT_EQ(content->opacity(), 1.0);
    // The content's origin falls on the reveal's own, so nothing is left of the 20 px slide.
    EXPECT_EQ(content->mapToItem(reveal, QPointF(0, 0)), QPointF(0, 0));

    QQuickItem *badge = find("badge");
    EXPECT_EQ(badge->scale(), 1.0);
    EXPECT_EQ(badge->opacity(), 1.0);
    QQuickItem *check = find("checkmark");
    EXPECT_EQ(check->property("progress").toDouble(), 1.0);
    // The stroke is 0.11 of the badge size, here 4.4 px, well above the floor that a small badge
    // meets.
    EXPECT_EQ(check->property("lineWidth").toDouble(), 40 * 0.11);

    EXPECT_EQ(find("words")->property("visibleWords").toInt(), 3);
    EXPECT_FALSE(find("confetti")->property("running").toBool());
}

TEST_F(DesignViewsTest, AnimationsStartWhenTheViewComesOnScreen)
{
    setReduceMotion(false);
    // Only the page is hidden; its children inherit that, so this covers a view that is invisible
    // through its parent and not by its own property.
    ASSERT_TRUE(show(R"(
        Item {
            objectName: "page"
            visible: false
            SuccessBadge { objectName: "successBadge"; size: 40 }
            WordByWordText { objectName: "words"; y: 60; text: "one two three"; interval: 0.01 }
            KeyboardCorner { objectName: "corner"; y: 100; width: 320 }
        }
    )"));
    // Built hidden (a later page): nothing has started, however long it waits.
    QTest::qWait(100);
    EXPECT_FALSE(find("successBadge")->property("shown").toBool());
    EXPECT_EQ(find("words")->property("visibleWords").toInt(), 0);
    EXPECT_FALSE(find("corner")->property("pulse").toBool());

    find("page")->setVisible(true);
    // No events are processed after setVisible(), so the badge and the key pulse must start within
    // that call. The words follow on a timer and are waited for.
    EXPECT_TRUE(find("successBadge")->property("shown").toBool());
    EXPECT_TRUE(find("corner")->property("pulse").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return find("words")->property("visibleWords").toInt() == 3; }));
}

TEST_F(DesignViewsTest, WithMotionTheRevealWaitsForItsDelay)
{
    setReduceMotion(false);
    ASSERT_TRUE(show(R"(
        Reveal { objectName: "reveal"; delay: 30; distance: 20; width: 100; height: 20
                 Rectangle { anchors.fill: parent } }
        SuccessBadge { objectName: "successBadge"; y: 40; size: 10 }
    )"));
    // Far shorter than the reveal's delay of 30, so the content must still be fully hidden, while
    // the badge, which has no delay, has begun.
    QTest::qWait(50);
    EXPECT_FALSE(find("reveal")->property("shown").toBool());
    EXPECT_EQ(find("revealContent")->opacity(), 0.0);
    // The badge springs towards full size; its checkmark's floor is 1.6 px.
    EXPECT_TRUE(find("successBadge")->property("shown").toBool());
    // The checkmark appears some time after the badge starts. The search is done directly because
    // find() would record a failure at each poll that comes too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view_->rootObject()->findChild<QQuickItem *>(u"checkmark"_s); }));
    // 10 * 0.11 would be 1.1 px, so the floor applies.
    EXPECT_EQ(find("checkmark")->property("lineWidth").toDouble(), 1.6);
}

TEST_F(DesignViewsTest, DisabledButtonNeitherLiftsNorShowsTheHand)
{
    setReduceMotion(false);
    QQuickItem *root = show(R"(
        WarmButton { objectName: "enabledButton"; x: 20; y: 20; width: 200; title: "Go" }
        WarmButton { objectName: "disabledButton"; x: 20; y: 120; width: 200; title: "Go"; enabled: false }
    )");
    ASSERT_TRUE(root);
    // Pointer events only reach the items once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));

    QQuickItem *enabled = find("enabledButton");
    QQuickItem *disabled = find("disabledButton");
    // The string form of the signal is needed because clicked() is declared in QML and has no C++
    // member to point at.
    QSignalSpy disabledClicks(disabled, SIGNAL(clicked()));
    QSignalSpy enabledClicks(enabled, SIGNAL(clicked()));

    // The point lies inside the second button, whose top is at y = 120.
    QTest::mouseMove(view_.get(), QPoint(120, 140));
    QTest::qWait(20);
    EXPECT_FALSE(disabled->property("lifted").toBool());
    // Even held as hovered, its body stays in place: nothing rises while the lift spring would run.
    disabled->setProperty("hovering", true);
    // Long enough for a lift spring to move the body visibly if one had been started by the forced
    // hover.
    QTest::qWait(300);
    EXPECT_EQ(disabled->findChild<QQuickItem *>(u"pressableBody"_s)->y(), 0.0);
    EXPECT_NE(view_->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(120, 140));
    EXPECT_EQ(disabledClicks.count(), 0);
    // Its colours are the disabled row, whatever the pointer does.
    EXPECT_EQ(disabled->property("background").value<QColor>(), QColor(0xEC, 0xE9, 0xE4));

    // The same move over the enabled one lifts it, shows the hand and clicks.
    QTest::mouseMove(view_.get(), QPoint(120, 40));
    EXPECT_TRUE(QTest::qWaitFor([&] { return enabled->property("lifted").toBool(); }));
    // The body probe above does see a lift where there is one.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return enabled->findChild<QQuickItem *>(u"pressableBody"_s)->y() < -1.0; }));
    EXPECT_EQ(view_->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, QPoint(120, 40));
    EXPECT_EQ(enabledClicks.count(), 1);

    // Reduce motion: hovered, but no lift.
    setReduceMotion(true);
    // The pointer has not moved, so the lift is withdrawn by the changed setting alone, without
    // waiting for an event.
    EXPECT_FALSE(enabled->property("lifted").toBool());
}

TEST_F(DesignViewsTest, KeyLabelsShrinkSmoothlyToTheirFloorThenAreCut)
{
    setReduceMotion(true);
    // The natural label has room to spare, so its implicitWidth is the unshrunk width of the text.
    // The other two get 0.8 and 0.5 of it, one above and one below the minimum scale of 0.7.
    ASSERT_TRUE(show(R"(
        component Label: ShrinkToFitText { text: "super"; minimumScale: 0.7; font: WarmFont.font(12, Font.DemiBold) }
        Label { id: natural; objectName: "natural"; width: 1000 }
        Label { objectName: "shrunk"; y: 30; width: natural.implicitWidth * 0.8 }
        Label { objectName: "cut"; y: 60; width: natural.implicitWidth * 0.5 }
        KeyboardCorner { objectName: "corner"; y: 100; width: 440; hotkey: "cmd_l"; gap: 7 }
    )"));
    // Pairs the outer item, which holds the scale, with the inner text, which knows whether it was
    // cut.
    const auto label = [this](const char *name) {
        QQuickItem *item = find(name);
        return std::pair{item, item->findChild<QQuickItem *>(u"shrinkToFitLabel"_s)};
    };
    // Any scale between 1 and the floor, not only whole pixel sizes.
    struct Case { const char *name; double fit; bool truncated; };
    // At half the width the scale stops at 0.7, and what still does not fit is cut off.
    const Case cases[] = {{"natural", 1.0, false}, {"shrunk", 0.8, false}, {"cut", 0.7, true}};
    for (const Case &c : cases) {
        const auto [item, text] = label(c.name);
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_NEAR(item->property("fit").toDouble(), c.fit, 1e-9) << c.name;
        EXPECT_EQ(text->property("truncated").toBool(), c.truncated) << c.name;
        // The item's height follows the scaled text: a text 20 px high at 0.8 takes 16 px in the
        // layout.
        EXPECT_NEAR(item->height(), text->implicitHeight() * c.fit, 1e-9) << c.name;
    }

    // The lit left super key of an onboarding-wide corner shows its whole label, bottom-left.
    QQuickItem *lit = find("litKey");
    const auto [litLabel, litText] = label("litLabel");
    ASSERT_NE(litText, nullptr);
    EXPECT_FALSE(litText->property("truncated").toBool()) << litText->implicitWidth() << " in " << litLabel->width();
    // The label may shrink to fit the key, but no further than the floor, and the line above rules
    // out cutting.
    EXPECT_GE(litLabel->property("fit").toDouble(), 0.7);
    EXPECT_EQ(litLabel->x(), 8);
    // The label's bottom edge ends 7 px above the key's.
    EXPECT_NEAR(litLabel->y() + litLabel->height(), lit->height() - 7, 1e-9);
}

TEST_F(DesignViewsTest, SpringAnimationsPlayTheKitsSprings)
{
    setReduceMotion(false);
    ASSERT_TRUE(show(R"(
        WarmSpringAnimation { objectName: "gentle"; spring: WarmAnimation.gentle }
        WarmSpringAnimation { objectName: "snappy"; spring: WarmAnimation.snappy }
    )"));
    // Couples each QML name with the C++ spring it should play, so the two sides cannot drift
    // apart unnoticed.
    const struct { const char *name; Spring spring; } cases[] = {{"gentle", WarmAnimation::gentleSpring},
                                                                 {"snappy", WarmAnimation::snappySpring}};
    for (const auto &c : cases) {
        // An animation is not a QQuickItem, so find() cannot return it.
        QObject *animation = view_->rootObject()->findChild<QObject *>(QLatin1String(c.name));
        ASSERT_NE(animation, nullptr);
        const QEasingCurve easing = animation->property("easing").value<QEasingCurve>();
        EXPECT_EQ(easing.type(), QEasingCurve::Custom) << c.name;
        // The curve is a custom function, so its type says nothing about its shape; one sample at
        // 40 % of the duration shows that it is this spring.
        EXPECT_DOUBLE_EQ(easing.valueForProgress(0.4), c.spring.progress(0.4)) << c.name;
        EXPECT_EQ(animation->property("duration").toInt(), c.spring.durationMs()) << c.name;
    }
    // Reduce motion makes every spring instant.
    setReduceMotion(true);
    // The animation already exists, so its duration must follow the setting and not be fixed at
    // creation.
    EXPECT_EQ(view_->rootObject()->findChild<QObject *>(u"gentle"_s)->property("duration").toInt(), 0);
}

// A pressable control read out as a radio button tells its checked state as it changes; a
// plain button is not checkable.
TEST_F(DesignViewsTest, PressableControlsReportTheirCheckedState)
{
    // The body is placed straight inside the root Item, so picked becomes a property of the root,
    // which the card reads through its parent.
    QQuickItem *root = show(R"(
        property bool picked: false
        PressableStyle {
            objectName: "card"; width: 100; height: 40
            Accessible.role: Accessible.RadioButton; Accessible.name: "English"
            Accessible.checkable: true; Accessible.checked: parent.picked
        }
        WarmButton { objectName: "button"; y: 60; width: 200; title: "Go" }
    )");
    ASSERT_TRUE(root);
    QAccessibleInterface *card = QAccessible::queryAccessibleInterface(find("card"));
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(find("button"));
    ASSERT_TRUE(card && button);
    EXPECT_EQ(card->role(), QAccessible::RadioButton);
    EXPECT_TRUE(card->state().checkable);
    EXPECT_FALSE(card->state().checked);
    // Changes only the source property. The same interface must then report the new state, which
    // shows that the binding carries it through.
    root->setProperty("picked", true);
    EXPECT_TRUE(card->state().checked);
    EXPECT_FALSE(button->state().checkable);
    EXPECT_FALSE(button->state().checked);
}

// Tries the three ways to press a text button, which are keys, pointer and accessibility action,
// first on an enabled one and then on a disabled one.
TEST_F(DesignViewsTest, TextButtonPressesWithKeysAndPointerOnlyWhileEnabled)
{
    QQuickItem *root = show(R"(
        WarmTextButton { objectName: "button"; x: 20; y: 20; title: "View all" }
        WarmTextButton { objectName: "link"; x: 20; y: 80; title: "Skip for now"; link: true
                         horizontalPadding: 10; verticalPadding: 6; minimumHeight: 40 }
        WarmTextButton { objectName: "off"; x: 20; y: 160; title: "Turned on"; enabled: false }
    )");
    ASSERT_TRUE(root);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    QQuickItem *button = find("button");
    QQuickItem *link = find("link");
    QQuickItem *off = find("off");

    // Its role follows `link`; its name is its text.
    QAccessibleInterface *buttonA11y = QAccessible::queryAccessibleInterface(button);
    QAccessibleInterface *linkA11y = QAccessible::queryAccessibleInterface(link);
    QAccessibleInterface *offA11y = QAccessible::queryAccessibleInterface(off);
    ASSERT_TRUE(buttonA11y && linkA11y && offA11y);
    EXPECT_EQ(buttonA11y->role(), QAccessible::Button);
    EXPECT_EQ(linkA11y->role(), QAccessible::Link);
    EXPECT_EQ(linkA11y->text(QAccessible::Name), u"Skip for now"_s);

    // The minimum height wins over a short text.
    EXPECT_GE(link->height(), 40.0);

    // Space, Return and Enter press the focused one; an auto-repeat or another key does not.
    QSignalSpy clicks(button, SIGNAL(clicked()));
    button->forceActiveFocus();
    ASSERT_TRUE(button->hasActiveFocus());
    QTest::keyClick(view_.get(), Qt::Key_Space);
    QTest::keyClick(view_.get(), Qt::Key_Return);
    QTest::keyClick(view_.get(), Qt::Key_Enter);
    QTest::keyClick(view_.get(), Qt::Key_A);
    // Space, Return and Enter count one click each and A adds none.
    EXPECT_EQ(clicks.count(), 3);
    // The centre is computed from the item because the button's width follows its title.
    QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    EXPECT_EQ(clicks.count(), 4);

    // Disabled: neither keys, nor a tap, nor the press action, nor the hand.
    QSignalSpy offClicks(off, SIGNAL(clicked()));
    off->forceActiveFocus();
    QTest::keyClick(view_.get(), Qt::Key_Space);
    QTest::keyClick(view_.get(), Qt::Key_Return);
    const QPoint offCentre = off->mapToScene(QPointF(off->width() / 2, off->height() / 2)).toPoint();
    QTest::mouseMove(view_.get(), offCentre);
    QTest::mouseClick(view_.get(), Qt::LeftButton, {}, offCentre);
    // Called directly on the interface, since an assistive tool can ask for a press without going
    // through keys or pointer.
    offA11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(offClicks.count(), 0);
    EXPECT_NE(view_->cursor().shape(), Qt::PointingHandCursor);

    // A screen reader hears a disabled one dimmed, with nothing to press or focus, also one
    // dimmed later (the buttons of a step that leaves); an enabled one offers Press once.
    const QStringList pressAndFocus{QAccessibleActionInterface::pressAction(),
                                    QAccessibleActionInterface::setFocusAction()};
    // Compares the whole list, so a second Press entry or a different order fails as well.
    EXPECT_EQ(linkA11y->actionInterface()->actionNames(), pressAndFocus);
    EXPECT_FALSE(linkA11y->state().disabled);
    // Disabled after its interface was fetched and used, so the loop below checks that state and
    // actions are read anew. The off button covers the case of being disabled from the start.
    link->setEnabled(false);
    for (QAccessibleInterface *dimmed : {offA11y, linkA11y}) {
        EXPECT_TRUE(dimmed->state().disabled) << qPrintable(dimmed->text(QAccessible::Name));
        EXPECT_FALSE(dimmed->state().focusable) << qPrintable(dimmed->text(QAccessible::Name));
        EXPECT_EQ(dimmed->actionInterface()->actionNames(), QStringList()) << qPrintable(dimmed->text(QAccessible::Name));
    }
}

TEST_F(DesignViewsTest, TextButtonTakesItsHoverColourUnderThePointer)
{
    QQuickItem *root = show(R"(
        WarmTextButton { objectName: "link"; x: 20; y: 20; title: "Not now"; link: true
                         color: "#808080"; hoverColor: "#101010"; horizontalPadding: 10; verticalPadding: 6 }
    )");
    ASSERT_TRUE(root);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    QQuickItem *link = find("link");
    // The label has no objectName to search for, so it is recognised among the direct children by
    // its text.
    auto *label = [&]() -> QQuickItem * {
        for (QQuickItem *child : link->childItems())
            if (child->property("text").toString() == u"Not now"_s)
                return child;
        return nullptr;
    }();
    ASSERT_TRUE(label);
    // Plain text keeps a title that contains markup characters from being rendered as rich text.
    EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(label->property("color").value<QColor>(), QColor(0x80, 0x80, 0x80));
    QTest::mouseMove(view_.get(), link->mapToScene(QPointF(link->width() / 2, link->height() / 2)).toPoint());
    // Waited for because the hover reaches the label only through event processing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->property("color").value<QColor>() == QColor(0x10, 0x10, 0x10); }));
    EXPECT_EQ(view_->cursor().shape(), Qt::PointingHandCursor);
    // The text sits inside the padding, which is the button's to click.
    EXPECT_DOUBLE_EQ(label->x(), 10.0);
    // The vertical padding of 6 is added above and below the label, hence 12.
    EXPECT_DOUBLE_EQ(link->height(), label->height() + 12.0);
}

} // namespace
