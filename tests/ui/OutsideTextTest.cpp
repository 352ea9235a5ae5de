// Every text that came from outside (an answer, notes, a summary, the user's notes, speakers,
// titles, recipients, calendar subjects, dictations, dictionary words) is drawn as the
// characters it holds and in bounded size, whatever it holds: the windows' real QML, offscreen,
// over fakes, with each hostile text planted in every such place. A text item lays its whole
// text out at once, so a bounded text is a bounded step of the main thread; the timings are the
// benchmarks' (benchmarks/ui).
#include "AIResult.h"
#include "CallPromptCard.h"
#include "Config.h"
#include "CustomVocabularyCardViewModel.h"
#include "DashboardViewModel.h"
#include "FakeMeetingEngine.h"
#include "HistoryViewModel.h"
#include "HomeViewModel.h"
#include "MeetingLiveViewModel.h"
#include "MeetingTabViewModel.h"
#include "NotificationCenter.h"
#include "OutsideText.h"
#include "PastTranscriptListModel.h"
#include "SnippetStore.h"
#include "SnippetsViewModel.h"
#include "Tasks.h"
#include "TextBlockModel.h"
#include "TextBlocks.h"
#include "UiEngine.h"
#include "VocabularyStore.h"
#include "WelcomeBack.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// --- The cut -------------------------------------------------------------------------------

// Blocks cover the text in order, each within its bounds of characters and line breaks; a block
// ends after a line break where it can, else after a sentence's end in its last half, else after a
// space in its last fifth, and never inside a surrogate pair nor before a combining mark.
TEST(TextBlocksTest, BlocksAreBoundedAndCoverTheText)
{
    const TextBlocks::Limits limits{.chars = 100, .lines = 5};
    const struct
    {
        const char *name;
        QString text;
        QList<qsizetype> sizes;
    } cases[] = {
        {"empty", u""_s, {}},
        {"short", u"one line"_s, {8}},
        {"at the bound", QString(100, u'x'), {100}},
        {"one line past it, no space", QString(101, u'x'), {100, 1}},
        {"after a space in the last fifth", u"word "_s.repeated(30), {100, 50}},
        {"after a sentence's end in the last half", u"One two three. "_s.repeated(10), {90, 60}},
        {"not after a sentence's end too early", u"Go. "_s + u"word "_s.repeated(30), {99, 55}},
        {"not after a space too early", u"ab "_s + QString(100, u'x'), {100, 3}},
        {"after the last line break within the bound", u"abc\n"_s + QString(150, u'x'), {4, 100, 50}},
        {"five lines at most", u"a\n"_s.repeated(12), {10, 10, 4}},
        {"line and paragraph separators are breaks", u"a\u2028"_s.repeated(6), {10, 2}},
        {"a surrogate pair stays whole", QString(99, u'x') + u"\U0001F600y"_s, {99, 3}},
        {"a combining mark stays with its letter", QString(99, u'x') + u"e\u0301z"_s, {99, 3}},
    };
    for (const auto &c : cases) {
        QList<qsizetype> sizes;
        QString joined;
        for (const auto &[start, length] : TextBlocks::blocks(c.text, limits)) {
            sizes << length;
            joined += c.text.mid(start, length);
        }
        EXPECT_EQ(sizes, c.sizes) << c.name;
        EXPECT_EQ(joined, c.text) << c.name;
        EXPECT_EQ(TextBlocks::head(c.text, limits).size(), c.sizes.value(0)) << c.name;
    }
    // A name as a line of a window: cut, with an ellipsis.
    EXPECT_EQ(OutsideText::line(u"Ana"_s), u"Ana"_s);
    EXPECT_EQ(OutsideText::line(QString(1000, u'n')), QString(OutsideText::lineLimits.chars, u'n') + u"\u2026"_s);
    // As the engines cut what arrives (OutsideTextLimits): the same bound, never half a character.
    EXPECT_EQ(OutsideTextLimits::line(QString(1000, u'n')), OutsideText::line(QString(1000, u'n')));
    EXPECT_EQ(OutsideTextLimits::cut(u"ab\U0001F600c"_s, 3), u"ab\u2026"_s);
    EXPECT_EQ(OutsideTextLimits::cut(u"ab\U0001F600"_s, 4), u"ab\U0001F600"_s);
}

