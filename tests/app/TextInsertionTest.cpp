// Text insertion where pasting is impossible (no X display: the test runs with DISPLAY empty on
// the offscreen platform), and the pure parts: the leading space, the log line, the text before
// the cursor, and the clipboard kept whole.
#include "TakeBack.h"
#include "TextInsertion.h"

#include "LogTail.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The take-back of plain text, whose answer comes before it returns.
bool takeBack(const QString &characters)
{
    // The callback writes to a local by reference, so it has to run before takeBackBeforeCursor
    // returns.
    std::optional<bool> taken;
    takeBackBeforeCursor(characters, [&](bool answer) { taken = answer; });
    // If no answer came before the return, the optional is still empty and the result is false,
    // the same as a refusal.
    return taken.value_or(false);
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

} // namespace

TEST(TextInsertionTest, WithoutXTestTheTextStaysOnTheClipboardAndOneAlertSaysSo)
{
    // An assertion rather than an expectation: with a display, the insertions below could send
    // real keys to whatever window has the focus.
    ASSERT_TRUE(qEnvironmentVariable("DISPLAY").isEmpty()) << "run through CTest (DISPLAY is emptied)";
    LogTail log;
    QStringList alerts;
    QTimer closer;
    // The box is answered from a timer because a modal box may run its own event loop and hold up
    // the caller, and a timer still fires inside that loop. Ticks that find no message box do
    // nothing.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The texts are recorded before the click below closes the box. The '|' keeps the two
        // parts apart, and the comparison after the wait joins them the same way.
        alerts << box->text() + u'|' + box->informativeText();
        QStringList buttons;
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        EXPECT_EQ(buttons.join(u','), QStringLiteral("Open Settings,Later"));
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Open Settings"));
        // Later dismisses the box without opening anything. The box has to go away at the first
        // tick that sees it, or the next tick would record the same alert again.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QLatin1String("Later"))
                button->click();
    });
    closer.start(10);

    // This is the text a restore would bring back, so finding "second" at the end shows that none
    // took place.
    copyToClipboard(QStringLiteral("the user's text"));
    insertText(QStringLiteral("first"), std::nullopt);
    // The second failure is logged like the first, which makes two error lines, but it must not
    // raise a second alert.
    insertText(QStringLiteral("second"), std::nullopt);
    // The condition never holds, so this waits the full 300 ms with the closer running, leaving
    // time for a late alert or a delayed restore to show itself.
    TestEnvironment::waitFor([&] { return false; }, std::chrono::milliseconds(300));

    EXPECT_EQ(log.count(QStringLiteral("[Murmo] ERROR: Paste skipped: Accessibility not granted\n")), 2);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first(), accessibilityAlertMessage() + u'|' + accessibilityAlertInformativeText());
    EXPECT_TRUE(accessibilityAlertInformativeText().contains(QStringLiteral("press Ctrl+V to paste it manually")));
    EXPECT_FALSE(accessibilityAlertInformativeText().contains(QStringLiteral("System Settings")));
    // No restore follows, not even the one of quitting.
    restorePreviousClipboard();
    EXPECT_EQ(clipboardText(), QStringLiteral("second"));
}

