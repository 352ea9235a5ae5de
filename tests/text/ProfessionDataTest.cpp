/*
 * Pins down the built-in profession data: which identifiers exist and in what order, the shape of
 * each profile, selected texts character for character, and the label lookups. Profiles are
 * fetched by identifier through forProfession, which answers an unknown identifier with a default
 * profile instead of an error. Small helpers search a profile's voice commands and flatten its
 * texts, so the tests can be written as tables of expected values. Some checks compare literals
 * and others compare counts, so an intended change to the data needs the matching number or text
 * changed here too.
 */
#include "ProfessionData.h"

#include <gtest/gtest.h>

#include <QSet>

#include <ostream>

using namespace Qt::StringLiterals;

// Readable failure messages: GoogleTest finds this overload by argument-dependent lookup.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Walks the commands in order and returns the output of the first one whose phrase equals the
// given one exactly, including case.
QString commandOutput(const ProfessionData &profile, const QString &spoken)
{
    for (const auto &command : profile.voiceCommands) {
        if (command.spoken == spoken)
            return command.output;
    }
    // A visible marker instead of an empty string lets a failure message tell a missing command
    // from one with the wrong output.
    return u"<no command>"_s;
}

// Flattens the prose, commands, highlights, tips and vocabulary of one profile into a single list,
// so a rule about characters can be checked in one loop. A text field added to the profile is
// covered only once it is appended here.
QStringList allTexts(const ProfessionData &p)
{
    QStringList texts{p.whisperHint, p.smartRewritePrompt, p.practiceSentence};
    for (const auto &c : p.voiceCommands)
        texts << c.spoken << c.output;
    for (const auto &f : p.featureHighlights)
        texts << f.name << f.desc;
    for (const auto &t : p.tips)
        texts << t.title << t.desc;
    return texts + p.starterVocabulary;
}

// The practice sentence of the default profile. It is used in both directions: a listed profession
// must not have it, an unknown identifier must.
const QString kFox = u"The quick brown fox jumps over the lazy dog near the riverbank"_s;

} // namespace

// List equality compares position by position, so a reordered identifier fails just like a missing
// one.
TEST(ProfessionDataTest, IdentifiersInLookupOrder)
{
    const QStringList expected{u"doctor"_s, u"lawyer"_s,    u"developer"_s, u"writer"_s,      u"student"_s,
                               u"executive"_s, u"support"_s, u"pm"_s,        u"datascience"_s, u"designer"_s};
    EXPECT_EQ(ProfessionData::professionIds(), expected);
}

TEST(ProfessionDataTest, EveryProfessionProfileIsComplete)
{
    // The vocabulary size is an exact count, not a minimum. Zero is a valid expectation: the
    // writer and the student have no starter words.
    struct Case {
        QString id;
        qsizetype vocabulary;
        QString hintStart;
    };
    const Case cases[] = {
        {u"doctor"_s, 29, u"This is a medical professional dictating clinical notes."_s},
        {u"lawyer"_s, 19, u"This is a legal professional."_s},
        {u"developer"_s, 29, u"This is a software developer."_s},
        {u"writer"_s, 0, u"This is a writer or journalist dictating content."_s},
        {u"student"_s, 0, u"This is a student dictating academic content."_s},
        {u"executive"_s, 15, u"This is an executive or manager."_s},
        {u"support"_s, 5, u"This is a customer support agent."_s},
        {u"pm"_s, 23, u"This is a product manager."_s},
        {u"datascience"_s, 25, u"This is a data scientist or analyst."_s},
        {u"designer"_s, 16, u"This is a UI/UX designer."_s},
    };
    for (const auto &c : cases) {
        // Adds the identifier to each failure reported inside this loop pass; most of the checks
        // below would otherwise not say which profession they concern.
        SCOPED_TRACE(c.id.toStdString());
        const auto p = ProfessionData::forProfession(c.id);
        EXPECT_EQ(p.voiceCommands.size(), 8);
        EXPECT_EQ(p.featureHighlights.size(), 3);
        EXPECT_EQ(p.tips.size(), 3);
        EXPECT_EQ(p.starterVocabulary.size(), c.vocabulary);
        // The hint goes on past its opening sentence with the profession's terms.
        EXPECT_TRUE(p.whisperHint.startsWith(c.hintStart + u' ')) << p.whisperHint.toStdString();
        EXPECT_TRUE(p.smartRewritePrompt.startsWith(u"The user "_s));
        EXPECT_FALSE(p.practiceSentence.isEmpty());
        // Together with the counts above, this shows that the identifier reached its own profile
        // and did not fall through to the default one.
        EXPECT_NE(p.practiceSentence, kFox);

        // Collects the phrases to find duplicates: a set drops repeats, so eight commands with one
        // phrase used twice would leave seven entries. A repeat matters because a search that
        // stops at the first match, as commandOutput does, never reaches the second command.
        QSet<QString> spoken;
        for (const auto &command : p.voiceCommands) {
            EXPECT_FALSE(command.spoken.isEmpty());
            EXPECT_FALSE(command.output.isEmpty()) << command.spoken.toStdString();
            spoken.insert(command.spoken);
        }
        EXPECT_EQ(spoken.size(), 8) << "a spoken phrase is repeated";
        // A highlight or tip with just one of its two parts filled in fails as well, since either
        // empty part makes the condition true.
        for (const auto &f : p.featureHighlights)
            EXPECT_FALSE(f.name.isEmpty() || f.desc.isEmpty());
        for (const auto &t : p.tips)
            EXPECT_FALSE(t.title.isEmpty() || t.desc.isEmpty());
        // Qt treats a null and an empty QString as equal, so this finds an entry written as ""
        // too.
        EXPECT_FALSE(p.starterVocabulary.contains(QString()));
    }
}

