// The Dictionary page and the profile editor heard through AT-SPI and driven by the keyboard
// on the session's X server: named editors, fields and buttons, delete buttons named after
// their rule or snippet, chips as check boxes with their checked state, and Escape closing the
// editor without writing.
#include "HomeTestServices.h"
#include "HomeWindowController.h"
#include "PersonKeys.h"
#include "ProfessionCardViewModel.h"
#include "SettingsTab.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The window's elements as "role|name|states" lines (those of `states` that hold), once one is
// named `needle`. The dump runs in another process; this one keeps its event loop running to
// answer it.
QStringList accessibleTree(const QString &needle, const QString &states = u"focused,selected,checked,checkable,focusable"_s)
{
    QProcess dump;
    dump.start(u"/usr/bin/python3"_s, {QStringLiteral(ORVELLA_ATSPI_STATES), QCoreApplication::applicationName(), needle, u"--states"_s, states});
    TestEnvironment::waitFor([&] { return dump.state() == QProcess::NotRunning; }, std::chrono::seconds(40));
    const QString out = QString::fromUtf8(dump.readAllStandardOutput());
    EXPECT_EQ(dump.exitCode(), 0) << qPrintable(out) << qPrintable(QString::fromUtf8(dump.readAllStandardError()));
    return out.split(u'\n', Qt::SkipEmptyParts);
}

// An item of the window's visual tree by object name (pages are loaded into the tree).
QQuickItem *findItem(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName() == name)
            return item;
        pending.append(item->childItems());
    }
    return nullptr;
}

// Whether the tree holds an element with this role and name whose states include `states`
// (comma-separated, in the dump's order; empty: any).
bool hasElement(const QStringList &tree, const QString &role, const QString &name, const QStringList &states = {})
{
    for (const QString &line : tree) {
        const QStringList fields = line.split(u'|');
        if (fields.size() != 3 || fields[0] != role || fields[1] != name)
            continue;
        const QStringList held = fields[2].split(u',', Qt::SkipEmptyParts);
        if (std::all_of(states.cbegin(), states.cend(), [&](const QString &state) { return held.contains(state); }))
            return true;
    }
    return false;
}

// The window shown on `tab`, exposed and active, as a window is under the user's hands before
// the keys (a window that becomes active with nothing focused puts the focus on its sidebar);
// null when it does not come.
QQuickWindow *shownActive(HomeWindowController &controller, HomeTab tab)
{
    controller.show(tab);
    QQuickWindow *window = controller.window();
    if (!QTest::qWaitForWindowExposed(window, 30'000))
        return nullptr;
    window->requestActivate();
    return QTest::qWaitForWindowActive(window, 30'000) ? window : nullptr;
}

} // namespace

TEST(DictionaryAccessibilitySession, DictionaryControlsAreNamed)
{
    ORVELLA_REQUIRE_SESSION();
    HomeTestServices fake;
    fake.vocabulary->add(u"Kubernetes"_s, {u"cooper netties"_s}, u"learned"_s);
    ASSERT_TRUE(fake.snippets->add(u"my signature"_s, u"Best,\nAda"_s));
    TabNavigation nav;
    HomeWindowController controller(fake.services(), &nav);
    controller.show(HomeTab::Dictionary);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));

    const QStringList tree = accessibleTree(u"Delete snippet my signature"_s);
    const QString all = tree.join(u'\n');
    for (const QString &name : {u"Delete rule cooper netties → Kubernetes"_s, u"Delete snippet my signature"_s})
        EXPECT_TRUE(hasElement(tree, u"push button"_s, name, {u"focusable"_s})) << qPrintable(name) << "\n" << qPrintable(all);
    // The forms' buttons are dimmed while their fields are empty: named, and out of the Tab order.
    for (const QString &name : {u"Add snippet"_s, u"Add"_s})
        EXPECT_TRUE(hasElement(tree, u"push button"_s, name, {})) << qPrintable(name) << "\n" << qPrintable(all);
    for (const QString &name : {u"Custom vocabulary"_s, u"When I say"_s, u"Write"_s, u"Snippet trigger"_s, u"Snippet text"_s})
        EXPECT_TRUE(hasElement(tree, u"text"_s, name)) << qPrintable(name) << "\n" << qPrintable(all);
}

