/*
 * Holds one answer's text for a card: splits it into blocks, finds its links, measures its height
 * and handles copying, dismissing and opening links. Links are found once for the whole text and
 * kept as ranges with a parallel list of targets. Each block then asks markupOf for its own
 * stretch, and a clicked link comes back through openLink as an index into those targets. For long
 * text the links arrive later from a task, and setLinks makes the blocks ask again.
 */
#include "AIResult.h"

#include "LinkedTextView.h"
#include "OutsideTextLimits.h"
#include "PillGeometry.h"
#include "Symbols.h"
#include "Tasks.h"
#include "TextBlocks.h"
#include "WarmFonts.h"
#include "WarmPalette.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

AIResult::AIResult(QString text, QObject *parent)
    : QObject(parent), text_(std::move(text)), blocks_(new TextBlockModel(this)), scrolls_(textScrolls(text_))
{
    // With this as the timer's context object, work still waiting is dropped when the result is
    // destroyed.
    scheduler_ = [this](int ms, std::function<void()> work) {
        QTimer::singleShot(ms, this, std::move(work));
    };
    blocks_->setText(text_);
    blocks_->setMarkup([this](qsizetype start, qsizetype length) { return markupOf(start, length); });
    // Short text has its links from the start. Longer text is scanned on a task that works on its
    // own copy of the string; until setLinks runs, markupOf returns an empty string for every
    // block.
    if (text_.size() <= linksAtOnceChars)
        setLinks(linksOf(text_));
    else
        runTask([text = text_] { return linksOf(text); }, this, [this](Links links) { setLinks(std::move(links)); });
}

// Start positions are a running sum of part lengths, so the parts must cover the text in order
// without gaps: parts of 4, 11 and 5 characters with the middle one a link give the range start 4,
// length 11. It uses no members, which lets the task call it.
AIResult::Links AIResult::linksOf(const QString &text)
{
    Links links;
    qsizetype start = 0;
    for (const LinkedTextView::TextPart &part : LinkedTextView::parts(text)) {
        if (part.kind == LinkedTextView::TextPart::Link) {
            links.ranges.append({start, part.text.size()});
            links.targets.append(part.target);
        }
        start += part.text.size();
    }
    return links;
}

void AIResult::setLinks(Links links)
{
    links_ = std::move(links);
    // Without links the markup stays empty as before, so there is nothing to refresh.
    if (!links_.ranges.isEmpty())
        blocks_->refreshMarkup();
}

// Builds the markup for one block, or returns an empty string when no link touches it. The binary
// search relies on the ranges being sorted and not overlapping, as linksOf makes them. A link
// crossing a block's end is cut: for the block 10 to 30 and a link from 25 to 35, this block gets
// plain 10 to 25 and link 25 to 30, and the next block gets the remaining 5 characters.
QString AIResult::markupOf(qsizetype start, qsizetype length) const
{
    const qsizetype end = start + length;
    // The first link that ends inside the block or after it.
    auto link = std::partition_point(links_.ranges.cbegin(), links_.ranges.cend(),
                                     [start](const Link &l) { return l.start + l.length <= start; });
    if (link == links_.ranges.cend() || link->start >= end)
        return {};
    QList<LinkedTextView::TextPart> parts;
    qsizetype cursor = start;
    for (; link != links_.ranges.cend() && link->start < end; ++link) {
        const qsizetype from = std::max(link->start, start);
        const qsizetype to = std::min(link->start + link->length, end);
        if (from > cursor)
            parts.append({LinkedTextView::TextPart::Plain, text_.mid(cursor, from - cursor), {}});
        // The href is the link's index in the whole text, not its address, so both halves of a cut
        // link lead to the same target through linkTarget.
        parts.append({LinkedTextView::TextPart::Link, text_.mid(from, to - from),
                      QString::number(link - links_.ranges.cbegin())});
        cursor = to;
    }
    if (cursor < end)
        parts.append({LinkedTextView::TextPart::Plain, text_.mid(cursor, end - cursor), {}});
    return LinkedTextView::html(parts, WarmPalette::accentAlt());
}

void AIResult::copy()
{
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(copyText_.isEmpty() ? text_ : copyText_, QClipboard::Clipboard);
    setCopied(true);
    // The guard makes the delayed reset harmless if the result is gone by then, whatever
    // scheduler_ is set to.
    scheduler_(copiedFeedbackMs, [guard = QPointer<AIResult>(this)] {
        if (guard)
            guard->setCopied(false);
    });
}

