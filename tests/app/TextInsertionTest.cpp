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
    std::optional<bool> taken;
    takeBackBeforeCursor(characters, [&](bool answer) { taken = answer; });
    return taken.value_or(false);
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

} // namespace

TEST(TextInsertionTest, WithoutXTestTheTextStaysOnTheClipboardAndOneAlertSaysSo)
{
    ASSERT_TRUE(qEnvironmentVariable("DISPLAY").isEmpty()) << "run through CTest (DISPLAY is emptied)";
    LogTail log;
    QStringList alerts;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        alerts << box->text() + u'|' + box->informativeText();
        QStringList buttons;
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        EXPECT_EQ(buttons.join(u','), QStringLiteral("Open Settings,Later"));
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Open Settings"));
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QLatin1String("Later"))
                button->click();
    });
    closer.start(10);

    copyToClipboard(QStringLiteral("the user's text"));
    insertText(QStringLiteral("first"), std::nullopt);
    insertText(QStringLiteral("second"), std::nullopt);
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
    const Case cases[] = {
        {QStringLiteral("I said"), QStringLiteral("hello"), QStringLiteral(" hello")},
        {QStringLiteral("I said "), QStringLiteral("hello"), QStringLiteral("hello")},
        {QStringLiteral("call ("), QStringLiteral("hello"), QStringLiteral("hello")},
        {std::nullopt, QStringLiteral("hello"), QStringLiteral("hello")},
        {QString(), QStringLiteral("hello"), QStringLiteral("hello")},
        {QStringLiteral("I said"), QStringLiteral(", then"), QStringLiteral(", then")},
    };
    for (const Case &c : cases) {
        insertText(c.text, c.preceding);
        EXPECT_EQ(clipboardText(), c.inserted) << c.preceding.value_or(QStringLiteral("<none>")).toStdString();
    }

    LogTail log;
    copyToClipboard(QStringLiteral("kept"));
    insertText(QString(), QStringLiteral("word"));
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
    EXPECT_FALSE(log.contains(QStringLiteral("Clipboard set to")));

    // 60 characters of the text, emoji counted as one, then "..." always.
    const QString longText = QString(59, u'a') + QStringLiteral("👍") + QStringLiteral("tail");
    insertText(longText, std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Clipboard set to: ") + QString(59, u'a')
                             + QStringLiteral("👍...\n")))
        << log.text().toStdString();
    insertText(QStringLiteral("short"), std::nullopt);
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Clipboard set to: short...\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("[Murmo] Copied to clipboard: kept...\n")));
}

TEST(TextInsertionTest, KeysWithoutXTestSendNothing)
{
    LogTail log;
    EXPECT_TRUE(takeBack(QString()));
    EXPECT_FALSE(log.contains(QStringLiteral("selectLastPastedText")));
    // The paste that follows says that nothing reached the application.
    EXPECT_TRUE(takeBack(QStringLiteral("world")));
    EXPECT_EQ(log.count(QStringLiteral("[Murmo] ERROR: selectLastPastedText:")), 1);
    EXPECT_FALSE(postUndoKeys());
    EXPECT_FALSE(postSelectAllKeys());
    EXPECT_FALSE(postCopyKeys());
}

TEST(TextInsertionTest, PrecedingText)
{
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
    data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG fake", 9));
    data->setData(QStringLiteral("text/uri-list"), QByteArray("file:///tmp/a.txt\r\n"));
    QGuiApplication::clipboard()->setMimeData(data);

    const auto saved = saveClipboard();
    copyToClipboard(QStringLiteral("something else"));
    restoreClipboard(saved);
    const QMimeData *now = QGuiApplication::clipboard()->mimeData();
    for (const QString &format : {QStringLiteral("text/plain"), QStringLiteral("text/html"),
                                  QStringLiteral("image/png"), QStringLiteral("text/uri-list")})
        EXPECT_EQ(now->data(format), saved->data(format)) << format.toStdString();
    EXPECT_EQ(now->data(QStringLiteral("image/png")), QByteArray("\x89PNG fake", 9));

    // An empty clipboard comes back empty.
    QGuiApplication::clipboard()->clear();
    const auto empty = saveClipboard();
    copyToClipboard(QStringLiteral("x"));
    restoreClipboard(empty);
    EXPECT_TRUE(clipboardText().isEmpty());

    // Our own writes count as changes.
    const int before = clipboardChangeCount();
    copyToClipboard(QStringLiteral("y"));
    EXPECT_EQ(clipboardChangeCount(), before + 1);
}

TEST(TextInsertionTest, PasteKeysOfApplications)
{
    struct Case
    {
        QStringList ids;
        PasteKeys keys;
    };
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