TEST(DictionaryAccessibilitySession, ProfileEditorChipsAreTogglesAndEscapeWritesNothing)
{
    ORVELLA_REQUIRE_SESSION();
    HomeTestServices fake;
    fake.config->setProfession(u"lawyer"_s);
    fake.config->setLawyerPracticeAreas({u"tax"_s});
    fake.config->saveInBackground();
    fake.config->flush();
    TabNavigation nav;
    HomeWindowController controller(fake.services(), &nav);
    QQuickWindow *window = shownActive(controller, HomeTab::Settings);
    ASSERT_TRUE(window);
    auto *page = qobject_cast<SettingsTab *>(controller.model()->page());
    ASSERT_TRUE(page);
    page->setSection(SettingsSection::Writing);
    ProfessionCardViewModel *card = nullptr;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return (card = page->cards()->findChild<ProfessionCardViewModel *>()); }));

    // The button, reached by the keyboard, opens the sheet.
    QQuickItem *edit = nullptr;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return (edit = findItem(window, u"editProfile"_s)); }));
    edit->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return card->editor() != nullptr; }));

    const QStringList tree = accessibleTree(u"Done"_s);
    const QString all = tree.join(u'\n');
    EXPECT_TRUE(hasElement(tree, u"push button"_s, u"Done"_s, {u"focusable"_s})) << qPrintable(all);
    EXPECT_TRUE(hasElement(tree, u"check box"_s, u"Tax"_s, {u"checked"_s})) << qPrintable(all);
    EXPECT_TRUE(hasElement(tree, u"check box"_s, u"Litigation"_s)) << qPrintable(all);
    EXPECT_FALSE(hasElement(tree, u"check box"_s, u"Litigation"_s, {u"checked"_s})) << qPrintable(all);

    // A chip toggled, then Escape: the sheet closes and the settings file is as it was.
    const QByteArray before = fake.configBytes();
    card->editor()->practiceAreas()->toggle(0);
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return card->editor() == nullptr; }));
    EXPECT_EQ(fake.configBytes(), before);
    EXPECT_EQ(fake.config->lawyerPracticeAreas(), QStringList{u"tax"_s});
}

// The keyboard alone walks the Dictionary page: Tab leaves the multi-line editors instead of
// typing a tab, Shift+Tab comes back, and every control that takes the focus on the way down
// to the snippet text is scrolled into the window.
TEST(DictionaryAccessibilitySession, TabLeavesTheEditorsAndTheFocusStaysInView)
{
    ORVELLA_REQUIRE_SESSION();
    HomeTestServices fake;
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(fake.snippets->add(u"trigger %1"_s.arg(i), u"text %1"_s.arg(i)));
    TabNavigation nav;
    HomeWindowController controller(fake.services(), &nav);
    QQuickWindow *window = shownActive(controller, HomeTab::Dictionary);
    ASSERT_TRUE(window);

    QQuickItem *vocabulary = findItem(window, u"customVocabularyArea"_s);
    ASSERT_TRUE(vocabulary);
    vocabulary->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(vocabulary->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_FALSE(vocabulary->hasActiveFocus());
    EXPECT_FALSE(vocabulary->property("text").toString().contains(u'\t'));
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(vocabulary->hasActiveFocus()) << "Shift+Tab comes back to the editor";

    QQuickItem *body = findItem(window, u"snippetBodyArea"_s);
    ASSERT_TRUE(body);
    bool reachedBody = false;
    for (int i = 0; i < 80 && !reachedBody; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *focus = window->activeFocusItem();
        ASSERT_TRUE(focus);
        const QRectF box = focus->mapRectToScene(QRectF(0, 0, focus->width(), focus->height()));
        EXPECT_GE(box.top(), 0) << qPrintable(focus->objectName()) << " above the window";
        EXPECT_LE(box.bottom(), window->height()) << qPrintable(focus->objectName()) << " below the window";
        reachedBody = focus == body;
    }
    ASSERT_TRUE(reachedBody) << "Tab never reached the snippet text";
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_FALSE(body->hasActiveFocus());
    EXPECT_FALSE(body->property("text").toString().contains(u'\t')) << "a tab typed into the snippet";
}

// With 5,000 replacement rules the list is one stop of the Tab order: Shift+Tab from the form
// lands on one row's delete button, the arrows move the focus between the rows, and Tab and
// Shift+Tab leave the list at once.
TEST(DictionaryAccessibilitySession, TheRuleListIsOneTabStopAndTheArrowsMoveWithinIt)
{
    ORVELLA_REQUIRE_SESSION();
    HomeTestServices fake;
    for (int i = 0; i < 1000; ++i) {
        QStringList variants;
        for (int v = 0; v < 5; ++v)
            variants.append(u"term %1 form %2"_s.arg(i).arg(v));
        fake.vocabulary->add(u"Term%1"_s.arg(i), variants, u"manual"_s);
    }
    TabNavigation nav;
    HomeWindowController controller(fake.services(), &nav);
    QQuickWindow *window = shownActive(controller, HomeTab::Dictionary);
    ASSERT_TRUE(window);

    QQuickItem *form = nullptr;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return (form = findItem(window, u"ruleVariant"_s)); }));
    const auto focusName = [&] {
        QQuickItem *focus = window->activeFocusItem();
        return focus ? focus->property("accessibleName").toString() : QString();
    };
    form->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    const QString first = focusName();
    ASSERT_TRUE(first.startsWith(u"Delete rule "_s)) << qPrintable(first);

    QTest::keyClick(window, Qt::Key_Down);
    const QString second = focusName();
    EXPECT_TRUE(second.startsWith(u"Delete rule "_s)) << qPrintable(second);
    EXPECT_NE(second, first) << "Down left the focus where it was";
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(focusName(), first);

    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(form->hasActiveFocus()) << "Tab stayed in the list";
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), first);
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(focusName().startsWith(u"Delete rule "_s)) << "Shift+Tab went to " << qPrintable(focusName());
}