// A new text keeps the rows before its first change: a transcript growing at its end changes
// its last block and adds the new ones, and never resets the list under the reader.
TEST(TextBlocksTest, ModelKeepsTheRowsBeforeAChange)
{
    TextBlockModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto blocks = [&] {
        QString joined;
        for (int row = 0; row < model.rowCount(); ++row)
            joined += model.data(model.index(row), TextBlockModel::BlockRole).toString();
        return joined;
    };

    const QString text = u"word "_s.repeated(2000); // 10,000 characters: five blocks
    model.setText(text);
    ASSERT_EQ(model.rowCount(), 5);
    model.setText(text + u"more words "_s.repeated(300)); // 3,300 more
    EXPECT_EQ(model.rowCount(), 7);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_GE(changed[0][0].toModelIndex().row(), 3) << "the blocks well before the end stay";
    EXPECT_EQ(blocks(), text + u"more words "_s.repeated(300));

    model.setText(u"short"_s);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(blocks(), u"short"_s);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 1);
}

// --- Every place ---------------------------------------------------------------------------

namespace {

// Texts an outsider could send: one line of 8 MB, a flood of short lines, a link followed by
// 60,000 closing brackets, right-to-left, CJK and emoji, and markup-looking text; and ordinary
// short ones (`fits`), which every place has room for and draws whole, never cut. `start` is
// how each one begins, which a window must show as those characters.
struct Hostile
{
    const char *name;
    QString text;
    QString start;
    bool fits = false;
};

const std::vector<Hostile> &hostileTexts()
{
    static const std::vector<Hostile> texts = [] {
        const QString markup = u"<b>bold</b> &amp; <img src='x.png'> "_s;
        return std::vector<Hostile>{
            {"one 8 MB line", markup + u"word "_s.repeated(1'600'000), markup},
            {"200,000 short lines", u"<i>line</i>\n"_s.repeated(200'000), u"<i>line</i>"_s},
            {"a link and 60,000 brackets", u"See https://e.com/a"_s + QString(60'000, u')'), u"See https://e.com/a)))"_s},
            {"RTL, CJK and emoji", u"\u0645\u0631\u062D\u0628\u0627 \u4F60\u597D \U0001F600\U0001F468\u200D\U0001F469\u200D\U0001F467 "_s.repeated(100'000),
             u"\u0645\u0631\u062D\u0628\u0627 \u4F60\u597D"_s},
            {"markup", markup + u"&lt;b&gt;"_s, markup.trimmed()},
            {"a short word", u"Term11"_s, u"Term11"_s, true},
            {"two short words", u"cooper netties"_s, u"cooper netties"_s, true},
        };
    }();
    return texts;
}

// What a window shows: its root item, and whatever must live while it is shown.
struct Shown
{
    std::vector<std::shared_ptr<void>> keep; // outlives the view: its bindings read them to the end
    std::unique_ptr<QQuickView> view{UiEngine::shared().createView()};
    QQuickWindow *window = nullptr; // a window of its own (the cards), else the view

    QQuickItem *root() const { return window ? window->contentItem() : view->rootObject(); }
    QQuickWindow *shownWindow() const { return window ? window : view.get(); }

    // `file`, whose root is a window of its own, over `model`; the window goes with this.
    void open(const QString &file, QObject *model, QRect geometry)
    {
        window = UiEngine::shared().createWindow(UiEngine::qmlUrl(file), model, {.geometry = geometry});
        EXPECT_TRUE(window) << file.toStdString();
        if (!window)
            return;
        model->setParent(window);
        keep.emplace_back(window, [](QQuickWindow *w) { delete w; });
        window->show();
    }

    // `file` with its required properties, in the view, at a window's size.
    bool load(const QString &file, const QVariantMap &properties, QSize size = {900, 1400})
    {
        view->setInitialProperties(properties);
        view->setSource(UiEngine::qmlUrl(file));
        EXPECT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(size);
        view->show();
        return view->status() == QQuickView::Ready;
    }
};

// The texts drawn under `item`: each visible text item's plain text (a rich text's laid-out
// characters), and the rich texts that would read markup of their own.
struct Drawn
{
    QStringList texts;
    QStringList cut; // the texts drawn cut at their end (elided)
    QStringList faults;
    int listRows = 0; // the most delegates one list made
};

void collect(QQuickItem *item, Drawn &drawn)
{
    if (!item || !item->isVisible())
        return;
    const bool isText = item->inherits("QQuickText");
    const bool isEdit = item->inherits("QQuickTextEdit");
    const bool isInput = item->inherits("QQuickTextInput");
    if (isText || isEdit || isInput) {
        const QString text = item->property("text").toString();
        const int format = isInput ? 0 : item->property("textFormat").toInt(); // 0: plain
        QString plain = text;
        if (format != 0 && isEdit) {
            QMetaObject::invokeMethod(item, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                                      Q_ARG(int, item->property("length").toInt()));
        } else if (format != 0) {
            // The answer card's link blocks: their markup escapes every character it was given.
            if (text.contains(u"<b>bold</b>"_s) || text.contains(u"<i>line</i>"_s) || text.contains(u"<img"_s))
                drawn.faults << u"markup read as markup: "_s + text.left(80);
            plain = QString(text).remove(QRegularExpression(u"<[^>]*>"_s)).replace(u"&lt;"_s, u"<"_s)
                        .replace(u"&gt;"_s, u">"_s).replace(u"&quot;"_s, u"\""_s).replace(u"&#39;"_s, u"'"_s)
                        .replace(u"&amp;"_s, u"&"_s);
        }
        // A text item's whole text is laid out at once: it stays within one block's bounds; an
        // editor within the notes editor's.
        const bool editor = (isEdit || isInput) && !item->property("readOnly").toBool();
        const qsizetype most = editor ? MeetingLiveViewModel::notesEditorLimits.chars : OutsideText::inPlaceLimits.chars + 100;
        const qsizetype mostLines = editor ? MeetingLiveViewModel::notesEditorLimits.lines : 60;
        if (plain.size() > most)
            drawn.faults << u"%1 characters in one %2: %3"_s.arg(plain.size()).arg(QString::fromLatin1(item->metaObject()->className()), plain.left(60));
        if (plain.count(u'\n') > mostLines)
            drawn.faults << u"%1 lines in one %2"_s.arg(plain.count(u'\n')).arg(QString::fromLatin1(item->metaObject()->className()));
        drawn.texts << plain;
        if (isText && item->property("truncated").toBool())
            drawn.cut << plain;
    }
    if (item->inherits("QQuickListView")) {
        const auto *content = item->property("contentItem").value<QQuickItem *>();
        int rows = 0;
        for (QQuickItem *child : content ? content->childItems() : QList<QQuickItem *>())
            rows += child->isVisible() ? 1 : 0;
        drawn.listRows = std::max(drawn.listRows, rows);
    }
    for (QQuickItem *child : item->childItems())
        collect(child, drawn);
}

// A window's frames drawn: rows of lists are made as they come into view.
Drawn draw(const Shown &shown)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        (void)shown.shownWindow()->grabWindow();
    }
    Drawn drawn;
    collect(shown.root(), drawn);
    return drawn;
}

PastMeeting hostileMeeting(const QString &text)
{
    PastMeeting meeting = fakePastMeeting(u"meeting_2026-03-02_15-00-00.md"_s, text);
    EnhancedMeetingNotes notes;
    notes.title = text;
    notes.summary = text;
    notes.actionItems = {text, u"Short item"_s};
    notes.additionalSections = {{text, {text}}};
    meeting.enhancedNotes = notes;
    meeting.userNotes = text;
    meeting.duration = text;
    meeting.speakerNames = {{u"Speaker 1"_s, text}};
    meeting.segments = {PastMeetingSegment{.timestamp = u"0:05"_s, .speakerLabel = u"Speaker 1"_s, .speakerIndex = 0, .text = text},
                        PastMeetingSegment{.timestamp = u"0:09"_s, .speakerLabel = text, .speakerIndex = 1, .text = u"Fine."_s}};
    return meeting;
}

// The meetings tab over a fake engine holding `text` everywhere a meeting holds text.
struct MeetingsTab
{
    explicit MeetingsTab(const QString &text)
    {
        engine->meetings = {hostileMeeting(text)};
        engine->upcomingList = {MeetingEngine::UpcomingMeeting{.id = u"e1"_s, .title = text, .start = QDateTime::currentDateTime().addSecs(600)}};
        engine->sessionEngine.segmentList = {testSegment(0, 1, text, 1), testSegment(1, 2, u"Short"_s, 2)};
        engine->sessionEngine.names = {{1, text}};
        engine->sessionEngine.notesText = text;
        engine->sessionEngine.subjectText = text;
        engine->sessionEngine.recipients = {text};
        EnhancedMeetingNotes notes;
        notes.title = text;
        notes.summary = text;
        notes.keyDecisions = {text};
        engine->sessionEngine.notes = notes;
        MeetingTabServices services = engine->services();
        services.accountEmail = [text] { return std::optional<QString>(text); };
        tab = std::make_shared<MeetingTabViewModel>(services);
        shown->keep = {engine, tab};
        shown->load(u"meetings/MeetingTab.qml"_s, {{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                                  {u"page"_s, QVariant::fromValue<QObject *>(tab.get())}});
    }
    std::shared_ptr<FakeMeetingEngine> engine = std::make_shared<FakeMeetingEngine>();
    std::shared_ptr<MeetingTabViewModel> tab;
    std::unique_ptr<Shown> shown = std::make_unique<Shown>();
};

std::vector<HistoryEntry> hostileHistory(const QString &text)
{
    return {HistoryEntry{.id = QUuid::createUuid(), .ts = u"2026-03-15T08:00:00Z"_s, .words = 3, .wpm = 90,
                         .textPreview = text, .fullText = text}};
}

struct Place
{
    const char *name;
    std::function<std::unique_ptr<Shown>(const QString &text)> show;
};

const std::vector<Place> &places()
{
    static const std::vector<Place> list{
        {"answer card",
         [](const QString &text) {
             auto shown = std::make_unique<Shown>();
             shown->open(u"overlay/AIResultView.qml"_s, new AIResult(text), {0, 0, 400, 480});
             // The links of a long answer are found on a task: the blocks drawn with them.
             Tasks::waitForAll();
             QCoreApplication::processEvents();
             return shown;
         }},
        {"call prompt",
         [](const QString &text) {
             auto shown = std::make_unique<Shown>();
             shown->open(u"cards/CallPromptCard.qml"_s,
                         new CallPromptCard({.app = CallApp::zoom, .title = text, .detail = text, .primary = u"Record"_s},
                                            [] {}, [] {}),
                         {0, 0, 360, 80});
             return shown;
         }},
        {"welcome-back card",
         [](const QString &text) {
             auto shown = std::make_unique<Shown>();
             auto card = std::make_shared<WelcomeBackView>();
             card->name = text;
             card->hotkeyLabel = text;
             card->now = QTime(15, 0); // "Good afternoon", the longest greeting
             shown->keep = {card};
             shown->load(u"cards/WelcomeBackCard.qml"_s, {{u"model"_s, QVariant::fromValue<QObject *>(card.get())}}, {340, 300});
             return shown;
         }},
        {"meetings: recent and up next",
         [](const QString &text) { return std::move(MeetingsTab(text).shown); }},
        {"meetings: history",
         [](const QString &text) {
             MeetingsTab tab(text);
             tab.tab->setShowMeetingHistory(true);
             QObject *history = tab.tab->screenPage();
             QTest::qWaitFor([&] { return history && !history->property("searching").toBool(); }, 20000);
             return std::move(tab.shown);
         }},
        {"meetings: saved meeting",
         [](const QString &text) {
             MeetingsTab tab(text);
             tab.tab->openMeeting(u"meeting_2026-03-02_15-00-00.md"_s);
             QObject *detail = tab.tab->screenPage();
             QMetaObject::invokeMethod(detail, "appear");
             QTest::qWaitFor([&] { return !detail->property("loading").toBool(); }, 20000);
             QMetaObject::invokeMethod(detail, "toggleTranscript"); // open under the notes
             QMetaObject::invokeMethod(detail, "emailButtonTapped"); // the recipients' panel
             return std::move(tab.shown);
         }},
        {"meetings: live meeting",
         [](const QString &text) {
             MeetingsTab tab(text);
             tab.engine->setActive(true);
             return std::move(tab.shown);
         }},
        {"meetings: live transcription",
         [](const QString &text) {
             MeetingsTab tab(text);
             tab.engine->sessionEngine.mode = MeetingMode::transcription;
             tab.engine->setActive(true);
             return std::move(tab.shown);
         }},
        {"meetings: review",
         [](const QString &text) {
             MeetingsTab tab(text);
             tab.engine->setSegments(2); // a recording under review
             tab.engine->sessionEngine.changed();
             if (QObject *review = tab.tab->screenPage()) {
                 QMetaObject::invokeMethod(review, "toggleTranscript");
                 QMetaObject::invokeMethod(review, "toggleRecipients");
             }
             return std::move(tab.shown);
         }},
        {"meetings: review of a transcription",
         [](const QString &text) {
             MeetingsTab tab(text);
             tab.engine->sessionEngine.mode = MeetingMode::transcription;
             tab.engine->setSegments(2);
             tab.engine->sessionEngine.changed();
             return std::move(tab.shown);
         }},
        {"home: dashboard",
         [](const QString &text) {
             auto shown = std::make_unique<Shown>();
             auto page = std::make_shared<DashboardViewModel>(DashboardEnvironment{
                 .now = [] { return QDateTime(QDate(2026, 3, 15), QTime(15, 30)); }, // the longest greeting
                 .historyEnabled = [] { return true; },
                 .newestHistory = [text](size_t) { return hostileHistory(text); },
                 .learnedTerms = [text] { return QStringList{text, u"Kubernetes"_s}; },
                 .userName = [text] { return text; },
                 .syncStats = [] {},
                 .showHistory = [] {},
                 .showDictionary = [] {},
             });
             shown->keep = {page};
             page->reload();
             // The newest dictations come from the page's task.
             Tasks::waitForAll();
             QCoreApplication::processEvents();
             shown->load(u"home/dashboard/DashboardPage.qml"_s, {{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                                               {u"page"_s, QVariant::fromValue<QObject *>(page.get())}});
             return shown;
         }},
        {"home: history, expanded",
         [](const QString &text) {
             auto shown = std::make_unique<Shown>();
             auto page = std::make_shared<HistoryViewModel>(HistoryEnvironment{
                 .historyEnabled = [] { return true; },
                 .setHistoryEnabled = [](bool) {},
                 .history = [text](size_t) { return hostileHistory(text); },
                 .copyToClipboard = [](const QString &) {},
             });
             shown->keep = {page};
             shown->load(u"home/history/HistoryPage.qml"_s, {{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                                           {u"page"_s, QVariant::fromValue<QObject *>(page.get())}});
             QTest::qWaitFor([&] { return page->entries()->rowCount() > 0; }, 10000);
             QMetaObject::invokeMethod(page.get(), "toggleExpanded", Q_ARG(int, 0));
             return shown;
         }},
        {"home: dictionary",
         [](const QString &text) {
             struct Stores
             {
                 QTemporaryDir dir;
                 Config config{dir.filePath(u"config.json"_s)};
                 VocabularyStore vocabulary{dir.filePath(u"vocabulary2.json"_s), config};
                 SnippetStore snippets{dir.filePath(u"snippets.json"_s)};
                 ~Stores()
                 {
                     vocabulary.waitForWrites();
                     snippets.waitForWrites();
                 }
             };
             auto stores = std::make_shared<Stores>();
             stores->vocabulary.add(text, {text}, u"manual"_s);
             stores->snippets.add(text, text);
             DictionaryServices services{&stores->vocabulary, &stores->snippets, &stores->config};
             auto card = std::make_shared<CustomVocabularyCardViewModel>(services);
             auto snippets = std::make_shared<SnippetsViewModel>(services);
             auto shown = std::make_unique<Shown>();
             shown->keep = {card, snippets, stores};
             shown->load(u"home/dictionary/SnippetsView.qml"_s, {{u"host"_s, QVariant::fromValue<QObject *>(nullptr)},
                                                                {u"page"_s, QVariant::fromValue<QObject *>(snippets.get())}});
             QQmlComponent rules(UiEngine::shared().engine(), UiEngine::qmlUrl(u"home/dictionary/ReplacementRulesView.qml"_s));
             auto *item = qobject_cast<QQuickItem *>(rules.createWithInitialProperties(
                 {{u"model"_s, QVariant::fromValue<QObject *>(card->rules())}}));
             EXPECT_TRUE(item) << rules.errorString().toStdString();
             if (item) {
                 item->setParentItem(shown->view->rootObject());
                 item->setY(700);
                 item->setWidth(800);
             }
             return shown;
         }},
    };
    return list;
}

} // namespace

TEST(OutsideTextTest, EveryPlaceDrawsItsTextAsTextAndBounded)
{
    for (const Hostile &hostile : hostileTexts()) {
        for (const Place &place : places()) {
            SCOPED_TRACE(std::string(place.name) + ", " + hostile.name);
            std::unique_ptr<Shown> shown = place.show(hostile.text);
            ASSERT_TRUE(shown && shown->root());
            const Drawn drawn = draw(*shown);
            EXPECT_TRUE(drawn.faults.isEmpty()) << qPrintable(drawn.faults.join(u"\n"_s));
            EXPECT_LE(drawn.listRows, 100) << "a list made rows for more than its view";
            const bool shownAsText = std::any_of(drawn.texts.begin(), drawn.texts.end(),
                                                 [&](const QString &text) { return text.contains(hostile.start); });
            EXPECT_TRUE(shownAsText) << "not shown as the characters it holds: " << qPrintable(hostile.start);
            if (hostile.fits) {
                for (const QString &cut : drawn.cut)
                    EXPECT_FALSE(cut.contains(hostile.text)) << "a text that fits is drawn cut: " << qPrintable(cut);
            }
        }
    }
}

// "Show all" under a text shown in part opens the whole of it over the window, in blocks laid
// out as they scroll into view: the end of an 8 MB line is reached with End, and Escape closes
// the reader.
TEST(OutsideTextTest, ShowAllReadsTheWholeTextInBlocks)
{
    const QString text = u"Begins here "_s + u"word "_s.repeated(1'600'000) + u"and ends here."_s;
    std::unique_ptr<QQuickView> shown(UiEngine::shared().createView());
    QQuickView &view = *shown;
    QQmlComponent component(UiEngine::shared().engine());
    component.setData("import QtQuick\nimport Orvella.Ui\nItem { width: 700; height: 600; property alias text: part.text\n"
                      "  LongText { id: part; width: 600; title: \"Summary\" } }",
                      QUrl(u"file:///outside-text-show-all.qml"_s));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    root->setProperty("text", text);
    root->setParentItem(view.contentItem());
    view.resize(700, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QQuickItem *showAll = root->findChild<QQuickItem *>(u"showAll"_s);
    ASSERT_TRUE(showAll && showAll->isVisible());
    // The count is written as the user's locale writes numbers ("8,000,026", "8.000.026").
    EXPECT_EQ(showAll->property("title").toString(),
              u"Show all (%1 characters)"_s.arg(QLocale().toString(8000026)));
    QTest::mouseClick(&view, Qt::LeftButton, {}, showAll->mapToScene({showAll->width() / 2, showAll->height() / 2}).toPoint());

    QQuickItem *blocks = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The reader belongs to the link that made it, and draws over the window.
        const auto found = root->findChildren<QQuickItem *>(u"readerBlocks"_s);
        blocks = found.isEmpty() ? nullptr : found.first();
        return blocks && blocks->isVisible() && blocks->hasActiveFocus();
    }, 10000));
    auto *model = blocks->property("model").value<QAbstractItemModel *>();
    ASSERT_TRUE(model);
    EXPECT_GT(model->rowCount(), 4000);
    auto drawnBlocks = [&] {
        QStringList drawn;
        for (QQuickItem *row : blocks->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (row->isVisible() && row->inherits("QQuickTextEdit"))
                drawn << row->property("text").toString();
        }
        return drawn;
    };
    EXPECT_TRUE(drawnBlocks().value(0).startsWith(u"Begins here"_s));
    EXPECT_LE(drawnBlocks().size(), 30) << "only the blocks in view are made";

    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QStringList drawn = drawnBlocks();
        return std::any_of(drawn.begin(), drawn.end(), [](const QString &b) { return b.endsWith(u"and ends here."_s); });
    }, 10000));
    EXPECT_LE(drawnBlocks().size(), 30);

    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return root->findChildren<QQuickItem *>(u"readerBlocks"_s).isEmpty(); }, 10000))
        << "Escape closes the reader";
}

