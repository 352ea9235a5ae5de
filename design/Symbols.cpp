#include "Symbols.h"

#include "AppLog.h"

#include <QFontDatabase>
#include <QHash>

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
        const int id = QFontDatabase::addApplicationFont(u":/orvella/fonts/MaterialIcons-Regular.ttf"_s);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            appLog(u"[Murmo] ERROR: could not load the symbol font"_s);
            return u"Material Icons"_s;  // the system copy, when fontconfig has one
        }
        return families.constFirst();
    }();
    return registered;
}
