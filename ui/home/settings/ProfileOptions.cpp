/*
 * Holds the fixed choices and wording for a user's profession and answers lookups keyed by a
 * profession id such as "doctor". An id from professions() can be passed on to get the specialty
 * chips, the heading for them, the dictation chips and the toast wording. The tables are tied
 * together by plain, case-sensitive string equality, so an id renamed in one must be renamed in
 * the others that use it. An id that a table lacks gets a fallback, not an error. The tables are
 * function-local statics, built on the first call and constant afterwards.
 */
#include "ProfileOptions.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace ProfileOptions {

// Gives the same static list on every call, so the reference stays good while the program runs and
// callers need no copy of their own.
const QList<Option> &professions()
{
    // The order here is the order callers see. An id needs no entry in the other tables: "other"
    // has a toast label but no specialties, title or dictation list, so it gets an empty specialty
    // list, the title "Role" and the fallback dictation types.
    static const QList<Option> list{
        {u"doctor"_s, u"Doctor / Clinician"_s},   {u"lawyer"_s, u"Lawyer"_s},
        {u"developer"_s, u"Developer"_s},         {u"pm"_s, u"Product Manager"_s},
        {u"datascience"_s, u"Data Scientist"_s},  {u"designer"_s, u"Designer"_s},
        {u"writer"_s, u"Writer / Journalist"_s},  {u"student"_s, u"Student / Academic"_s},
        {u"executive"_s, u"Executive / Manager"_s}, {u"support"_s, u"Customer Support"_s},
        {u"other"_s, u"Other"_s},
    };
    return list;
}

// Looks the id up in a table of its own, so a label changed in professions() does not change here:
// "support" reads "Customer Support" in the picker and "Support" in the toast.
QString toastLabel(const QString &professionId)
{
    // Shorter than the picker's labels on purpose ("Writer", not "Writer / Journalist").
    static const QHash<QString, QString> labels{
        {u"doctor"_s, u"Doctor"_s},       {u"lawyer"_s, u"Lawyer"_s},          {u"developer"_s, u"Developer"_s},
        {u"pm"_s, u"Product Manager"_s},  {u"datascience"_s, u"Data Scientist"_s}, {u"designer"_s, u"Designer"_s},
        {u"writer"_s, u"Writer"_s},       {u"student"_s, u"Student"_s},        {u"executive"_s, u"Executive"_s},
        {u"support"_s, u"Support"_s},     {u"other"_s, u"Other"_s},
    };
    // The id doubles as the default value, so an unknown "chef" comes back as "chef" and an empty
    // id as empty text.
    return labels.value(professionId, professionId);
}

// Takes no profession id: the caller decides when these apply.
const QList<Option> &practiceAreas()
{
    // Ids are unique within one list, not across lists: "family" here is family law, while among
    // the doctor's specialties it is Family Medicine. Compare an id only with ids from the same
    // list.
    static const QList<Option> list{
        {u"litigation"_s, u"Litigation"_s},   {u"corporate"_s, u"Corporate / M&A"_s},
        {u"criminal"_s, u"Criminal Defense"_s}, {u"ip"_s, u"IP / Patent"_s},
        {u"family"_s, u"Family"_s},           {u"immigration"_s, u"Immigration"_s},
        {u"realestate"_s, u"Real Estate"_s},  {u"tax"_s, u"Tax"_s},
        {u"employment"_s, u"Employment"_s},   {u"bankruptcy"_s, u"Bankruptcy"_s},
    };
    return list;
}

