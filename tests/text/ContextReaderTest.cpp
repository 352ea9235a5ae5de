/*
 * Feeds ContextReader::read a fake provider whose answers are plain fields and compares the
 * snapshot it returns with an expected one, member by member. Most cases sit in one table: each
 * row adjusts the provider, then adjusts an expected snapshot that starts out with an app, a
 * window title and clipboard text but no field. Separate tests cover refused access, a missing
 * frontmost app and the character limits. The last test uses the real provider on the
 * application's clipboard, so it needs a running QGuiApplication.
 */
#include "ContextReader.h"
#include "SystemContextProvider.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using ContextReader::Context;
using ContextReader::Provider;

namespace {

// Answers from its public fields, which a test sets before the read. askedPid and titleAsked work
// the other way: they record what the reader asked for and are checked afterwards.
class FakeProvider : public Provider
{
public:
    std::optional<App> app = App{u"Text Editor"_s, u"org.gnome.TextEditor"_s, 4242};
    Access access = Access::Found;
    Element element;
    QString title = u"notes.txt"_s;
    QString clipboard = u"copied"_s;
    // Starts at a value that no test expects (4242 with an app, 0 without one), so a reader that
    // never asks for the focused element fails the check.
    qint64 askedPid = -1;
    bool titleAsked = false;

