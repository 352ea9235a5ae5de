#pragma once

#include "OutsideTextLimits.h"
#include "TextBlocks.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// How much of a text from outside (a name, a title, notes, a transcript line, an answer) a
// window lays out in place. Every such text goes through here or through a TextBlockModel,
// whatever its length:
//
//   Text { textFormat: Text.PlainText; text: OutsideText.line(root.model.title) }
//   LongText { text: root.page.userNotes }      // the head in place, "Show all" for the rest
//   BlockTextView { text: root.model.flowingText } // every block, laid out as it scrolls in
//
// A name or a title never needs more than a few lines on screen; a longer text shows its head,
// and the whole of it is read in a list of blocks. Stateless; main thread for QML, any thread
// for the C++ functions.
class OutsideText final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The longest text a one-line field takes (TextField.maximumLength): a field lays its
    // whole text out on one line, and a paste may hold megabytes. `lineChars` for a name or an
    // address, `fieldChars` for an instruction or a search.
    Q_PROPERTY(int lineChars READ lineChars CONSTANT)
    Q_PROPERTY(int fieldChars READ fieldChars CONSTANT)

public:
    // A line of a window: a name, a title, a subject, an address, a device, a snippet.
    static constexpr TextBlocks::Limits lineLimits{.chars = OutsideTextLimits::lineChars,
                                                   .lines = OutsideTextLimits::lineBreaks};
    // A text shown in place with the rest behind "Show all": notes, a summary, a row's text.
    static constexpr TextBlocks::Limits inPlaceLimits{.chars = OutsideTextLimits::inPlaceChars,
                                                      .lines = OutsideTextLimits::inPlaceBreaks};

    // `text` cut to lineLimits, an ellipsis ("…") after a cut.
    Q_INVOKABLE static QString line(const QString &text);
    // The part of `text` shown in place (inPlaceLimits): all of a short text.
    Q_INVOKABLE static QString head(const QString &text);

    static int lineChars() { return int(lineLimits.chars); }
    static constexpr int fieldChars() { return 2000; }

    static OutsideText *create(QQmlEngine *, QJSEngine *) { return new OutsideText; }

private:
    explicit OutsideText(QObject *parent = nullptr) : QObject(parent) {}
};