// Returns a reference into the static table, or to a static empty list, so the result outlives the
// call in both cases.
const QList<Option> &specialtyOptions(const QString &professionId)
{
    // Keyed by the ids of professions(). What the options mean varies with the key: positions for
    // a lawyer, languages for a developer, products for a pm. sectionTitle() supplies the matching
    // heading, so check it when adding a key here.
    static const QHash<QString, QList<Option>> table{
        {u"lawyer"_s,
         {{u"partner"_s, u"Partner"_s}, {u"associate"_s, u"Associate"_s}, {u"solo"_s, u"Solo Practitioner"_s},
          {u"inhouse"_s, u"In-House Counsel"_s}, {u"paralegal"_s, u"Paralegal / Legal Asst"_s},
          {u"government"_s, u"Government / Public"_s}}},
        {u"doctor"_s,
         {{u"cardiology"_s, u"Cardiology"_s}, {u"dermatology"_s, u"Dermatology"_s},
          {u"emergency"_s, u"Emergency Medicine"_s}, {u"family"_s, u"Family Medicine"_s},
          {u"internal"_s, u"Internal Medicine"_s}, {u"neurology"_s, u"Neurology"_s},
          {u"orthopedics"_s, u"Orthopedics"_s}, {u"pediatrics"_s, u"Pediatrics"_s},
          {u"psychiatry"_s, u"Psychiatry"_s}, {u"radiology"_s, u"Radiology"_s}, {u"surgery"_s, u"Surgery"_s},
          {u"other"_s, u"Other Specialty"_s}}},
        {u"developer"_s,
         {{u"swift"_s, u"Swift"_s}, {u"python"_s, u"Python"_s}, {u"javascript"_s, u"JavaScript / TS"_s},
          {u"java"_s, u"Java / Kotlin"_s}, {u"csharp"_s, u"C# / .NET"_s}, {u"go"_s, u"Go"_s}, {u"rust"_s, u"Rust"_s},
          {u"cpp"_s, u"C / C++"_s}, {u"ruby"_s, u"Ruby"_s}, {u"php"_s, u"PHP"_s}}},
        {u"pm"_s,
         {{u"jira"_s, u"Jira"_s}, {u"linear"_s, u"Linear"_s}, {u"notion"_s, u"Notion"_s},
          {u"confluence"_s, u"Confluence"_s}, {u"asana"_s, u"Asana"_s}, {u"figma"_s, u"Figma"_s},
          {u"slack"_s, u"Slack"_s}, {u"sheets"_s, u"Google Sheets"_s}}},
        {u"datascience"_s,
         {{u"ml"_s, u"Machine Learning"_s}, {u"analytics"_s, u"Analytics / BI"_s}, {u"nlp"_s, u"NLP"_s},
          {u"cv"_s, u"Computer Vision"_s}, {u"dataeng"_s, u"Data Engineering"_s},
          {u"stats"_s, u"Statistics / Research"_s}}},
        {u"executive"_s,
         {{u"ceo"_s, u"CEO / Founder"_s}, {u"vp"_s, u"VP / Director"_s}, {u"manager"_s, u"Manager"_s},
          {u"ops"_s, u"Operations"_s}, {u"sales"_s, u"Sales / BD"_s}, {u"hr"_s, u"HR / People"_s}}},
        {u"designer"_s,
         {{u"product"_s, u"Product / UI"_s}, {u"ux"_s, u"UX Research"_s}, {u"brand"_s, u"Brand / Visual"_s},
          {u"motion"_s, u"Motion / Video"_s}, {u"design_system"_s, u"Design Systems"_s}}},
        {u"writer"_s,
         {{u"journalism"_s, u"Journalism"_s}, {u"fiction"_s, u"Fiction"_s}, {u"nonfiction"_s, u"Non-Fiction"_s},
          {u"copywriting"_s, u"Copywriting / Marketing"_s}, {u"screenplay"_s, u"Screenplays"_s},
          {u"technical"_s, u"Technical Writing"_s}}},
        {u"student"_s,
         {{u"stem"_s, u"STEM"_s}, {u"humanities"_s, u"Humanities"_s}, {u"business"_s, u"Business"_s},
          {u"law"_s, u"Law"_s}, {u"medicine"_s, u"Pre-Med / Medicine"_s}, {u"arts"_s, u"Arts / Design"_s}}},
        {u"support"_s,
         {{u"tech"_s, u"Tech Support"_s}, {u"customer"_s, u"Customer Success"_s},
          {u"sales_support"_s, u"Sales Support"_s}, {u"internal_help"_s, u"Internal / IT Help Desk"_s}}},
    };
    // Static because the function returns a reference; a local empty list would be gone by the
    // time the caller read it.
    static const QList<Option> none;
    // An iterator lookup lets the stored list be returned by reference. QHash::value() would hand
    // back a temporary copy, and operator[] cannot insert into a const table.
    const auto found = table.constFind(professionId);
    return found == table.constEnd() ? none : *found;
}