    std::optional<App> frontmostApp() override { return app; }
    Access focusedElement(qint64 pid, Element *out) override
    {
        // Recorded before the access check, so the rows without an element can still verify which
        // process was asked.
        askedPid = pid;
        if (access == Access::Found)
            *out = element;
        return access;
    }
    QString windowTitle() override
    {
        // An empty title in the snapshot could also mean that the title was read and dropped; the
        // flag tells the two apart.
        titleAsked = true;
        return title;
    }
    QString clipboardText() override { return clipboard; }
};

// The cursor is passed on unchecked, so a row can hand in -1 for an unknown position or 99 for one
// beyond the text.
Provider::Element editable(const QString &text, qsizetype cursor, const QString &selected = {})
{
    Provider::Element e;
    e.editable = true;
    e.textRole = true;
    e.text = text;
    e.cursor = cursor;
    e.selectedText = selected;
    return e;
}

// Counts repetitions of the unit, not UTF-16 units: one flag emoji repeated 2500 times is 10000
// QChars long.
QString repeated(const QString &unit, int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

// "0123456789" repeated: each position is recognisable.
QString digits(int length)
{
    // A slice that is off by one shows at once: the last 2000 of 5000 digits start at position
    // 3000 with a 0, and a neighbouring start would give 9 or 1. A shift by a multiple of ten
    // shows only in the length.
    QString s;
    for (int i = 0; i < length; ++i)
        s += QChar(u'0' + i % 10);
    return s;
}

// Uses EXPECT rather than ASSERT, so one run reports each member that differs; the name tells
// which table row it belongs to.
void expectContext(const Context &got, const Context &want, const char *name)
{
    EXPECT_EQ(got.appName, want.appName) << name;
    EXPECT_EQ(got.appBundleId, want.appBundleId) << name;
    EXPECT_EQ(got.existingText, want.existingText) << name;
    EXPECT_EQ(got.selectedText, want.selectedText) << name;
    EXPECT_EQ(got.clipboardText, want.clipboardText) << name;
    EXPECT_EQ(got.hasTextField, want.hasTextField) << name;
    EXPECT_EQ(got.textBeforeCursor, want.textBeforeCursor) << name;
    EXPECT_EQ(got.cursorKnown, want.cursorKnown) << name;
    EXPECT_EQ(got.windowTitle, want.windowTitle) << name;
    EXPECT_EQ(got.documentWithoutField, want.documentWithoutField) << name;
    // Checked against empty, not against `want`: terms set in an expected snapshot would have no
    // effect here.
    EXPECT_TRUE(got.screenTerms.isEmpty()) << name;
}

} // namespace

TEST(ContextReaderTest, SnapshotFromProvider)
{
    const QString long5000 = digits(5000);
    const QString alphabet = u"abcdefghijklmnopqrstuvwxyz"_s;
    struct Case
    {
        const char *name;
        std::function<void(FakeProvider &)> setUp;
        std::function<void(Context &)> expect; // changes to the snapshot of an app without a field
    };
    const Case cases[] = {
        {"5000 characters, cursor at the end",
         [&](FakeProvider &p) { p.element = editable(long5000, 5000); },
         [&](Context &c) {
             c.hasTextField = c.cursorKnown = true;
             // With the cursor at the end, the same 2000 characters (positions 3000 to 4999) are
             // both the kept text and the text before the cursor.
             c.existingText = c.textBeforeCursor = long5000.right(2000);
         }},
        {"cursor past the end counts as the end",
         [&](FakeProvider &p) { p.element = editable(u"abc"_s, 99); },
         [&](Context &c) {
             c.hasTextField = c.cursorKnown = true;
             c.existingText = c.textBeforeCursor = u"abc"_s;
         }},
        {"cursor at 0",
         [&](FakeProvider &p) { p.element = editable(alphabet, 0); },
         [&](Context &c) {
             // textBeforeCursor stays empty because nothing precedes the cursor; cursorKnown is
             // what tells this row from the one with an unknown cursor.
             c.hasTextField = c.cursorKnown = true;
             c.existingText = alphabet;
         }},
        {"selection of 5 at 10",
         [&](FakeProvider &p) { p.element = editable(alphabet, 10, u"klmno"_s); },
         [&](Context &c) {
             c.hasTextField = c.cursorKnown = true;
             c.existingText = alphabet;
             // The cursor stands at the start of the selection: ten letters, a to j, come before
             // it, and the selected "klmno" begins at index 10.
             c.textBeforeCursor = u"abcdefghij"_s;
             c.selectedText = u"klmno"_s;
         }},
        {"cursor unknown",
         [&](FakeProvider &p) { p.element = editable(alphabet, -1); },
         [&](Context &c) {
             // An unknown cursor costs just the text before it; the field's text is still
             // delivered.
             c.hasTextField = true;
             c.existingText = alphabet;
         }},
        {"cursor offsets count code points",
         [&](FakeProvider &p) { p.element = editable(u"👋 hé\u0301llo"_s, 3); },
         [&](Context &c) {
             c.hasTextField = c.cursorKnown = true;
             c.existingText = u"👋 hé\u0301llo"_s;
             // The waving hand is one code point but two UTF-16 units. Three code points are the
             // hand, the space and the h, four units in all; counting units would stop after the
             // space.
             c.textBeforeCursor = u"👋 h"_s;
         }},
        {"combo box without a value",
         [&](FakeProvider &p) {
             p.element = {};
             // The role alone makes it a field, although the element is neither editable nor has
             // any text.
             p.element.textRole = true;
         },
         [&](Context &c) { c.hasTextField = true; }},
        {"button with a numeric value and a selection",
         [&](FakeProvider &p) {
             p.element = {};
             // A selection is reported even when the element holding it does not count as a field.
             p.element.selectedText = u"OK"_s;
         },
         [&](Context &c) { c.selectedText = u"OK"_s; }},
        {"a web page none of whose fields has the focus",
         [&](FakeProvider &p) {
             p.element = {};
             p.element.document = true;
         },
         [&](Context &c) { c.documentWithoutField = true; }},
        {"an editable web page (contenteditable) is a field",
         [&](FakeProvider &p) {
             p.element = editable(alphabet, 26);
             // Being editable outweighs being a document, so documentWithoutField stays unset
             // here, unlike in the row before.
             p.element.document = true;
         },
         [&](Context &c) {
             c.hasTextField = c.cursorKnown = true;
             c.existingText = c.textBeforeCursor = alphabet;
         }},
        {"password field is a field but never read",
         [&](FakeProvider &p) {
             // Text, cursor and selection are all filled in, so a leak of any of them into the
             // snapshot would fail the row.
             p.element = editable(u"hunter2"_s, 7, u"hunter2"_s);
             p.element.password = true;
         },
         [&](Context &c) { c.hasTextField = true; }},
        {"no focused element",
         [&](FakeProvider &p) { p.access = Provider::Access::NoElement; },
         [&](Context &) {}},
        {"400-character title keeps its first 300",
         [&](FakeProvider &p) {
             p.access = Provider::Access::NoElement;
             p.title = digits(400);
         },
         [&](Context &c) { c.windowTitle = digits(300); }},
        {"clipboard keeps its first 2000 characters",
         [&](FakeProvider &p) {
             p.access = Provider::Access::NoElement;
             // Cutting at 2000 UTF-16 units would keep 500 flags, and cutting at 2000 code points
             // 1000; the expected result is 2000 whole flags.
             p.clipboard = repeated(u"🇫🇷"_s, 2500); // one flag: two code points, four units
         },
         [&](Context &c) { c.clipboardText = repeated(u"🇫🇷"_s, 2000); }},
        {"image-only clipboard",
         [&](FakeProvider &p) {
             p.access = Provider::Access::NoElement;
             p.clipboard.clear();
         },
         [&](Context &c) { c.clipboardText.clear(); }},
    };
    for (const Case &c : cases) {
        // A new provider for each row, so neither its settings nor its recorded calls carry over
        // to the next.
        FakeProvider provider;
        provider.access = Provider::Access::Found;
        c.setUp(provider);
        Context want;
        want.appName = u"Text Editor"_s;
        want.appBundleId = u"org.gnome.TextEditor"_s;
        want.windowTitle = u"notes.txt"_s;
        want.clipboardText = u"copied"_s;
        // Runs after the common values are set, so a row can override them, as the title and
        // clipboard rows do.
        c.expect(want);
        expectContext(ContextReader::read(provider), want, c.name);
        EXPECT_EQ(provider.askedPid, 4242) << c.name;
    }
}

// Without access, the title must not even be asked for, and the element's text must not appear
// although the provider has been given some.
TEST(ContextReaderTest, UntrustedGivesOnlyAppAndClipboard)
{
    FakeProvider provider;
    provider.access = Provider::Access::Untrusted;
    provider.element = editable(u"never read"_s, 3, u"nev"_s);
    Context want;
    want.appName = u"Text Editor"_s;
    want.appBundleId = u"org.gnome.TextEditor"_s;
    want.clipboardText = u"copied"_s;
    expectContext(ContextReader::read(provider), want, "untrusted");
    EXPECT_FALSE(provider.titleAsked);
}

// With no app there is no process id to pass on, so the focused element is asked for with 0; the
// title is skipped, while field and clipboard are still read.
TEST(ContextReaderTest, NoFrontmostAppStillReadsFieldAndClipboard)
{
    FakeProvider provider;
    provider.app.reset();
    provider.element = editable(u"hello"_s, 5);
    const Context got = ContextReader::read(provider);
    EXPECT_EQ(provider.askedPid, 0);
    EXPECT_FALSE(provider.titleAsked);
    EXPECT_TRUE(got.appName.isEmpty());
    EXPECT_TRUE(got.appBundleId.isEmpty());
    EXPECT_TRUE(got.windowTitle.isEmpty());
    EXPECT_EQ(got.existingText, u"hello"_s);
    EXPECT_EQ(got.textBeforeCursor, u"hello"_s);
    EXPECT_EQ(got.clipboardText, u"copied"_s);
}

// Limits count user-perceived characters: a base letter with combining marks, an emoji with a
// skin tone, a family joined with zero-width joiners each count as one and are never split.
TEST(ContextReaderTest, LimitsCountGraphemeClusters)
{
    const QString marks = u"e\u0301\u0323"_s;           // three code points
    const QString thumbs = u"👍🏽"_s;                      // two code points, four units
    const QString family = u"👨\u200d👩\u200d👧"_s;        // five code points
    // One cluster with marks, 1998 letters, one thumb and one family make 2001. Keeping the last
    // 2000 therefore drops exactly the first cluster, with all three of its code points.
    const QString text = marks + repeated(u"x"_s, 1998) + thumbs + family; // 2001 characters
    EXPECT_EQ(ContextReader::lastCharacters(text, 2000), repeated(u"x"_s, 1998) + thumbs + family);
    EXPECT_EQ(ContextReader::lastCharacters(text, 2001), text);
    EXPECT_EQ(ContextReader::firstCharacters(text, 2), marks + u"x"_s);
    EXPECT_EQ(ContextReader::firstCharacters(family + family, 1), family);
    EXPECT_EQ(ContextReader::firstCharacters(QString(), 5), QString());
}

TEST(ContextReaderTest, ClipboardTextOnlyWhenPlainAndNotSecret)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    SystemContextProvider provider;

    clipboard->setText(u"meeting at 10"_s);
    EXPECT_EQ(provider.clipboardText(), u"meeting at 10"_s);

    auto *image = new QMimeData;
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    image->setImageData(pixels);
    // The clipboard takes ownership of the mime data, so the test must not delete it.
    clipboard->setMimeData(image);
    EXPECT_EQ(provider.clipboardText(), QString());

    auto *secret = new QMimeData;
    secret->setText(u"correct horse battery staple"_s);
    // The text itself is still offered as plain text; this extra format beside it is what must
    // make the provider answer with an empty string.
    secret->setData(u"x-kde-passwordManagerHint"_s, "secret");
    clipboard->setMimeData(secret);
    EXPECT_EQ(provider.clipboardText(), QString());
}