// The rule form answers Return as a form does: in its last field, "Write", it adds the rule.
// Return on a rule's delete button deletes it and hands the focus to the row that takes its
// place; the only rule deleted, the focus goes to the form's first field, never nowhere. Keys
// as a person presses them on the session's keyboard.
TEST(DictionaryAccessibilitySession, ReturnAddsARuleAndDeletingTheLastOneLeavesTheFocusInTheForm)
{
    ORVELLA_REQUIRE_SESSION();
    HomeTestServices fake;
    fake.vocabulary->add(u"Kubernetes"_s, {u"cube ernest"_s}, u"manual"_s);
    TabNavigation nav;
    HomeWindowController controller(fake.services(), &nav);
    QQuickWindow *window = shownActive(controller, HomeTab::Dictionary);
    ASSERT_TRUE(window);

    QQuickItem *variant = nullptr, *word = nullptr, *list = nullptr;
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        variant = findItem(window, u"ruleVariant"_s);
        word = findItem(window, u"ruleWord"_s);
        list = findItem(window, u"rulesList"_s);
        return variant && word && list;
    }));
    const auto rules = [&] { return list->property("count").toInt(); };
    ASSERT_EQ(rules(), 1);
    PersonKeys::rest(std::chrono::milliseconds(600));

    const auto type = [&](const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    };
    variant->forceActiveFocus(Qt::TabFocusReason);
    type(u"post gress"_s);
    word->forceActiveFocus(Qt::TabFocusReason);
    type(u"PostgreSQL"_s);
    ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return rules() == 2; }, std::chrono::seconds(10)))
        << "Return in \"Write\" added no rule";
    // Short rules fit their rows and are drawn whole, as the window draws them on this display.
    // The new rule's row comes a frame or more after the count, and is laid out after it (later
    // on a busy machine): a side cut for good stays cut.
    const auto sides = [&] {
        QList<QQuickItem *> shown, pending{list};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            pending.append(item->childItems());
            if (item->isVisible() && (item->objectName() == u"ruleVariantText"_s || item->objectName() == u"ruleWordText"_s))
                shown << item;
        }
        return shown;
    };
    const auto whole = [&] {
        const QList<QQuickItem *> shown = sides();
        return shown.size() == 4
               && std::none_of(shown.begin(), shown.end(), [](QQuickItem *side) { return side->property("truncated").toBool(); });
    };
    EXPECT_TRUE(TestEnvironment::waitFor(whole)) << sides().size() << " sides shown";
    for (QQuickItem *side : sides()) {
        EXPECT_FALSE(side->property("truncated").toBool())
            << qPrintable(side->property("text").toString()) << " cut: " << side->width() << " of " << side->implicitWidth();
    }

    for (int left = rules(); left > 0; --left) {
        variant->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(window->activeFocusItem()->property("accessibleName").toString().startsWith(u"Delete rule "_s));
        PersonKeys::rest(std::chrono::milliseconds(600));
        ASSERT_TRUE(PersonKeys::tap(u"Return"_s));
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return rules() == left - 1; }, std::chrono::seconds(10)));
        QQuickItem *focus = nullptr;
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            focus = window->activeFocusItem();
            return focus && (left > 1 ? focus->property("accessibleName").toString().startsWith(u"Delete rule "_s)
                                      : focus == variant);
        }, std::chrono::seconds(10)))
            << "the focus is on " << (focus ? qPrintable(focus->objectName() + u' ' + focus->metaObject()->className()) : "nothing");
    }
}