// Names the list that specialtyOptions() gives for the same id.
QString sectionTitle(const QString &professionId)
{
    // Lists just the professions whose heading differs from "Role". Lawyer, datascience,
    // executive, designer and support have specialties too, but rely on the default.
    static const QHash<QString, QString> titles{
        {u"doctor"_s, u"Specialty"_s}, {u"developer"_s, u"Languages"_s}, {u"pm"_s, u"Tools"_s},
        {u"writer"_s, u"Writing Type"_s}, {u"student"_s, u"Field"_s},
    };
    // An unknown or empty id also gets "Role", even though specialtyOptions() has nothing to show
    // for it.
    return titles.value(professionId, u"Role"_s);
}

// Builds the result in two steps: the profession picks a list of ids, then each id is looked up in
// the catalog for its title. It returns by value because the list is assembled anew on each call.
QList<Option> dictationTypeOptions(const QString &professionId)
{
    // The one place that pairs a dictation id with its title, so a title changed here changes for
    // every profession. The order of this list has no effect on the result.
    static const QList<Option> catalog{
        {u"emails"_s, u"Emails"_s}, {u"messages"_s, u"Messages / Chat"_s}, {u"notes"_s, u"Notes"_s},
        {u"documents"_s, u"Documents / Reports"_s}, {u"code_comments"_s, u"Code Comments"_s},
        {u"coding"_s, u"Writing Code"_s}, {u"clinical_notes"_s, u"Clinical Notes"_s},
        {u"prescriptions"_s, u"Prescriptions"_s}, {u"legal_docs"_s, u"Legal Documents"_s},
        {u"contracts"_s, u"Contracts"_s}, {u"tickets"_s, u"Tickets / Issues"_s}, {u"prds"_s, u"PRDs / Specs"_s},
        {u"meeting_notes"_s, u"Meeting Notes"_s}, {u"presentations"_s, u"Presentations"_s},
        {u"creative"_s, u"Creative Writing"_s}, {u"kb_articles"_s, u"Knowledge Base"_s},
    };
    // The order within each list is the order of the chips. For "doctor" the result starts with
    // Clinical Notes and Prescriptions, although the catalog starts with Emails.
    static const QHash<QString, QStringList> lists{
        {u"lawyer"_s, {u"legal_docs"_s, u"contracts"_s, u"emails"_s, u"notes"_s, u"documents"_s, u"messages"_s, u"meeting_notes"_s}},
        {u"doctor"_s, {u"clinical_notes"_s, u"prescriptions"_s, u"emails"_s, u"notes"_s, u"documents"_s, u"messages"_s}},
        {u"developer"_s, {u"coding"_s, u"code_comments"_s, u"messages"_s, u"documents"_s, u"emails"_s, u"tickets"_s}},
        {u"pm"_s, {u"prds"_s, u"tickets"_s, u"documents"_s, u"emails"_s, u"meeting_notes"_s, u"messages"_s}},
        {u"executive"_s, {u"emails"_s, u"meeting_notes"_s, u"presentations"_s, u"documents"_s, u"messages"_s, u"notes"_s}},
        {u"support"_s, {u"tickets"_s, u"kb_articles"_s, u"emails"_s, u"messages"_s, u"notes"_s, u"documents"_s}},
        {u"datascience"_s, {u"coding"_s, u"code_comments"_s, u"documents"_s, u"notes"_s, u"emails"_s, u"messages"_s}},
    };
    // Used for ids without a list above, which among the known professions are designer, writer,
    // student and other. It is also what an empty id gets.
    static const QStringList fallback{u"emails"_s, u"messages"_s, u"notes"_s, u"documents"_s, u"meeting_notes"_s, u"creative"_s};
    QList<Option> result;
    for (const QString &id : lists.value(professionId, fallback)) {
        // A linear search is enough here: the catalog has 16 entries and a list at most seven ids.
        const auto found = std::find_if(catalog.cbegin(), catalog.cend(), [&](const Option &o) { return o.id == id; });
        // An id missing from the catalog is left out silently, so a misspelt id in a list shows up
        // as a missing chip and not as an error.
        if (found != catalog.cend())
            result.append(*found);
    }
    return result;
}

} // namespace ProfileOptions
