// The answer card's link splitter, its height, and the copy button's feedback.
#include "AIResult.h"
#include "LinkedTextView.h"
#include "PillGeometry.h"
#include "TestEnvironment.h"
#include "TextBlocks.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "WarmFonts.h"

using namespace Qt::StringLiterals;
using LinkedTextView::TextPart;

namespace {

TextPart plain(const QString &text) { return {TextPart::Plain, text, {}}; }
TextPart link(const QString &text, const QString &target) { return {TextPart::Link, text, target}; }

} // namespace

namespace LinkedTextView {
void PrintTo(const TextPart &part, std::ostream *out)
{
    *out << (part.kind == TextPart::Link ? "link(" : "plain(") << part.text.toStdString();
    if (part.kind == TextPart::Link)
        *out << " -> " << part.target.toStdString();
    *out << ")";
}
} // namespace LinkedTextView

TEST(AnswerCardTest, LinkSplitter)
{
    struct Case { QString text; QList<TextPart> parts; };
    const Case cases[] = {
        {u""_s, {}},
        {u"No links here, just 3.14 and e.g. a file notes.md."_s, {plain(u"No links here, just 3.14 and e.g. a file notes.md."_s)}},
        {u"https://example.com/a?b=1"_s, {link(u"https://example.com/a?b=1"_s, u"https://example.com/a?b=1"_s)}},
        {u"See https://en.wikipedia.org/wiki/Canberra."_s,
         {plain(u"See "_s), link(u"https://en.wikipedia.org/wiki/Canberra"_s, u"https://en.wikipedia.org/wiki/Canberra"_s), plain(u"."_s)}},
        {u"Go to www.example.org, then"_s,
         {plain(u"Go to "_s), link(u"www.example.org"_s, u"http://www.example.org"_s), plain(u", then"_s)}},
        {u"docs at example.com/docs (free)"_s,
         {plain(u"docs at "_s), link(u"example.com/docs"_s, u"http://example.com/docs"_s), plain(u" (free)"_s)}},
        {u"(see https://en.wikipedia.org/wiki/Foo_(bar))"_s,
         {plain(u"(see "_s), link(u"https://en.wikipedia.org/wiki/Foo_(bar)"_s, u"https://en.wikipedia.org/wiki/Foo_(bar)"_s), plain(u")"_s)}},
        {u"Mail jane.doe@example.co.uk now"_s,
         {plain(u"Mail "_s), link(u"jane.doe@example.co.uk"_s, u"mailto:jane.doe@example.co.uk"_s), plain(u" now"_s)}},
        // Closing quotes, an ellipsis and full-width sentence ends close the sentence, not the link.
        {u"\u201C\u2026see https://example.com/a\u201D"_s,
         {plain(u"\u201C\u2026see "_s), link(u"https://example.com/a"_s, u"https://example.com/a"_s), plain(u"\u201D"_s)}},
        {u"Try www.example.org/x\u2026"_s,
         {plain(u"Try "_s), link(u"www.example.org/x"_s, u"http://www.example.org/x"_s), plain(u"\u2026"_s)}},
        {u"\u00AB https://example.com/b?q=1\u00BB, or \u2018https://example.com/c.\u2019"_s,
         {plain(u"\u00AB "_s), link(u"https://example.com/b?q=1"_s, u"https://example.com/b?q=1"_s),
          plain(u"\u00BB, or \u2018"_s), link(u"https://example.com/c"_s, u"https://example.com/c"_s), plain(u".\u2019"_s)}},
        {u"\u300Chttps://example.jp/\u300D\u3002"_s,
         {plain(u"\u300C"_s), link(u"https://example.jp/"_s, u"https://example.jp/"_s), plain(u"\u300D\u3002"_s)}},
        {u"A path that ends in a slash or a hash keeps it: https://example.com/dir/#"_s,
         {plain(u"A path that ends in a slash or a hash keeps it: "_s),
          link(u"https://example.com/dir/#"_s, u"https://example.com/dir/#"_s)}},
        // Only what the card opens is a link; a scheme glued to a word before it is none.
        {u"ftp://files.example.com/x, file:///etc/passwd, smb://server/share and mailto:a@b.org"_s,
         {plain(u"ftp://files.example.com/x, file:///etc/passwd, smb://server/share and "_s),
          link(u"mailto:a@b.org"_s, u"mailto:a@b.org"_s)}},
        {u"Readhttps://example.com/docs"_s, {plain(u"Readhttps://example.com/docs"_s)}},
        {u"Cafe\u0301https://example.com/docs"_s, {plain(u"Cafe\u0301https://example.com/docs"_s)}},
        // Text in a script without Latin letters may run into a link without a space.
        {u"\u8be6\u60c5\u89c1https://example.com/docs"_s,
         {plain(u"\u8be6\u60c5\u89c1"_s), link(u"https://example.com/docs"_s, u"https://example.com/docs"_s)}},
        {u"\u0e14\u0e39https://example.com/a \u0926\u0947\u0916\u0947\u0902mailto:a@b.org"_s,
         {plain(u"\u0e14\u0e39"_s), link(u"https://example.com/a"_s, u"https://example.com/a"_s),
          plain(u" \u0926\u0947\u0916\u0947\u0902"_s), link(u"mailto:a@b.org"_s, u"mailto:a@b.org"_s)}},
        {u"Docs:https://example.com/a or 2http://example.com/b"_s,
         {plain(u"Docs:"_s), link(u"https://example.com/a"_s, u"https://example.com/a"_s), plain(u" or 2"_s),
          link(u"http://example.com/b"_s, u"http://example.com/b"_s)}},
        // Brackets: the pairs the link opened stay, the rest go with the sentence.
        {u"See HTTPS://Example.com/A))."_s,
         {plain(u"See "_s), link(u"HTTPS://Example.com/A"_s, u"HTTPS://Example.com/A"_s), plain(u"))."_s)}},
        {u"https://example.com/a_(b)_[c])]"_s,
         {link(u"https://example.com/a_(b)_[c]"_s, u"https://example.com/a_(b)_[c]"_s), plain(u")]"_s)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinkedTextView::parts(c.text), c.parts) << c.text.toStdString();
}

// A link followed by a long run of closing brackets splits in one pass: counting the brackets
// again for each one dropped took minutes at this length and held the card's thread.
TEST(AnswerCardTest, LinkSplitterIsLinearInALongRunOfBrackets)
{
    const QString brackets(1'000'000, u')');
    const QString text = u"See https://example.com/a"_s + brackets;
    auto result = std::make_shared<std::promise<QList<TextPart>>>();
    std::future<QList<TextPart>> split = result->get_future();
    // On a thread of its own, so that a split that never ends fails the test instead of hanging it.
    std::thread([text, result] { result->set_value(LinkedTextView::parts(text)); }).detach();
    ASSERT_EQ(split.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(split.get(),
              (QList<TextPart>{plain(u"See "_s), link(u"https://example.com/a"_s, u"https://example.com/a"_s), plain(brackets)}));
}

TEST(AnswerCardTest, OnlyWebAndMailLinksOpenAndTextStaysVerbatim)
{
    EXPECT_TRUE(LinkedTextView::canOpen(QUrl(u"https://example.com"_s)));
    EXPECT_TRUE(LinkedTextView::canOpen(QUrl(u"HTTP://example.com"_s)));
    EXPECT_TRUE(LinkedTextView::canOpen(QUrl(u"mailto:a@b.org"_s)));
    for (const QString &bad : {u"ftp://files.example.com/x"_s, u"file:///etc/passwd"_s, u"javascript:alert(1)"_s, u""_s})
        EXPECT_FALSE(LinkedTextView::canOpen(QUrl(bad))) << bad.toStdString();
    EXPECT_FALSE(LinkedTextView::open(u"file:///etc/passwd"_s));

    // Markup in the answer is shown as written, not interpreted.
    const QString html = LinkedTextView::html(LinkedTextView::parts(u"<b>x</b> & \"https://a.com/?q=<i>\""_s), Qt::blue);
    EXPECT_TRUE(html.contains(u"&lt;b&gt;x&lt;/b&gt; &amp; "_s)) << html.toStdString();
    EXPECT_FALSE(html.contains(u"<b>"_s));
    EXPECT_FALSE(html.contains(u"<i>"_s));
}

TEST(AnswerCardTest, CardHeightFollowsTheText)
{
    const QFontMetricsF metrics(WarmFonts::warmNSFont(13, QFont::Medium));
    const qreal oneLine = AIResult::textHeight(u"Canberra."_s);
    // A line as the card draws it: the font's height and 3 between lines.
    EXPECT_NEAR(oneLine, metrics.height() + 3, 1.0);
    EXPECT_NEAR(PillGeometry::cardHeight(oneLine), 120 + metrics.height() + 3, 1.0);

    QString longAnswer;
    for (int i = 0; i < 60; ++i)
        longAnswer += u"A long answer line that wraps. "_s;
    EXPECT_GT(AIResult::textHeight(longAnswer), 360);
    EXPECT_EQ(PillGeometry::cardHeight(AIResult::textHeight(longAnswer)), 480);
    // Only the text the highest card cannot hold scrolls (and gets the scroll bar's strip).
    EXPECT_FALSE(AIResult::textScrolls(u"Canberra."_s));
    EXPECT_TRUE(AIResult::textScrolls(longAnswer));
}

TEST(AnswerCardTest, CopyShowsCopiedForOneAndAHalfSeconds)
{
    AIResult result(u"The answer, whole."_s);
    std::vector<std::pair<int, std::function<void()>>> scheduled;
    result.setScheduler([&scheduled](int ms, std::function<void()> work) { scheduled.emplace_back(ms, std::move(work)); });

    result.copy();
    EXPECT_TRUE(result.copied());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"The answer, whole."_s);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 1500);

    // A second press schedules its own reset; the first reset already ends the feedback.
    result.copy();
    ASSERT_EQ(scheduled.size(), 2u);
    scheduled[0].second();
    EXPECT_FALSE(result.copied());
    scheduled[1].second();
    EXPECT_FALSE(result.copied());
}

namespace {

// The answer's blocks as the card's list has them: their texts and their markups.
std::vector<std::pair<QString, QString>> blocksOf(const AIResult &answer)
{
    std::vector<std::pair<QString, QString>> blocks;
    TextBlockModel *model = answer.blocks();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        blocks.emplace_back(model->data(index, TextBlockModel::BlockRole).toString(),
                            model->data(index, TextBlockModel::MarkupRole).toString());
    }
    return blocks;
}

} // namespace

