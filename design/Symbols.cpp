#include "Symbols.h"

#include "AppLog.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QtEndian>

#include <iterator>

using namespace Qt::StringLiterals;

namespace {

struct Entry {
    const char *name;
    char16_t codepoint;  // the Material Icons glyph
};

// Symbol name -> Material Icons glyph (the icon's ligature name in the comment).
constexpr Entry table[] = {
    {"airpodspro", 0xf01f},                              // headphones
    {"apple.logo", 0xea80},                              // apple
    {"arrow.right", 0xe5c8},                             // arrow_forward
    {"arrow.turn.down.right", 0xe5da},                   // subdirectory_arrow_right
    {"bolt.fill", 0xea0b},                               // bolt
    {"book.closed", 0xea19},                             // menu_book
    {"bubble.left.and.bubble.right", 0xe0bf},            // forum
    {"calendar", 0xe935},                                // calendar_today
    {"chart.bar.fill", 0xe26b},                          // bar_chart
    {"checklist", 0xe6b1},                               // checklist
    {"checkmark", 0xe5ca},                               // check
    {"checkmark.circle.fill", 0xe86c},                   // check_circle
    {"checkmark.seal", 0xef76},                          // verified
    {"chevron.down", 0xe5cf},                            // expand_more
    {"chevron.left", 0xe5cb},                            // chevron_left
    {"chevron.left.forwardslash.chevron.right", 0xe86f}, // code
    {"chevron.right", 0xe5cc},                           // chevron_right
    {"circle", 0xe836},                                  // radio_button_unchecked
    {"clock", 0xe8b5},                                   // schedule
    {"clock.arrow.circlepath", 0xe889},                  // history
    {"doc.badge.plus", 0xe89c},                          // note_add
    {"doc.on.doc", 0xe14d},                              // content_copy
    {"doc.text.fill", 0xe873},                           // description
    {"droplet", 0xe798},                                 // water_drop
    {"ellipsis", 0xe5d3},                                // more_horiz
    {"envelope", 0xe158},                                // mail
    {"envelope.fill", 0xe0be},                           // email
    {"exclamationmark.triangle", 0xf083},                // warning_amber
    {"exclamationmark.triangle.fill", 0xe002},           // warning
    {"eye.slash", 0xe8f5},                               // visibility_off
    {"g.circle.fill", 0xf010},                           // g_mobiledata
    {"globe", 0xe894},                                   // language
    {"hand.point.up.left.fill", 0xe913},                 // touch_app
    {"house", 0xe88a},                                   // home
    {"laptopcomputer", 0xe31e},                          // laptop
    {"lightbulb", 0xe0f0},                               // lightbulb
    {"list.bullet", 0xe241},                             // format_list_bulleted
    {"lock.fill", 0xe897},                               // lock
    {"magnifyingglass", 0xe8b6},                         // search
    {"message.fill", 0xe0c9},                            // message
    {"mic.badge.plus", 0xe029},                          // mic
    {"mic.fill", 0xe029},                                // mic
    {"music.note", 0xe405},                              // music_note
    {"note.text", 0xf1fc},                               // sticky_note_2
    {"number", 0xe9ef},                                  // tag
    {"number.square.fill", 0xe9ef},                      // tag
    {"paperplane", 0xe163},                              // send
    {"paperplane.fill", 0xe163},                         // send
    {"person.2", 0xe7fb},                                // people
    {"person.crop.circle", 0xe853},                      // account_circle
    {"person.wave.2.fill", 0xe91f},                      // record_voice_over
    {"plus", 0xe145},                                    // add
    {"power", 0xe8ac},                                   // power_settings_new
    {"repeat", 0xe040},                                  // repeat
    {"scope", 0xe1b3},                                   // gps_fixed
    {"slider.horizontal.3", 0xe429},                     // tune
    {"sparkle", 0xe3e4},                                 // flare
    {"sparkles", 0xe65f},                                // auto_awesome
    {"square.and.arrow.down", 0xe2c4},                   // file_download
    {"star", 0xe83a},                                    // star_border
    {"star.fill", 0xe838},                               // star
    {"terminal.fill", 0xeb8e},                           // terminal
    {"text.alignleft", 0xe236},                          // format_align_left
    {"text.quote", 0xe244},                              // format_quote
    {"trash", 0xe872},                                   // delete
    {"video.fill", 0xe04b},                              // videocam
    {"wand.and.stars", 0xe663},                          // auto_fix_high
    {"waveform", 0xe1b8},                                // graphic_eq
    {"waveform.badge.mic", 0xe8c8},                      // settings_voice
    {"xmark", 0xe5cd},                                   // close
    {"xmark.circle.fill", 0xe5c9},                       // cancel
};

const QHash<QString, QChar> &glyphs()
{
    static const QHash<QString, QChar> map = [] {
        QHash<QString, QChar> m;
        for (const Entry &e : table)
            m.insert(QLatin1String(e.name), QChar(e.codepoint));
        return m;
    }();
    return map;
}

// The family the bundled font is registered under. The system may carry its own copies of the
// font under its own name "Material Icons" (the Debian package installs .ttf, .woff and
// .woff2 files): with two fonts of one family and style Qt draws whichever it listed last,
// often the .woff2, which FreeType then decompresses again in every thread that draws text.
// A name of the same length (14 characters) lets the name table be changed in place.
constexpr char16_t bundledFamily[] = u"Orvella Symbol";
constexpr char16_t fontOwnFamily[] = u"Material Icons";
static_assert(std::size(bundledFamily) == std::size(fontOwnFamily));

// `font` (TrueType) with every family and full name that reads `fontOwnFamily` in its name
// table replaced by `bundledFamily`; false when the table holds no such name or is malformed.
bool renameFamily(QByteArray &font)
{
    const auto u16 = [&](qsizetype at) { return qFromBigEndian<quint16>(font.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromBigEndian<quint32>(font.constData() + at); };
    if (font.size() < 12)
        return false;
    const int tables = u16(4);
    qsizetype nameAt = -1, nameEnd = 0;
    for (int i = 0; i < tables; ++i) {
        const qsizetype record = 12 + 16 * qsizetype(i);
        if (record + 16 > font.size())
            return false;
        if (font.mid(record, 4) == "name") {
            nameAt = u32(record + 8);
            nameEnd = nameAt + qsizetype(u32(record + 12));
        }
    }
    if (nameAt < 0 || nameAt + 6 > nameEnd || nameEnd > font.size())
        return false;
    const int count = u16(nameAt + 2);
    const qsizetype strings = nameAt + u16(nameAt + 4);
    constexpr qsizetype letters = std::size(fontOwnFamily) - 1;
    bool renamed = false;
    for (int i = 0; i < count; ++i) {
        const qsizetype record = nameAt + 6 + 12 * qsizetype(i);
        if (record + 12 > nameEnd)
            return false;
        const int platform = u16(record), nameId = u16(record + 6), length = u16(record + 8);
        const qsizetype at = strings + u16(record + 10);
        // Family (1), full name (4), typographic family (16).
        if (nameId != 1 && nameId != 4 && nameId != 16)
            continue;
        const bool wide = platform == 0 || platform == 3; // UTF-16BE; Macintosh names are 8-bit
        if (length != letters * (wide ? 2 : 1) || at + length > nameEnd)
            continue;
        char *text = font.data() + at;
        bool same = true;
        for (qsizetype k = 0; k < letters && same; ++k)
            same = (wide ? qFromBigEndian<quint16>(text + 2 * k) : quint8(text[k])) == fontOwnFamily[k];
        if (!same)
            continue;
        for (qsizetype k = 0; k < letters; ++k) {
            if (wide)
                qToBigEndian<quint16>(bundledFamily[k], text + 2 * k);
            else
                text[k] = char(bundledFamily[k]);
        }
        renamed = true;
    }
    return renamed;
}

} // namespace

QString Symbols::glyphFor(const QString &name)
{
    const auto it = glyphs().constFind(name);
    return it == glyphs().constEnd() ? QString() : QString(*it);
}

QStringList Symbols::names()
{
    QStringList list;
    for (const Entry &e : table)
        list.append(QLatin1String(e.name));
    return list;
}

QString Symbols::fontFamily()
{
    static const QString registered = [] {
        // Read once and kept in memory by the font database: every thread's font engine uses
        // these bytes.
        QFile file(u":/orvella/fonts/MaterialIcons-Regular.ttf"_s);
        QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (!data.isEmpty() && !renameFamily(data))
            appLog(u"[Murmo] The symbol font has no family name to replace: it may be drawn from a system copy"_s);
        const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            appLog(u"[Murmo] ERROR: could not load the symbol font"_s);
            return u"Material Icons"_s;  // the system copy, when fontconfig has one
        }
        return families.constFirst();
    }();
    return registered;
}