TEST(TextInsertionTest, LeadingSpaceAndLogLine)
{
    struct Case
    {
        std::optional<QString> preceding;
        QString text;
        QString inserted;
    };
    // Only the first row gets a space: a word follows a word. A preceding space, an opening
    // bracket, unknown or empty preceding text, and a text that starts with a comma each rule it
    // out.
    const Case cases[] = {
        {QStringLiteral("I said"), QStringLiteral("hello"), QStringLiteral(" hello")},
        {QStringLiteral("I said "), QStringLiteral("hello"), QStringLiteral("hello")},
        {QStringLiteral("call ("), QStringLiteral("hello"), QStringLiteral("hello")},
        {std::nullopt, QStringLiteral("hello"), QStringLiteral("hello")},
        {QString(), QStringLiteral("hello"), QStringLiteral("hello")},
        {QStringLiteral("I said"), QStringLiteral(", then"), QStringLiteral(", then")},
    };
    // Nothing can be pasted here, so the inserted text stays on the clipboard, where the added
    // space can be read.
    for (const Case &c : cases) {
        insertText(c.text, c.preceding);
        EXPECT_EQ(clipboardText(), c.inserted) << c.preceding.value_or(QStringLiteral("<none>")).toStdString();
    }

    // Opened after the loop, whose insertions write the same "Clipboard set to" lines that must be
    // absent after the empty insertion.
    LogTail log;
    copyToClipboard(QStringLiteral("kept"));
    // The preceding "word" would call for a leading space, yet an empty text must not put even
    // that space on the clipboard.
    insertText(QString(), QStringLiteral("word"));
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
    EXPECT_FALSE(log.contains(QStringLiteral("Clipboard set to")));

    // 60 characters of the text, emoji counted as one, then "..." always.
    const QString longText = QString(59, u'a') + QStringLiteral("👍") + QStringLiteral("tail");
    // The emoji takes two UTF-16 units, so the 60 characters are 61 units of the string. A cut at
    // 60 units would split the pair, and "tail" must not appear.
    insertText(longText, std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Clipboard set to: ") + QString(59, u'a')
                             + QStringLiteral("👍...\n")))
        << log.text().toStdString();
    insertText(QStringLiteral("short"), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Clipboard set to: short...\n")));
    // copyToClipboard logs in words of its own, which is why the check for "Clipboard set to"
    // above can ignore the copy of "kept".
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Copied to clipboard: kept...\n")));
}

TEST(TextInsertionTest, KeysWithoutXTestSendNothing)
{
    LogTail log;
    // An empty text needs no keys, so it counts as taken back even where none can be sent.
    EXPECT_TRUE(takeBack(QString()));
    // Keys that could not be sent took nothing back.
    EXPECT_FALSE(takeBack(QStringLiteral("world")));
    // One line for the whole call, not one per key; the 5 is the number of characters in "world".
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] ERROR: takeBackBeforeCursor: XTest could not make a key event — 0 of 5 keys sent")), 1);
    EXPECT_FALSE(postUndoKeys());
    EXPECT_FALSE(postSelectAllKeys());
    EXPECT_FALSE(postCopyKeys());
}

