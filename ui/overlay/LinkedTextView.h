#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

// The answer card's text: plain runs and detected links. Links are found by our own detector,
// and only what the card opens becomes one: web and mail URLs ("https://…", "http://…",
// "mailto:…") whose scheme does not follow a Latin letter, addresses starting with "www.", bare
// domains with a well-known top-level domain ("example.com/path"), and e-mail addresses (which
// open as "mailto:"). Other schemes ("ftp://…", "file:…") stay plain text. Linear in the text.
namespace LinkedTextView {

struct TextPart {
    enum Kind { Plain, Link };
    Kind kind = Plain;
    QString text;   // as written
    QString target; // links: the URL to open

    bool operator==(const TextPart &other) const = default;
};

// Splits `text` into plain runs and links, in order; empty for an empty text.
QList<TextPart> parts(const QString &text);

// Rich text for a QML Text: plain runs verbatim (escaped, line breaks and spaces kept), links
// in `linkColour`, semibold and underlined, with their target as href.
QString html(const QList<TextPart> &parts, const QColor &linkColour);

// Only web and mail links are handed to the desktop; anything else a text may carry
// (file:, javascript:, custom handlers) is not opened.
bool canOpen(const QUrl &url);

// Opens `target` with the desktop's default handler when canOpen() allows it; a link that no
// application handles fails silently. Returns whether it was handed over.
bool open(const QString &target);

} // namespace LinkedTextView
