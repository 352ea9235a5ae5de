// The rule for adding an extra address to a meeting's notes e-mail (the review and a saved
// meeting's detail screen both use it).
#include "MeetingRecipients.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Runs a table of typed addresses through the rule, each against the same one-entry recipient list
// and the row's own account. An address passes if, once trimmed, it has both an @ and a dot, in
// either order, and equals neither a listed address nor the account. Both comparisons are
// case-sensitive.
TEST(MeetingRecipientsTest, AddingRule)
{
    struct Case {
        const char *name;
        QString typed;
        QString account;
        // The address as it would be added, or nullopt when it is refused.
        std::optional<QString> added;
    };
    const QStringList listed{u"ann@corp.com"_s};
    const QString me = u"me@corp.com"_s;
    const Case cases[] = {
        {"blanks and tabs around are trimmed", u"  bob@corp.com\t"_s, me, u"bob@corp.com"_s},
        {"Unicode spaces around are trimmed", u"\u00a0bob@corp.com\u2003"_s, me, u"bob@corp.com"_s},
        {"inner text and case as typed", u"Bob Smith@Corp.com"_s, me, u"Bob Smith@Corp.com"_s},
        {"a line break is not trimmed", u"bob@corp.com\n"_s, me, u"bob@corp.com\n"_s},
        {"@ without a dot", u"bob@corp"_s, me, std::nullopt},
        {"dot without @", u"bob.corp.com"_s, me, std::nullopt},
        {"dot before @", u"b.ob@corp"_s, me, u"b.ob@corp"_s},
        {"only blanks", u"   "_s, me, std::nullopt},
        {"listed already", u"ann@corp.com"_s, me, std::nullopt},
        {"listed already, typed with blanks", u" ann@corp.com "_s, me, std::nullopt},
        {"listed in another case", u"Ann@corp.com"_s, me, u"Ann@corp.com"_s},
        {"the account itself", u"me@corp.com"_s, me, std::nullopt},
        {"the account behind a no-break space", u"\u00a0me@corp.com\u2003"_s, me, std::nullopt},
        {"the account in another case", u"ME@corp.com"_s, me, u"ME@corp.com"_s},
        {"signed out: any valid address", u"me@corp.com"_s, QString(), u"me@corp.com"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MeetingRecipients::toAdd(c.typed, listed, c.account), c.added) << c.name;
}