// What the take-back compares with the text it means to select, as each toolkit tells its
// selection over AT-SPI (as read in Chromium 156 and Firefox ESR 153).
TEST(TextInsertionTest, TheSelectionIsReadAsEachToolkitTellsIt)
{
    using namespace Qt::StringLiterals;
    using FieldSelection::Toolkit;
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // Two code points that show as one flag: one grapheme, two code points, four UTF-16 units.
    const QString flag = QString::fromUcs4(U"\U0001F1EB\U0001F1F7");
    const QString flagFirefox = QString::fromUcs4(U"\U0001F1EB\uFEFF\U0001F1F7\uFEFF");
    const struct {
        const char *name;
        Toolkit toolkit;
        // Filled only in the Chromium rows. For the other toolkits the result has to come from
        // selectedText alone.
        QString wholeText;
        // Caret and anchor count code points, not UTF-16 units. In "x", flag, " y" the flag holds
        // places 1 and 2, so 1 to 5 covers the flag and " y", although the toolkit reports only "
        // y".
        qsizetype caret;
        QString selectedText;
        qsizetype anchor;
        // An empty string means that nothing is selected yet; nullopt means that the selection
        // can't be told, as with a caret of -1 or an anchor of 5 in a text of 2.
        std::optional<QString> read;
    } cases[] = {
        {"GTK: the selected text", Toolkit::Other, {}, 12, u"स्ते"_s, 14, u"स्ते"_s},
        {"Firefox: U+FEFF after each character beyond the BMP dropped", Toolkit::Firefox, {}, 1,
         u"x"_s + flagFirefox + u" y"_s, 7, u"x"_s + flag + u" y"_s},
        // "a 😀 b नमस्ते": the offsets say 7..11, the text from them is "्ते", the caret is right.
        {"Chromium: an emoji before the selection", Toolkit::Chromium, u"a "_s + emoji + u" b नमस्ते"_s, 8,
         u"्ते"_s, 12, u"स्ते"_s},
        {"Chromium: a flag inside the selection", Toolkit::Chromium, u"x"_s + flag + u" y"_s, 1, u" y"_s, 5,
         flag + u" y"_s},
        {"Chromium: no selection yet", Toolkit::Chromium, u"x"_s + flag + u" y"_s, 5, {}, 5, u""_s},
        {"Chromium: the caret unknown", Toolkit::Chromium, u"xy"_s, -1, u"y"_s, 2, std::nullopt},
        {"Chromium: offsets beyond the text", Toolkit::Chromium, u"xy"_s, 1, u"y"_s, 5, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldSelection::selectionAsRead(c.wholeText, c.caret, c.selectedText, c.toolkit, c.anchor), c.read)
            << c.name;

    // Both Firefox rows share "Navigator" as their first id, so the second one has to decide. An
    // empty list falls back to Other.
    const struct {
        QStringList ids;
        Toolkit toolkit;
    } applications[] = {
        {{u"chromium"_s, u"Chromium"_s}, Toolkit::Chromium},
        {{u"google-chrome"_s, u"Google-chrome"_s}, Toolkit::Chromium},
        {{u"Navigator"_s, u"firefox-esr"_s}, Toolkit::Firefox},
        {{u"Navigator"_s, u"firefox"_s}, Toolkit::Firefox},
        {{u"gnome-text-editor"_s, u"Gnome-text-editor"_s}, Toolkit::Other},
        {{}, Toolkit::Other},
    };
    for (const auto &a : applications)
        EXPECT_EQ(FieldSelection::toolkitOf(a.ids), a.toolkit) << a.ids.join(u'.').toStdString();
    EXPECT_TRUE(FieldSelection::stepsByGraphemes(Toolkit::Chromium));
    EXPECT_TRUE(FieldSelection::stepsByGraphemes(Toolkit::Firefox));
    EXPECT_FALSE(FieldSelection::stepsByGraphemes(Toolkit::Other));
}

TEST(TextInsertionTest, PrecedingText)
{
    // A fixed time of pasting, so that the seconds in each row are exact and don't depend on the
    // clock.
    const QDateTime pasted = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    ContextReader::Context field;
    field.existingText = QStringLiteral("Dear Anna, I met Kathy.");
    ContextReader::Context withCursor = field;
    withCursor.cursorKnown = true;
    withCursor.textBeforeCursor = QStringLiteral("Dear Anna,");
    const QString last = QStringLiteral("I met Kathy.");

    struct Case
    {
        const char *name;
        std::optional<ContextReader::Context> context;
        QString lastText;
        std::optional<QDateTime> lastPaste;
        int secondsLater;
        std::optional<QString> expected;
    };
    // The known cursor answers even after 500 seconds, as the time limit applies only to guessing
    // from the last insertion. That guess holds at 30 seconds and not at 130. "Kathy" fails
    // because the field ends with "Kathy.", and an empty last text needs its own refusal, since
    // every string ends with it.
    const Case cases[] = {
        {"no context", std::nullopt, last, pasted, 30, std::nullopt},
        {"known cursor", withCursor, last, pasted, 500, QStringLiteral("Dear Anna,")},
        {"field ends with the last insertion", field, last, pasted, 30, field.existingText},
        {"too long ago", field, last, pasted, 130, std::nullopt},
        {"never pasted", field, last, std::nullopt, 30, std::nullopt},
        {"empty last text", field, QString(), pasted, 30, std::nullopt},
        {"field does not end with it", field, QStringLiteral("Kathy"), pasted, 30, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(precedingText(c.context, c.lastText, c.lastPaste, pasted.addSecs(c.secondsLater)),
                  c.expected)
            << c.name;
}

TEST(TextInsertionTest, ClipboardIsSavedAndRestoredWhole)
{
    auto *data = new QMimeData;
    data->setText(QStringLiteral("plain"));
    data->setHtml(QStringLiteral("<b>rich</b>"));
    // The length is given explicitly, and the first byte is not valid UTF-8, so a round trip
    // through text would damage the data.
    data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG fake", 9));
    data->setData(QStringLiteral("text/uri-list"), QByteArray("file:///tmp/a.txt\r\n"));
    // The clipboard takes ownership of data, so the test neither deletes it nor uses it after
    // this.
    QGuiApplication::clipboard()->setMimeData(data);

    // The copy below replaces the clipboard's data, so the saved object must hold the contents
    // itself. It is read again after the restore, which therefore has to leave it intact.
    const auto saved = saveClipboard();
    copyToClipboard(QStringLiteral("something else"));
    restoreClipboard(saved);
    const QMimeData *now = QGuiApplication::clipboard()->mimeData();
    for (const QString &format : {QStringLiteral("text/plain"), QStringLiteral("text/html"),
                                  QStringLiteral("image/png"), QStringLiteral("text/uri-list")})
        EXPECT_EQ(now->data(format), saved->data(format)) << format.toStdString();
    // Compared with the literal too: the loop would also pass if saving had lost the bytes and
    // both sides were empty.
    EXPECT_EQ(now->data(QStringLiteral("image/png")), QByteArray("\x89PNG fake", 9));

    // An empty clipboard comes back empty.
    QGuiApplication::clipboard()->clear();
    const auto empty = saveClipboard();
    copyToClipboard(QStringLiteral("x"));
    // Restoring an empty save must clear the "x" rather than count as nothing to do.
    restoreClipboard(empty);
    EXPECT_TRUE(clipboardText().isEmpty());

    // Our own writes count as changes.
    const int before = clipboardChangeCount();
    copyToClipboard(QStringLiteral("y"));
    // Compared as a difference because earlier writes in this process have already raised the
    // count. One copy adds exactly one.
    EXPECT_EQ(clipboardChangeCount(), before + 1);
}

TEST(TextInsertionTest, PasteKeysOfApplications)
{
    struct Case
    {
        QStringList ids;
        PasteKeys keys;
    };
    // Ctrl+V is the default, also when no ids are known. Terminals need other keys because they
    // pass Ctrl+V on to the program running in them: the xterm and urxvt rows take Shift+Insert,
    // the other terminals Ctrl+Shift+V.
    const Case cases[] = {
        {{QStringLiteral("gedit"), QStringLiteral("Gedit")}, PasteKeys::ControlV},
        {{}, PasteKeys::ControlV},
        {{QStringLiteral("xterm"), QStringLiteral("XTerm")}, PasteKeys::ShiftInsert},
        {{QStringLiteral("uxterm"), QStringLiteral("UXTerm")}, PasteKeys::ShiftInsert},
        {{QStringLiteral("urxvt"), QStringLiteral("URxvt")}, PasteKeys::ShiftInsert},
        {{QStringLiteral("gnome-terminal-server"), QStringLiteral("Gnome-terminal")}, PasteKeys::ControlShiftV},
        {{QStringLiteral("konsole"), QStringLiteral("konsole")}, PasteKeys::ControlShiftV},
        {{QStringLiteral("kitty"), QStringLiteral("kitty")}, PasteKeys::ControlShiftV},
        {{QStringLiteral("Alacritty"), QStringLiteral("Alacritty")}, PasteKeys::ControlShiftV},
        {{QStringLiteral("lxterminal"), QStringLiteral("Lxterminal")}, PasteKeys::ControlShiftV},
        {{QStringLiteral("xfce4-terminal"), QStringLiteral("Xfce4-terminal")}, PasteKeys::ControlShiftV},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pasteKeysFor(c.ids), c.keys) << c.ids.join(u',').toStdString();
}