// Joins title and text as they are at this moment, so a title changed later is not picked up;
// false clears the alert.
void AIResult::setAlert(bool alert)
{
    // The words heard may be anything a recogniser returned: a screen reader hears the part a
    // window shows in place.
    alert_ = alert ? OutsideTextLimits::cut(title_ + QStringLiteral(": ") + text_, OutsideTextLimits::inPlaceChars) : QString();
}

void AIResult::dismiss()
{
    if (onDismiss)
        onDismiss();
}

void AIResult::openLink(const QString &href)
{
    const QString target = linkTarget(href);
    if (!target.isEmpty())
        LinkedTextView::open(target);
}

// Turns the index written by markupOf back into its target. An href that is not a number, or an
// index outside the list, gives an empty string, and openLink then opens nothing.
QString AIResult::linkTarget(const QString &href) const
{
    bool isIndex = false;
    const qsizetype index = href.toLongLong(&isIndex);
    return isIndex ? links_.targets.value(index) : QString();
}

void AIResult::setCopied(bool copied)
{
    if (copied_ == copied)
        return;
    copied_ = copied;
    emit copiedChanged();
}

qreal AIResult::textHeight(const QString &text)
{
    // Measuring lays the text out: only its first block, which is higher than the card already
    // unless it is the whole answer.
    const QStringView head = TextBlocks::head(text, {});
    // More than one block: the height is the maximum without measuring.
    if (head.size() < text.size())
        return PillGeometry::cardTextMaxHeight;
    const QFontMetricsF metrics(WarmFonts::warmNSFont(13, QFont::Medium));
    const QRectF box(0, 0, PillGeometry::cardTextWidth, PillGeometry::cardTextMaxHeight);
    const qreal wrapped = metrics.boundingRect(box, Qt::TextWordWrap, text).height();
    // The card draws its lines 3 apart (a line is the font's height + 3, AIResultView.qml):
    // the card is as high as the lines drawn that way, or its last line is cut off.
    const int lines = std::max(1, qRound(wrapped / metrics.lineSpacing()));
    // With a font height and line spacing of 16, a wrapped height of 48 is 3 lines, drawn as 3 ×
    // 19 = 57. Empty text still counts as one line.
    return std::min(lines * (metrics.height() + 3), PillGeometry::cardTextMaxHeight);
}

// cardHeight(0) is the card's height without text. If text of 100 and an empty card of 60 need 160
// but cardHeight(100) gives only 140, the text has to scroll.
bool AIResult::textScrolls(const QString &text)
{
    const qreal height = textHeight(text);
    return PillGeometry::cardHeight(height) < height + PillGeometry::cardHeight(0);
}

QFont AIResult::headerFont() const { return WarmFonts::warmFont(12.5, QFont::Bold); }
// Size and weight must match the font textHeight measures with, or the computed line count no
// longer fits the drawn text.
QFont AIResult::textFont() const { return WarmFonts::warmFont(13, QFont::Medium); }
QFont AIResult::buttonFont() const { return WarmFonts::warmFont(12, QFont::Bold); }
QString AIResult::symbolFamily() const { return Symbols::fontFamily(); }
QString AIResult::sparklesGlyph() const { return Symbols::glyphFor(QStringLiteral("sparkles")); }
QString AIResult::closeGlyph() const { return Symbols::glyphFor(QStringLiteral("xmark")); }
QString AIResult::copyGlyph() const { return Symbols::glyphFor(QStringLiteral("doc.on.doc")); }
QString AIResult::checkGlyph() const { return Symbols::glyphFor(QStringLiteral("checkmark")); }
QColor AIResult::accentAlt() const { return WarmPalette::accentAlt(); }
QColor AIResult::ink() const { return WarmPalette::ink(); }
QColor AIResult::inkSoft() const { return WarmPalette::inkSoft(); }
QColor AIResult::canvas() const { return WarmPalette::canvas(); }
QColor AIResult::card() const { return WarmPalette::card(); }
QColor AIResult::line() const { return WarmPalette::line(); }
QColor AIResult::greenDeep() const { return WarmPalette::greenDeep(); }