// A rule whose sides do not both fit its row: a side that needs no more than half of their room
// is drawn whole (a short spoken form beside a long address), the other is cut; two long sides
// share the room evenly; two short ones are whole. A cut rule shows whole in a tool tip while
// the pointer rests on it, which the accessibility bus carries.
TEST(DictionaryAccessibilitySession, ASideThatNeedsHalfItsRowIsDrawnWholeAndACutRuleShowsWholeOverIt)
{
    ORVELLA_REQUIRE_SESSION();
    const QString address = u"https://example.com/"_s + QString(200, u'a');
    const QString spoken = u"a very long spoken form that goes on and on "_s.repeated(4).trimmed();
    struct Case
    {
        QString variant;
        QString word;
        bool variantCut;
        bool wordCut;
    };
    const Case cases[] = {
        {u"my link"_s, address, false, true},
        {spoken, u"Wd"_s, true, false},
        {spoken + u" too"_s, address + u"/b"_s, true, true},
        {u"cube ernest"_s, u"Kubernetes"_s, false, false},
    };
    HomeTestServices fake;
    for (const Case &c : cases)
        fake.vocabulary->add(c.word, {c.variant}, u"manual"_s);
    TabNavigation nav;
    HomeWindowController controller(fake.services(), &nav);
    QQuickWindow *window = shownActive(controller, HomeTab::Dictionary);
    ASSERT_TRUE(window);
    QQuickItem *list = nullptr;
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return (list = findItem(window, u"rulesList"_s)) && list->property("count").toInt() == 4; }));
    (void)window->grabWindow();

    // The row of each rule: its two sides.
    const auto sides = [&](const QString &variant) -> std::pair<QQuickItem *, QQuickItem *> {
        QList<QQuickItem *> pending{list};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            pending.append(item->childItems());
            if (item->isVisible() && item->objectName() == u"ruleVariantText"_s && item->property("text").toString() == variant)
                for (QQuickItem *sibling : item->parentItem()->childItems())
                    if (sibling->objectName() == u"ruleWordText"_s)
                        return {item, sibling};
        }
        return {};
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant.left(20).toStdString());
        const auto [variant, word] = sides(c.variant);
        ASSERT_TRUE(variant && word);
        EXPECT_EQ(variant->property("truncated").toBool(), c.variantCut) << variant->width() << " of " << variant->implicitWidth();
        EXPECT_EQ(word->property("truncated").toBool(), c.wordCut) << word->width() << " of " << word->implicitWidth();
        if (c.variantCut && c.wordCut)
            EXPECT_NEAR(variant->width(), word->width(), 1.0);
    }

    // The pointer on the first rule's row: its whole rule in a tool tip, heard on the bus.
    const auto [variant, word] = sides(cases[0].variant);
    ASSERT_TRUE(variant);
    QTest::mouseMove(window, variant->mapToScene(QPointF(variant->width() / 2, variant->height() / 2)).toPoint());
    const QString whole = cases[0].variant + u" \u2192 "_s + cases[0].word;
    QStringList tree;
    EXPECT_TRUE(TestEnvironment::waitFor([&] {
        tree = accessibleTree(whole, u"showing"_s);
        return tree.contains(u"tool tip|"_s + whole + u"|showing"_s);
    })) << qPrintable(tree.join(u'\n'));
    // A picture of the rules and the tool tip, to look at, taken while the tool tip shows.
    QDir().mkpath(QStringLiteral(ORVELLA_SCREENSHOT_DIR));
    window->grabWindow().save(QStringLiteral(ORVELLA_SCREENSHOT_DIR "/rule-sides-tooltip.png"));
}