// The reader's text reads as one: a long paragraph meets its next block between two sentences,
// and a text of short lines goes on into its next block without an empty line between; a drag
// from one block into the next selects across them, and Ctrl+C copies what it selected, whole.
TEST(OutsideTextTest, TheReaderReadsAsOneText)
{
    const auto open = [](QQuickView &view, const QString &text, int height = 600) -> QQuickItem * {
        QQmlComponent component(UiEngine::shared().engine());
        component.setData("import QtQuick\nimport Orvella.Ui\nItem { width: 700; height: 600; property alias text: part.text\n"
                          "  LongText { id: part; width: 600; title: \"Notes\" } }",
                          QUrl(u"file:///outside-text-reader-seams.qml"_s));
        auto *root = qobject_cast<QQuickItem *>(component.create());
        if (!root)
            return nullptr;
        root->setProperty("text", text);
        root->setParentItem(view.contentItem());
        view.resize(700, height);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return nullptr;
        view.requestActivate();
        if (!QTest::qWaitForWindowActive(&view))
            return nullptr;
        QQuickItem *showAll = root->findChild<QQuickItem *>(u"showAll"_s);
        if (!showAll)
            return nullptr;
        QMetaObject::invokeMethod(showAll, "clicked");
        QQuickItem *blocks = nullptr;
        QTest::qWaitFor([&] {
            const auto found = root->findChildren<QQuickItem *>(u"readerBlocks"_s);
            blocks = found.isEmpty() ? nullptr : found.first();
            return blocks && blocks->isVisible() && blocks->hasActiveFocus();
        }, 10000);
        return blocks;
    };
    // The blocks drawn, top to bottom.
    const auto drawn = [](QQuickItem *blocks) {
        QList<QQuickItem *> rows;
        for (QQuickItem *row : blocks->property("contentItem").value<QQuickItem *>()->childItems())
            if (row->isVisible() && row->inherits("QQuickTextEdit"))
                rows << row;
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return rows;
    };

    // A paragraph of 3,200 characters: two blocks, met between two sentences.
    QString paragraph;
    for (int i = 0; paragraph.size() < 3200; ++i)
        paragraph += u"Sentence %1 of the long paragraph goes on here. "_s.arg(i);
    paragraph = paragraph.trimmed();
    {
        QQuickView view;
        QQuickItem *blocks = open(view, paragraph);
        ASSERT_TRUE(blocks);
        (void)view.grabWindow();
        const QList<QQuickItem *> rows = drawn(blocks);
        ASSERT_GE(rows.size(), 2);
        const QString first = rows[0]->property("text").toString(), second = rows[1]->property("text").toString();
        EXPECT_TRUE(first.trimmed().endsWith(u'.')) << "the first block ends mid-sentence: …" << qPrintable(first.right(40));
        EXPECT_TRUE(second.startsWith(u"Sentence "_s)) << qPrintable(second.left(40));

        // From the first block's last line into the second's first.
        const QPoint from = rows[0]->mapToScene({4, rows[0]->height() - 4}).toPoint();
        const QPoint to = rows[1]->mapToScene({40, 6}).toPoint();
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(&view, from + (to - from) * step / 4);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
        const QString selected = blocks->property("selectedText").toString();
        const qsizetype seam = first.size();
        EXPECT_TRUE(paragraph.contains(selected)) << qPrintable(selected);
        EXPECT_TRUE(selected.contains(paragraph.mid(seam - 6, 10))) << "not across the blocks: " << qPrintable(selected);
        EXPECT_TRUE(rows[0]->property("selectedText").toString().size() > 0
                    && rows[1]->property("selectedText").toString().size() > 0)
            << "each block shows its part of the selection";
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
    }

    // Sixty short lines: fifty a block, the first drawn without an empty line after its last (a
    // reader tall enough for both).
    QString lines;
    for (int i = 0; i < 60; ++i)
        lines += u"Line %1\n"_s.arg(i);
    lines += u"And the end, after "_s + QString(2000, u'x');  // long enough for "Show all"
    {
        QQuickView view;
        QQuickItem *blocks = open(view, lines, 1400);
        ASSERT_TRUE(blocks);
        (void)view.grabWindow();
        const QList<QQuickItem *> rows = drawn(blocks);
        ASSERT_GE(rows.size(), 2);
        EXPECT_EQ(rows[0]->property("lineCount").toInt(), 50);
        EXPECT_EQ(rows[1]->property("text").toString().left(7), u"Line 50"_s);
    }
}
