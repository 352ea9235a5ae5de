#pragma once

#include "TextBlockModel.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// What the answer card (AIResultView.qml) shows and does: the answer, its text with links,
// the copy feedback, and closing. Main thread only.
//
// An answer may be megabytes long: the card draws it as a list of blocks (`blocks`), each
// laid out only while in view, and a block that holds links as rich text of its own. The links
// of a long answer are found on a task (until then its blocks show as plain text); a link's
// href is the index of its target, so a link cut by a block boundary repeats no long target.
class AIResult : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by OverlayWindow")
    Q_PROPERTY(QString text READ text CONSTANT)
    // The card's heading: "AI answer", or what a notice is about.
    Q_PROPERTY(QString title READ title CONSTANT)
    // What a screen reader announces when the card shows: a notice's heading and text (a
    // failure the user must hear of); empty for an answer.
    Q_PROPERTY(QString alert READ alert CONSTANT)
    Q_PROPERTY(TextBlockModel *blocks READ blocks CONSTANT)
    // The text is taller than the highest card: it scrolls, beside a scroll bar of its own.
    Q_PROPERTY(bool scrolls READ scrolls CONSTANT)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    // The kit's fonts, colours and symbols, handed over so the card needs no QML import of its own.
    Q_PROPERTY(QFont headerFont READ headerFont CONSTANT)
    Q_PROPERTY(QFont textFont READ textFont CONSTANT)
    Q_PROPERTY(QFont buttonFont READ buttonFont CONSTANT)
    Q_PROPERTY(QString symbolFamily READ symbolFamily CONSTANT)
    Q_PROPERTY(QString sparklesGlyph READ sparklesGlyph CONSTANT)
    Q_PROPERTY(QString closeGlyph READ closeGlyph CONSTANT)
    Q_PROPERTY(QString copyGlyph READ copyGlyph CONSTANT)
    Q_PROPERTY(QString checkGlyph READ checkGlyph CONSTANT)
    Q_PROPERTY(QColor accentAlt READ accentAlt CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor inkSoft READ inkSoft CONSTANT)
    Q_PROPERTY(QColor canvas READ canvas CONSTANT)
    Q_PROPERTY(QColor card READ card CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor greenDeep READ greenDeep CONSTANT)

public:
    static constexpr int copiedFeedbackMs = 1500;

    // Runs `work` after `ms` on the main thread; tests replace it to step time themselves.
    using Scheduler = std::function<void(int ms, std::function<void()> work)>;

    explicit AIResult(QString text, QObject *parent = nullptr);

    QString text() const { return text_; }
    QString title() const { return title_; }
    void setTitle(QString title) { title_ = std::move(title); } // before the card is made
    // Makes the card a notice, announced with its heading (before the card is made).
    void setAlert(bool alert);
    QString alert() const { return alert_; }
    // What Copy copies, when not the whole text (a notice's command).
    void setCopyText(QString copyText) { copyText_ = std::move(copyText); }
    TextBlockModel *blocks() const { return blocks_; }
    bool scrolls() const { return scrolls_; }
    bool copied() const { return copied_; }

    // Puts the whole answer (or the copy text) on the clipboard as plain text and shows
    // "Copied" for 1.5 s. Every
    // press schedules its own reset, so an earlier press's reset also ends a later feedback.
    Q_INVOKABLE void copy();
    // The close button.
    Q_INVOKABLE void dismiss();
    // A clicked link, by the href of its block's markup: only web and mail links are opened.
    Q_INVOKABLE void openLink(const QString &href);
    // The target of a link's href; empty for none.
    QString linkTarget(const QString &href) const;
    // Answers up to this long have their links from the first frame; longer ones a moment later.
    static constexpr qsizetype linksAtOnceChars = 20'000;

    std::function<void()> onDismiss;
    void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

    // Height of the answer in the card's text font, wrapped at the card's text width; an
    // answer longer than one block (TextBlocks) is as high as the highest card.
    static qreal textHeight(const QString &text);
    // Whether that is more than the highest card holds.
    static bool textScrolls(const QString &text);

    QFont headerFont() const;
    QFont textFont() const;
    QFont buttonFont() const;
    QString symbolFamily() const;
    QString sparklesGlyph() const;
    QString closeGlyph() const;
    QString copyGlyph() const;
    QString checkGlyph() const;
    QColor accentAlt() const;
    QColor ink() const;
    QColor inkSoft() const;
    QColor canvas() const;
    QColor card() const;
    QColor line() const;
    QColor greenDeep() const;

signals:
    void copiedChanged();

private:
    struct Link
    {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    struct Links
    {
        QList<Link> ranges; // in text order
        QStringList targets;
    };
    static Links linksOf(const QString &text);
    void setLinks(Links links);
    QString markupOf(qsizetype start, qsizetype length) const;
    void setCopied(bool copied);

    QString text_;
    QString title_ = QStringLiteral("AI answer");
    QString alert_;
    QString copyText_;
    TextBlockModel *blocks_ = nullptr;
    Links links_;
    bool scrolls_ = false;
    bool copied_ = false;
    Scheduler scheduler_;
};