// The texts stand for real line feeds and quotation marks: an escape sequence left in the data
// (a literal backslash) would be typed into the user's document.
TEST(ProfessionDataTest, NoTextHoldsAnEscapeSequence)
{
    QStringList ids = ProfessionData::professionIds();
    // An unlisted identifier brings the default profile into the same check, which the list of
    // professions alone would not cover.
    ids << u"nobody"_s;
    for (const auto &id : ids) {
        // The profile is a temporary that may be gone before the loop body runs. That is fine
        // because allTexts returns its own list by value, and the loop keeps that list alive.
        for (const auto &text : allTexts(ProfessionData::forProfession(id)))
            EXPECT_FALSE(text.contains(u'\\')) << id.toStdString() << ": " << text.toStdString();
    }
}

TEST(ProfessionDataTest, UnknownIdentifiersGiveTheDefaultProfile)
{
    // Lookup is exact: no trimming and no case folding. "Doctor", " doctor" and "doctor " are each
    // one small change away from a real identifier and must still give the default, as must the
    // empty string.
    for (const QString &id : {u""_s, u"Doctor"_s, u" doctor"_s, u"doctor "_s, u"DEVELOPER"_s, u"nurse"_s}) {
        SCOPED_TRACE(id.toStdString());
        const auto p = ProfessionData::forProfession(id);
        EXPECT_TRUE(p.whisperHint.isEmpty());
        EXPECT_TRUE(p.smartRewritePrompt.isEmpty());
        EXPECT_TRUE(p.voiceCommands.isEmpty());
        EXPECT_TRUE(p.starterVocabulary.isEmpty());
        EXPECT_EQ(p.practiceSentence, kFox);
        // ASSERT leaves the test on failure. "Doctor", whose profile is indexed from 0 to 2 after
        // the loop, is among these identifiers, so a short list ends the test here instead of
        // being read past its end.
        ASSERT_EQ(p.featureHighlights.size(), 3);
        ASSERT_EQ(p.tips.size(), 3);
    }
    // The loop has checked the shape for each identifier; the wording is compared for one of them.
    const auto p = ProfessionData::forProfession(u"Doctor"_s);
    EXPECT_EQ(p.featureHighlights[0].name, u"Smart Rewrite"_s);
    EXPECT_EQ(p.featureHighlights[0].desc,
              u"Polishes your words based on the app — casual in Slack, professional in Mail"_s);
    EXPECT_EQ(p.featureHighlights[1].name, u"Voice Commands"_s);
    EXPECT_EQ(p.featureHighlights[1].desc,
              u"Say \"period\", \"new line\", \"question mark\" — hands-free editing"_s);
    EXPECT_EQ(p.featureHighlights[2].name, u"Multi-language"_s);
    EXPECT_EQ(p.featureHighlights[2].desc, u"Speak in any language or mix them — auto-detected, no setup needed"_s);
    EXPECT_EQ(p.tips[0].title, u"Hold, speak, release"_s);
    EXPECT_EQ(p.tips[0].desc, u"Keep the key pressed while talking — text appears when you let go"_s);
    EXPECT_EQ(p.tips[1].title, u"Look for the waveform icon"_s);
    EXPECT_EQ(p.tips[1].desc, u"Click it in the system tray to change settings anytime (with no tray, Orvella opens its window)"_s);
    EXPECT_EQ(p.tips[2].title, u"Works everywhere"_s);
    EXPECT_EQ(p.tips[2].desc, u"Email, notes, chat — Orvella types wherever your cursor is"_s);
}

