/*
 * Runs withoutControlCharacters over a table of inputs: C0, DEL and C1 controls vanish, except
 * that tabs and line feeds stay and the other line-breaking controls become line feeds.
 */
#include "ControlCharacters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ControlCharacters, OnlyLineFeedsAndTabsStay)
{
    const struct {
        const char *name;
        // The _s literal carries its own length, so the row starting with U+0000 passes that
        // character in instead of ending there.
        QString text;
        QString kept;
    } cases[] = {
        {"plain text is returned as it is", u"Grüße, 世界 👍\u200d"_s, u"Grüße, 世界 👍\u200d"_s},
        {"line feeds and tabs stay", u"a\n\tb"_s, u"a\n\tb"_s},
        {"CR LF becomes LF, a lone CR a line feed", u"a\r\nb\rc\r"_s, u"a\nb\nc\n"_s},
        {"escape sequences lose their ESC", u"x\u001b[201~y\u001b]0;t\u0007z"_s, u"x[201~y]0;tz"_s},
        {"every C0 control but LF, tab, VT and FF", u"\u0000\u0003\u0008\u001fa"_s, u"a"_s},
        {"VT and FF break the line", u"a\u000bb\u000cc"_s, u"a\nb\nc"_s},
        {"DEL and every C1 control, NEL a line feed", u"a\u007f\u0080\u0085\u009b\u009fb"_s, u"a\nb"_s},
        {"the characters around C1 stay", u"\u007e\u00a0\u00ff"_s, u"\u007e\u00a0\u00ff"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withoutControlCharacters(c.text), c.kept) << c.name;
}
