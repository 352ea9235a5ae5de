#include "AIResult.h"

#include "LinkedTextView.h"
#include "PillGeometry.h"
#include "Symbols.h"
#include "WarmFonts.h"
#include "WarmPalette.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

AIResult::AIResult(QString text, QObject *parent)
    : QObject(parent), text_(std::move(text)),
      html_(LinkedTextView::html(LinkedTextView::parts(text_), WarmPalette::accentAlt())),
      scrolls_(textScrolls(text_))
{
    scheduler_ = [this](int ms, std::function<void()> work) {
        QTimer::singleShot(ms, this, std::move(work));
    };
}

void AIResult::copy()
{
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(copyText_.isEmpty() ? text_ : copyText_, QClipboard::Clipboard);
    setCopied(true);
    scheduler_(copiedFeedbackMs, [guard = QPointer<AIResult>(this)] {
        if (guard)
            guard->setCopied(false);
    });
}

void AIResult::dismiss()
{
    if (onDismiss)
        onDismiss();
}

void AIResult::openLink(const QString &target)
{
    LinkedTextView::open(target);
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
    const QFontMetricsF metrics(WarmFonts::warmNSFont(13, QFont::Medium));
    const QRectF box(0, 0, PillGeometry::cardTextWidth, PillGeometry::cardTextMaxHeight);
    const qreal wrapped = metrics.boundingRect(box, Qt::TextWordWrap, text).height();
    // The card draws its lines 3 apart (a line is the font's height + 3, AIResultView.qml):
    // the card is as high as the lines drawn that way, or its last line is cut off.
    const int lines = std::max(1, qRound(wrapped / metrics.lineSpacing()));
    return std::min(lines * (metrics.height() + 3), PillGeometry::cardTextMaxHeight);
}

bool AIResult::textScrolls(const QString &text)
{
    const qreal height = textHeight(text);
    return PillGeometry::cardHeight(height) < height + PillGeometry::cardHeight(0);
}

QFont AIResult::headerFont() const { return WarmFonts::warmFont(12.5, QFont::Bold); }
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