TEST(ProfessionDataTest, VoiceCommandOutputsAreExact)
{
    struct Case {
        QString profession;
        QString spoken;
        QString output;
    };
    // Line feeds and spaces at either end are part of the expected text. "returns" must give " ->
    // " with both spaces, and "owner" ends in a space after its colon.
    const Case cases[] = {
        // Two spaces before each vertical line after "BP: /", "HR:" and "RR:".
        {u"doctor"_s, u"vitals"_s, u"\n\nVitals: BP: /  | HR:  | RR:  | SpO2: % | Temp: °F\n"_s},
        {u"doctor"_s, u"history"_s, u"\n\nHistory of Present Illness:\n"_s},
        {u"developer"_s, u"code block"_s, u"\n```\n"_s},
        {u"developer"_s, u"end block"_s, u"\n```\n"_s},
        {u"developer"_s, u"to do"_s, u"// TODO: "_s},
        {u"developer"_s, u"returns"_s, u" -> "_s},
        {u"datascience"_s, u"code block"_s, u"\n```python\n"_s},
        {u"datascience"_s, u"end block"_s, u"\n```\n"_s},
        {u"datascience"_s, u"to do"_s, u"# TODO: "_s},
        {u"datascience"_s, u"methodology"_s, u"\n\n**Methodology:**\n"_s},
        {u"student"_s, u"methodology"_s, u"\n\n## Methodology\n\n"_s},
        {u"student"_s, u"end quote"_s, u"\" "_s},
        {u"lawyer"_s, u"hereinafter"_s, u" (hereinafter referred to as \"\") "_s},
        {u"writer"_s, u"en dash"_s, u"–"_s},
        {u"writer"_s, u"fade in"_s, u"FADE IN:\n\n"_s},
        {u"executive"_s, u"owner"_s, u" — Owner: "_s},
        {u"support"_s, u"closing"_s, u"\n\nPlease let me know if you have any other questions. Happy to help!"_s},
        {u"designer"_s, u"annotation"_s, u"\n📌 "_s},
        {u"pm"_s, u"acceptance criteria"_s, u"\n\n**Acceptance Criteria:**\n- [ ] "_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(commandOutput(ProfessionData::forProfession(c.profession), c.spoken), c.output)
            << c.profession.toStdString() << " / " << c.spoken.toStdString();
    }

    // Shared phrases of the executive and the product manager stand for the same text.
    const auto executive = ProfessionData::forProfession(u"executive"_s);
    const auto pm = ProfessionData::forProfession(u"pm"_s);
    // Compares the two profiles with each other, so changing the text in just one of them fails
    // here.
    for (const QString &spoken : {u"decision"_s, u"action item"_s})
        EXPECT_EQ(commandOutput(executive, spoken), commandOutput(pm, spoken)) << spoken.toStdString();
    // Equality alone does not say what the shared text is. This literal fixes it for the product
    // manager and, through the loop above, for the executive.
    EXPECT_EQ(commandOutput(pm, u"decision"_s), u"\n**Decision:** "_s);
}

TEST(ProfessionDataTest, ProfileTextsAreExact)
{
    const auto pm = ProfessionData::forProfession(u"pm"_s);
    // Adjacent literals are joined into one before the _s suffix applies, so each piece has to
    // carry its own space at the seam, as in "tickets, and " before "stakeholder".
    EXPECT_EQ(pm.smartRewritePrompt,
              u"The user is a product manager. Default to clear, structured language suitable for PRDs, tickets, and "
              u"stakeholder communication. Format user stories as: \"As a [user], I want [goal], so that [reason].\" "
              u"when the dictation follows that pattern. Use bullet points for requirements and acceptance criteria. "
              u"Preserve product acronyms: PRD, RFC, OKR, KPI, DAU, MAU, MVP, RICE. Keep language precise and "
              u"unambiguous — specs should not leave room for interpretation."_s);
    // last() needs a list that is not empty, so the test stops here rather than calling it on an
    // empty one.
    ASSERT_FALSE(pm.starterVocabulary.isEmpty());
    EXPECT_EQ(pm.starterVocabulary.last(), u"north star"_s);

    const auto doctor = ProfessionData::forProfession(u"doctor"_s);
    // These two size checks guard first(), last() and tips[1] below. The number 29 repeats the
    // count in the completeness table, so both change together when a word is added.
    ASSERT_EQ(doctor.starterVocabulary.size(), 29);
    ASSERT_EQ(doctor.tips.size(), 3);
    EXPECT_EQ(doctor.practiceSentence,
              u"Patient presents with a three-day history of productive cough and low-grade fever"_s);
    EXPECT_EQ(doctor.starterVocabulary.first(), u"Rosuvas"_s);
    EXPECT_EQ(doctor.starterVocabulary.last(), u"Dapagliflozin"_s);
    EXPECT_EQ(doctor.tips[1].desc,
              u"Orvella learns your frequently used medications and corrects misheard names like \"where was\" → "
              u"\"Rosuvas\""_s);
    // Checks just the tail, which shows that the hint is not cut short; the completeness test
    // checks how it starts.
    EXPECT_TRUE(doctor.whisperHint.endsWith(u"Crocin, Dolo, Shelcal, Becosules."_s));

    const auto developer = ProfessionData::forProfession(u"developer"_s);
    ASSERT_EQ(developer.featureHighlights.size(), 3);
    EXPECT_EQ(developer.featureHighlights[0].desc,
              u"Preserves camelCase, snake_case, CLI commands, and converts spoken operators like \"dot\" to \".\""_s);
    // value(4) reads the fifth entry and gives an empty string when the list is shorter, so no
    // size check is needed first. The ampersand must come out as a plain character.
    EXPECT_EQ(ProfessionData::forProfession(u"executive"_s).starterVocabulary.value(4), u"P&L"_s);
}

TEST(ProfessionDataTest, LabelLookups)
{
    using Lookup = QString (*)(const QString &);
    // The four lookups share one signature, so a row can carry the function it tests as a plain
    // pointer, called without an object.
    struct Case {
        const char *name;
        Lookup lookup;
        QString id;
        QString label;
    };
    const Lookup display = &ProfessionData::displayName;
    const Lookup specialty = &ProfessionData::specialtyLabel;
    const Lookup dictation = &ProfessionData::dictationTypeLabel;
    const Lookup role = &ProfessionData::roleLabel;
    // Each lookup has its own fallback for an identifier without a row. Display and role return it
    // unchanged. Dictation only turns underscores into spaces, so "Weekly_OKR_notes" keeps its
    // capitals. Specialty also capitalises each word and lowers the rest: "a__b_" splits into "a",
    // "", "b" and "", which join to "A  B " with two inner spaces and one at the end.
    const Case cases[] = {
        {"display row", display, u"developer"_s, u"software developer"_s},
        {"display row", display, u"support"_s, u"customer support agent"_s},
        {"display row", display, u"datascience"_s, u"data scientist"_s},
        {"display row", display, u"pm"_s, u"product manager"_s},
        {"display unknown unchanged", display, u"Pilot_Officer"_s, u"Pilot_Officer"_s},
        {"display is case-sensitive", display, u"PM"_s, u"PM"_s},
        {"display empty", display, u""_s, u""_s},

        {"specialty row equal to default", specialty, u"cardiology"_s, u"Cardiology"_s},
        {"specialty row", specialty, u"csharp"_s, u"C#/.NET"_s},
        {"specialty row", specialty, u"cpp"_s, u"C/C++"_s},
        {"specialty row", specialty, u"corporate"_s, u"Corporate/M&A"_s},
        {"specialty row", specialty, u"realestate"_s, u"Real Estate"_s},
        {"specialty row beats default", specialty, u"design_system"_s, u"Design Systems"_s},
        {"specialty row", specialty, u"nonfiction"_s, u"Non-Fiction"_s},
        {"specialty default", specialty, u"pain_management"_s, u"Pain Management"_s},
        {"specialty default lowers the rest", specialty, u"PAIN_mAnagement"_s, u"Pain Management"_s},
        {"specialty default keeps empty words", specialty, u"a__b_"_s, u"A  B "_s},
        {"specialty default non-ASCII", specialty, u"über_élan"_s, u"Über Élan"_s},
        {"specialty case-different id has no row", specialty, u"PHP"_s, u"Php"_s},
        {"specialty empty", specialty, u""_s, u""_s},

        {"dictation row", dictation, u"documents"_s, u"documents/reports"_s},
        {"dictation row", dictation, u"prds"_s, u"PRDs/specs"_s},
        {"dictation row", dictation, u"kb_articles"_s, u"knowledge base articles"_s},
        {"dictation default", dictation, u"status_reports"_s, u"status reports"_s},
        {"dictation default keeps case", dictation, u"Weekly_OKR_notes"_s, u"Weekly OKR notes"_s},
        {"dictation empty", dictation, u""_s, u""_s},

        {"role row", role, u"inhouse"_s, u"in-house counsel"_s},
        {"role row", role, u"ceo"_s, u"CEO/founder"_s},
        {"role row", role, u"internal_help"_s, u"internal IT"_s},
        {"role unknown unchanged", role, u"head_of_ops"_s, u"head_of_ops"_s},
        {"role empty", role, u""_s, u""_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.lookup(c.id), c.label) << c.name << ": " << c.id.toStdString();
}

// Every identifier the settings can store has its row; a lost row would show the default label
// ("Csharp" for "csharp") without anything else failing.
TEST(ProfessionDataTest, LabelTablesHaveEveryRow)
{
    const QStringList dictationTypes{u"emails"_s,        u"messages"_s,   u"notes"_s,     u"documents"_s,
                                     u"code_comments"_s, u"clinical_notes"_s, u"legal_docs"_s, u"tickets"_s,
                                     u"meeting_notes"_s, u"social"_s,     u"presentations"_s, u"creative"_s,
                                     u"coding"_s,        u"prescriptions"_s, u"contracts"_s, u"prds"_s,
                                     u"kb_articles"_s};
    // Counts the labels that differ from the plain fallback, as each true comparison adds 1.
    // "kb_articles" counts because its label is not "kb articles", while "emails" does not. Losing
    // a row with special wording lowers the sum.
    int changed = 0;
    // replace() changes the string it is called on, so it works on a copy of the constant
    // identifier.
    for (const auto &id : dictationTypes)
        changed += ProfessionData::dictationTypeLabel(id) != QString(id).replace(u'_', u' ');
    EXPECT_EQ(changed, 9);   // the other 8 rows read like their identifier

    const QStringList roles{u"partner"_s, u"associate"_s, u"solo"_s, u"inhouse"_s,  u"paralegal"_s, u"government"_s,
                            u"ceo"_s,     u"vp"_s,        u"manager"_s, u"ops"_s,   u"sales"_s,     u"hr"_s,
                            u"tech"_s,    u"customer"_s,  u"sales_support"_s, u"internal_help"_s};
    changed = 0;
    // The role fallback is the identifier itself, so any other label must come from a row. "ceo"
    // gives "CEO/founder" and adds 1; 6 of the 16 roles read like their identifier.
    for (const auto &id : roles)
        changed += ProfessionData::roleLabel(id) != id;
    EXPECT_EQ(changed, 10);

    const QStringList specialties{
        u"cardiology"_s, u"dermatology"_s, u"emergency"_s,  u"family"_s,     u"internal"_s,      u"neurology"_s,
        u"orthopedics"_s, u"pediatrics"_s, u"psychiatry"_s, u"radiology"_s,  u"surgery"_s,       u"swift"_s,
        u"python"_s,     u"javascript"_s,  u"java"_s,       u"csharp"_s,     u"go"_s,            u"rust"_s,
        u"cpp"_s,        u"ruby"_s,        u"php"_s,        u"jira"_s,       u"linear"_s,        u"notion"_s,
        u"confluence"_s, u"asana"_s,       u"figma"_s,      u"slack"_s,      u"sheets"_s,        u"ml"_s,
        u"analytics"_s,  u"nlp"_s,         u"cv"_s,         u"dataeng"_s,    u"stats"_s,         u"product"_s,
        u"ux"_s,         u"brand"_s,       u"motion"_s,     u"design_system"_s, u"journalism"_s, u"fiction"_s,
        u"nonfiction"_s, u"copywriting"_s, u"screenplay"_s, u"technical"_s,  u"stem"_s,          u"humanities"_s,
        u"business"_s,   u"law"_s,         u"medicine"_s,   u"arts"_s,       u"litigation"_s,    u"corporate"_s,
        u"criminal"_s,   u"ip"_s,          u"immigration"_s, u"realestate"_s, u"tax"_s,          u"employment"_s,
        u"bankruptcy"_s};
    // Guards the list itself, so that an identifier dropped from it by accident is not mistaken
    // for a change in the labels.
    ASSERT_EQ(specialties.size(), 61);
    changed = 0;
    for (const auto &id : specialties) {
        const QString label = ProfessionData::specialtyLabel(id);
        // Compares with the identifier given a capital first letter: "csharp" would be "Csharp"
        // but has the label "C#/.NET", so it adds 1, while "cardiology" gives "Cardiology" and
        // adds nothing.
        changed += label != (id.left(1).toUpper() + id.mid(1));
    }
    // The remaining 30 labels equal their capitalised identifier. Giving one of those a special
    // wording raises this number by one.
    EXPECT_EQ(changed, 31);
}
