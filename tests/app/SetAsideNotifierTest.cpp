// What the user reads when a store was set aside: what was reset, and where the old file is.
#include "SetAsideNotifier.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Checks the wording table of SetAsideNotifier::textFor by handing it descriptions of files set
// aside and comparing summary and body with the exact expected text. Each description carries the
// original path, the place the file is kept, how much of it is still used and, in the last case, a
// cause. The table covers stores with wording of their own and the general wording for other
// files. The paths are only strings here: the test itself creates no file and shows no
// notification.
TEST(SetAsideNotifierTest, TextsSayWhatWasResetAndNameTheKeptFile)
{
    using enum SetAsideFiles::StillUsed;
    // The paths are built on the home folder of whoever runs the test, because the expected bodies
    // show that part as ~. With a fixed home in its place, the shortening would not be exercised.
    const QString home = QDir::homePath();
    const struct {
        const char *name;
        // path decides which store the text speaks of, and keptAt is the location printed. They
        // vary separately: config.json kept at config.json.bad.2 must be reported with the .2, and
        // the recordings row has the same folder in both.
        QString path, keptAt;
        // Selects between a full and a partial loss: for config.json, Nothing gives "Your settings
        // were reset" and TheReadableRest gives "Some settings were reset".
        SetAsideFiles::StillUsed stillUsed;
        QString summary, body;
    } cases[] = {
        {"settings unreadable", home + u"/.murmo/config.json"_s, home + u"/.murmo/config.json.bad"_s, Nothing,
         u"Your settings were reset"_s,
         u"Orvella could not read its settings file, so every setting is back to its default. The old file is kept at ~/.murmo/config.json.bad."_s},
        {"settings with a value of the wrong type", home + u"/.murmo/config.json"_s, home + u"/.murmo/config.json.bad.2"_s,
         TheReadableRest, u"Some settings were reset"_s,
         u"Some values in the settings file could not be read and are back to their defaults. The original file is kept at ~/.murmo/config.json.bad.2."_s},
        {"dictionary entries skipped", home + u"/.murmo/vocabulary2.json"_s, home + u"/.murmo/vocabulary2.json.bad"_s,
         TheReadableRest, u"Some dictionary entries were left out"_s,
         u"Some entries of the dictionary file could not be read and were left out. The original file is kept at ~/.murmo/vocabulary2.json.bad."_s},
        {"statistics over their cap", home + u"/.murmo/stats.json"_s, home + u"/.murmo/stats.json.bad"_s, Nothing,
         u"Your statistics were reset"_s,
         u"Orvella could not read its statistics file, so your statistics and history start again from zero. The old file is kept at ~/.murmo/stats.json.bad."_s},
        {"a store with no words for a partial loss", home + u"/.murmo/learned_terms.json"_s,
         home + u"/.murmo/learned_terms.json.bad"_s, TheReadableRest, u"A file was partly reset"_s,
         u"Part of learned_terms.json could not be read and was left out. The original file is kept at ~/.murmo/learned_terms.json.bad."_s},
        // Recordings a program that ended without quitting left are kept with the failed ones.
        {"recordings left by an ended program", home + u"/.murmo/failed_recordings"_s,
         home + u"/.murmo/failed_recordings"_s, Nothing, u"Recordings kept from before Orvella ended"_s,
         u"Orvella ended before it could transcribe what you last dictated. The recording is kept in ~/.murmo/failed_recordings."_s},
        // Placeholders in names are not read as placeholders; a path outside the home stays whole.
        {"another file", u"/srv/data/%1 odd %2.json"_s, u"/srv/data/%1 odd %2.json.bad"_s, Nothing, u"A file was reset"_s,
         u"Orvella could not read %1 odd %2.json and started a new one. The old file is kept at /srv/data/%1 odd %2.json.bad."_s},
    };
    for (const auto &c : cases) {
        // cause is left out, so these rows run with its default value.
        const auto text = SetAsideNotifier::textFor({.path = c.path, .keptAt = c.keptAt, .stillUsed = c.stillUsed});
        EXPECT_EQ(text.summary, c.summary) << c.name;
        EXPECT_EQ(text.body, c.body) << c.name;
    }

    // Dictations recorded over a statistics file replaced since: nothing was unreadable.
    const auto text = SetAsideNotifier::textFor({.path = home + u"/.murmo/stats.json.journal"_s,
                                                 .keptAt = home + u"/.murmo/stats.json.journal.bad"_s,
                                                 .stillUsed = Nothing,
                                                 .cause = SetAsideFiles::Cause::ContinuesAnotherVersion});
    // stillUsed is Nothing, as in the statistics row above, yet the summary must not speak of a
    // reset: here the cause decides the wording.
    EXPECT_EQ(text.summary, u"Some dictations were kept aside"_s);
    EXPECT_EQ(text.body, u"Orvella found dictations recorded over an earlier copy of its statistics file, which has "
                         u"been replaced since (a backup put back, or another program), and kept them aside rather "
                         u"than count them twice. They are kept at ~/.murmo/stats.json.journal.bad."_s);
}