// The card draws an answer in blocks, each laid out only while in view: together they are the
// whole answer, none longer than a block, and a block with links draws them as links whose
// hrefs name the answer's targets, also where a block boundary cuts a link in two. A short
// answer has its links from the first frame, a long one once they are found on a task.
TEST(AnswerCardTest, AnAnswerOfAnyLengthIsDrawnInBlocksWithItsLinks)
{
    AIResult shortAnswer(u"See https://example.com/a <b>or</b> mail a@b.org."_s);
    auto blocks = blocksOf(shortAnswer);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(blocks[0].second.contains(u"href=\"0\""_s) && blocks[0].second.contains(u"href=\"1\""_s))
        << blocks[0].second.toStdString();
    EXPECT_TRUE(blocks[0].second.contains(u"&lt;b&gt;or&lt;/b&gt;"_s)) << "markup in the answer stays text";
    EXPECT_EQ(shortAnswer.linkTarget(u"0"_s), u"https://example.com/a"_s);
    EXPECT_EQ(shortAnswer.linkTarget(u"1"_s), u"mailto:a@b.org"_s);
    for (const QString &href : {u"2"_s, u"-1"_s, u"https://example.com/a"_s, u""_s})
        EXPECT_TRUE(shortAnswer.linkTarget(href).isEmpty()) << href.toStdString();

    const QString longLink = u"https://e.com/"_s + QString(5000, u'a');
    const struct
    {
        const char *name;
        QString text;
        QString target; // of every link drawn
    } cases[] = {
        {"400 KB of links", u"See https://e.com/a "_s.repeated(20'000), u"https://e.com/a"_s},
        {"a link, then 60,000 brackets", u"See https://e.com/a"_s + QString(60'000, u')'), u"https://e.com/a"_s},
        {"a link longer than a block", u"Go to "_s + longLink + u" now"_s, longLink},
        {"1 MB without links", u"word "_s.repeated(200'000), QString()},
    };
    for (const auto &c : cases) {
        AIResult answer(c.text);
        EXPECT_EQ(AIResult::textHeight(c.text), PillGeometry::cardTextMaxHeight) << c.name;
        EXPECT_TRUE(answer.scrolls()) << c.name;
        // Found on a task: the blocks' markups change once they are in.
        const bool links = !c.target.isEmpty();
        EXPECT_TRUE(TestEnvironment::waitFor([&] {
            return !links || std::ranges::any_of(blocksOf(answer), [](const auto &b) { return !b.second.isEmpty(); });
        })) << c.name;
        QString joined;
        int linkedBlocks = 0;
        for (const auto &[text, markup] : blocksOf(answer)) {
            EXPECT_LE(text.size(), TextBlocks::Limits().chars) << c.name;
            joined += text;
            if (markup.isEmpty())
                continue;
            ++linkedBlocks;
            const qsizetype href = markup.indexOf(u"href=\""_s);
            ASSERT_GE(href, 0) << c.name;
            const QString index = markup.mid(href + 6, markup.indexOf(u'"', href + 6) - href - 6);
            EXPECT_EQ(answer.linkTarget(index), c.target) << c.name;
            EXPECT_LT(markup.size(), 20 * TextBlocks::Limits().chars) << c.name << ": a block's markup holds no long target";
        }
        EXPECT_EQ(joined, c.text) << c.name;
        EXPECT_EQ(linkedBlocks > 0, links) << c.name;
    }
}
