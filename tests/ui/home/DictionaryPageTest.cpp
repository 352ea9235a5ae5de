// The Dictionary page's view models over the real vocabulary and snippet stores in a temporary
// folder, with scripted dialogs.
#include "Config.h"
#include "CustomVocabularyCardViewModel.h"
#include "GlossaryCardViewModel.h"
#include "HomeViewModel.h"
#include "NotificationCenter.h"
#include "SnippetsViewModel.h"
#include "GlossaryImport.h"
#include "SnippetStore.h"
#include "StoreFormat.h"
#include "TestEnvironment.h"
#include "VocabularyStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

// Checks what the Dictionary page shows, stores and reports as its words, rules, snippets and
// glossaries change. A test fills the stores of a Page, calls open() to build the cards over them,
// acts through the cards and then compares the cards' texts with the stores and the settings.
// Stores write in the background and announce changes, so results that arrive later are awaited
// with waitFor or waitForWrites. The glossary parser is checked by itself from a table, and
// failing writes are provoked by putting a folder where a store's file was. PrintTo sits in the
// global namespace beside QString, where gtest looks it up to print readable text when a
// comparison fails.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// The stores over files in a fresh folder, and a page over them whose dialogs are scripted.
struct Page {
    // Declared first because the paths below are built from it; members are destroyed in reverse
    // order, so the folder also outlasts the stores that write into it.
    QTemporaryDir dir;
    // Must come before the vocabulary store, which is constructed with it and copies its word list
    // into these settings.
    Config config{dir.filePath(u"config.json"_s)};
    VocabularyStore vocabulary{dir.filePath(u"vocabulary2.json"_s), config};
    SnippetStore snippets{dir.filePath(u"snippets.json"_s)};
    NotificationCenter notifications;
    HomeViewModel settings{HomeServices{.config = &config, .notifications = &notifications}};  // the window's
    // Read when an import starts, not when the cards are made, so a test can change it after
    // open(). A null string plays the cancelled dialog.
    QString chosenFile;                   // what the file dialog gives
    // Title and message of the information dialogs, oldest first; recording them instead of
    // showing them keeps a test from blocking.
    QList<QPair<QString, QString>> alerts;
    // The three cards are null until open() has run and again after close(). They work on pointers
    // to the members above, so they must go before those do.
    std::unique_ptr<CustomVocabularyCardViewModel> vocabularyCard;
    std::unique_ptr<SnippetsViewModel> snippetsView;
    std::unique_ptr<GlossaryCardViewModel> glossary;

    Page() = default;
    // The cards go first so that nothing asks for a new write, then both stores finish the writes
    // under way while their folder still exists.
    ~Page()
    {
        close();
        vocabulary.waitForWrites();
        snippets.waitForWrites();
    }

    // Drops the cards in the reverse of the order open() makes them. Calling it with nothing open
    // does no harm, which the first open() relies on.
    void close()
    {
        glossary.reset();
        snippetsView.reset();
        vocabularyCard.reset();
    }

    // The section's three cards, as the settings page makes them when it is shown.
    Page &open()
    {
        // Reopening drops the earlier cards before making new ones, so two sets never listen to
        // the same stores, and the new cards read the stores afresh.
        close();
        DictionaryServices services{&vocabulary, &snippets, &config};
        // The callbacks capture this Page, so it has to stay in place for as long as the cards
        // live.
        services.chooseGlossaryFile = [this] { return chosenFile; };
        services.showInformation = [this](const QString &title, const QString &message) { alerts.append({title, message}); };
        // The auto-learned words are saved through the window's settings model, not by a direct
        // call on the Config; `saved` is moved along to receive whether the save succeeded.
        services.setProfessionVocabularyText = [this](const QString &text, std::function<void(bool)> saved) {
            settings.setProfessionVocabularyText(text, std::move(saved));
        };
        vocabularyCard = std::make_unique<CustomVocabularyCardViewModel>(services);
        snippetsView = std::make_unique<SnippetsViewModel>(services);
        glossary = std::make_unique<GlossaryCardViewModel>(services);
        return *this;
    }

    // Null before open(); card() and rules() below dereference the same pointer without a check,
    // so they need an open page.
    CustomVocabularyCardViewModel *vocabularyModel() { return vocabularyCard.get(); }
    SnippetsViewModel *snippetsModel() { return snippetsView.get(); }
    CustomVocabularyCardViewModel &card() { return *vocabularyCard; }
    ReplacementRulesViewModel &rules() { return *vocabularyCard->rules(); }

    // Writes the bytes unchanged, so a test can supply broken UTF-8 or broken JSON, and returns
    // the full path that chosenFile expects.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        TestEnvironment::writeFile(path, bytes);
        return path;
    }

    // Finds a word by its exact spelling and case, or returns null. The result is a snapshot:
    // changes made to the store afterwards do not show in it.
    const VocabEntry *entry(const QString &word) const
    {
        // One copy shared by all calls keeps the pointer valid after the loop, but the next match
        // overwrites it. Read or copy one result before asking for another.
        static VocabEntry found;
        for (const VocabEntry &e : vocabulary.entries()) {
            if (e.word == word) {
                found = e;
                return &found;
            }
        }
        return nullptr;
    }

    // The rule list as text, one line per spoken form, so a word with two variants gives two lines
    // and a word with none gives none. A learned rule reads "git hub → GitHub (learned)".
    QStringList ruleRows()
    {
        QStringList rows;
        for (const auto &row : rules().rules()->rows())
            rows.append(row.variant + u" → "_s + row.word + (row.learned ? u" (learned)"_s : QString()));
        return rows;
    }
};

} // namespace

TEST(GlossaryImportTest, ParsesEachFormatByItsExtension)
{
    struct Case {
        const char *name;
        QString fileName;
        QByteArray bytes;
        // The terms expected in file order; an empty list means the content is refused or holds
        // nothing usable.
        QStringList terms;
    };
    // Some literals are split in two because a \x escape takes in all the hex digits that follow:
    // without the split, the C of Certiorari or the A of Amicus would be read as part of the byte
    // before it.
    const Case cases[] = {
        {"text: blank lines, tabs and Unicode spaces trimmed", u"terms.txt"_s,
         "\tEstoppel  \n\n   \nRes judicata\xE2\x80\x83\n\xC2\xA0Voir dire\n", {u"Estoppel"_s, u"Res judicata"_s, u"Voir dire"_s}},
        {"text: CRLF, CR and Unicode line ends", u"terms.txt"_s,
         "Laches\r\nMens rea\rHabeas\xE2\x80\xA8" "Certiorari\xC2\x85" "Amicus", {u"Laches"_s, u"Mens rea"_s, u"Habeas"_s, u"Certiorari"_s, u"Amicus"_s}},
        {"csv: the header is a term, the field ends at the first comma, quotes kept", u"glossary.csv"_s,
         "term,definition\nEstoppel,a bar\n\"Quantum, meruit\",x\n  Tort  ,civil wrong\nnocomma\n",
         {u"term"_s, u"Estoppel"_s, u"\"Quantum"_s, u"Tort"_s, u"nocomma"_s}},
        {"csv extension in capitals", u"GLOSSARY.CSV"_s, "Estoppel,a bar\n", {u"Estoppel"_s}},
        {"json: the strings under \"terms\", unchanged", u"g.json"_s, R"({"terms": ["Estoppel", " Laches ", ""]})",
         {u"Estoppel"_s, u" Laches "_s, u""_s}},
        {"json extension in capitals", u"g.JSON"_s, R"({"terms": ["Tort"]})", {u"Tort"_s}},
        {"json: a top-level array gives nothing", u"g.json"_s, R"(["Estoppel"])", {}},
        {"json: no \"terms\" key gives nothing", u"g.json"_s, R"({"words": ["Estoppel"]})", {}},
        {"json: a term that is not a string gives nothing", u"g.json"_s, R"({"terms": ["Estoppel", 3]})", {}},
        {"json: broken", u"g.json"_s, R"({"terms": [)", {}},
        {"invalid UTF-8 gives nothing", u"terms.txt"_s, "Estoppel\n\xFF\xFELaches\n", {}},
        {"invalid UTF-8 in a CSV gives nothing", u"terms.csv"_s, "Caf\xE9,x\n", {}},
    };
    // The row's name is printed with a mismatch, since several rows share a file name.
    for (const Case &c : cases)
        EXPECT_EQ(GlossaryImport::parseTerms(c.bytes, c.fileName), c.terms) << c.name;
}

TEST(DictionaryPageTest, GlossaryImportAddsThroughTheStoreAndReportsWhatWasNew)
{
    Page p;
    // Held with a capital and a rule, so that "estoppel" in the imported file tests both the match
    // regardless of case and the survival of the rule.
    p.vocabulary.add(u"Estoppel"_s, {u"a stoppel"_s}, u"manual"_s);
    p.open();
    GlossaryCardViewModel &page = *p.glossary;

    // The terms are estoppel (already held), Laches (new), Laches again after trimming (duplicate)
    // and Voir dire (new); the empty line counts as nothing. That makes 2 added and 2 skipped.
    p.chosenFile = p.file(u"g.txt"_s, "estoppel\nLaches\n  Laches\t\nVoir dire\n\n");
    page.importGlossary();
    // Told once the new terms are written.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !p.alerts.isEmpty(); }));
    ASSERT_EQ(p.alerts.size(), 1);
    EXPECT_EQ(p.alerts[0].first, u"Glossary Imported"_s);
    EXPECT_EQ(p.alerts[0].second, u"Added 2 new terms (2 duplicates skipped)."_s);
    // The editor shows the new terms; the existing entry keeps its rule.
    EXPECT_EQ(p.card().customText(), u"Estoppel, Laches, Voir dire"_s);
    EXPECT_EQ(p.entry(u"Estoppel"_s)->variants, QStringList{u"a stoppel"_s});
    // The store also copies its words into the settings, in the order the editor shows them.
    EXPECT_EQ(p.config.customVocabulary(), (QStringList{u"Estoppel"_s, u"Laches"_s, u"Voir dire"_s}));

    // A JSON list of empty or blank strings, an unreadable file and a cancelled dialog show
    // nothing and change nothing.
    const QList<VocabEntry> before = p.vocabulary.entries();
    // In the CSV, the byte C3 opens a two-byte UTF-8 sequence that 28 cannot continue, so the
    // content is not valid UTF-8. The null string at the end is the cancelled dialog.
    for (const QString &path : {p.file(u"blank.json"_s, R"({"terms": ["", "  "]})"), p.file(u"bad.csv"_s, "\xC3\x28,x"),
                                p.dir.filePath(u"missing.txt"_s), QString()}) {
        p.chosenFile = path;
        page.importGlossary();
    }
    // Still just the alert of the first import.
    EXPECT_EQ(p.alerts.size(), 1);
    EXPECT_EQ(p.vocabulary.entries(), before);

    // "laches" matches the stored Laches, "New" is new, and "NEW" repeats it within the same file:
    // 1 added, 2 skipped.
    p.chosenFile = p.file(u"dup.json"_s, R"({"terms": ["laches", "New", "NEW"]})");
    page.importGlossary();
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return p.alerts.size() == 2; }));
    // The message has one wording for all counts, hence "1 new terms".
    EXPECT_EQ(p.alerts.last().second, u"Added 1 new terms (2 duplicates skipped)."_s);
}

TEST(DictionaryPageTest, VocabularyEditCommitsAsADifferenceWhenEditingEnds)
{
    Page p;
    p.vocabulary.add(u"Kubernetes"_s, {u"cooper netties"_s}, u"learned"_s);
    p.vocabulary.add(u"Grafana"_s, {}, u"manual"_s);
    CustomVocabularyCardViewModel &card = *p.open().vocabularyModel();
    // Not alphabetical and not the order of adding alone: in the lists these tests expect, words
    // that have a rule stand before words that have none.
    EXPECT_EQ(card.customText(), u"Kubernetes, Grafana"_s);

    // Keystrokes change nothing in the store until editing ends.
    card.setCustomText(u"Kubernetes, Grafana, Lo"_s);
    // Commas and line breaks both separate words, blanks around a word are trimmed and the empty
    // piece after the last comma is dropped, which leaves Kubernetes, Loki and Helm.
    card.setCustomText(u"Kubernetes, Loki\n  Helm ,"_s);
    // Neither the half-typed "Lo" nor the loss of Grafana may reach the store while the user is
    // still typing.
    EXPECT_EQ(p.vocabulary.sortedWords(), (QStringList{u"Kubernetes"_s, u"Grafana"_s}));
    // The commit removes Grafana and adds Loki and Helm, but leaves Kubernetes alone. Rebuilding
    // the whole list from the text would lose its variant and its source, which the text does not
    // carry.
    card.finishCustomEditing();
    EXPECT_EQ(p.vocabulary.sortedWords(), (QStringList{u"Kubernetes"_s, u"Loki"_s, u"Helm"_s}));
    EXPECT_EQ(p.entry(u"Kubernetes"_s)->variants, QStringList{u"cooper netties"_s});
    EXPECT_EQ(p.entry(u"Kubernetes"_s)->source, u"learned"_s);
    EXPECT_EQ(card.customText(), u"Kubernetes, Loki\n  Helm ,"_s);  // the user's text stays as typed

    // A pause of the commit delay commits too.
    card.setCustomText(u"Kubernetes, Loki"_s);
    // No call ends the edit here; the commit has to come from the delay running out while waitFor
    // waits, and it removes Helm.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return p.entry(u"Helm"_s) == nullptr; }));
}

TEST(DictionaryPageTest, TypingAndDeletingACharacterKeepsTheEntryWhole)
{
    Page p;
    p.vocabulary.add(u"Kubernetes"_s, {u"cooper netties"_s, u"cube"_s}, u"manual"_s);
    // Applying the rule also counts a hit, which gives the entry something more to lose than its
    // variants.
    EXPECT_EQ(p.vocabulary.apply(u"cube"_s), u"Kubernetes"_s);
    // Copied after the hit, so the comparison at the end covers the count as well.
    const VocabEntry original = p.vocabulary.entries().at(0);
    CustomVocabularyCardViewModel &card = *p.open().vocabularyModel();

    card.setCustomText(u"Kubernetesx"_s);
    // This commit sees Kubernetes gone and Kubernetesx in its place. Unless the old entry is
    // remembered, typing the name back would create a bare word without variants, hits or source.
    card.commitPending();  // the user paused mid-edit
    card.setCustomText(u"Kubernetes"_s);
    card.finishCustomEditing();
    EXPECT_EQ(p.vocabulary.entries(), QList<VocabEntry>{original});
    EXPECT_EQ(p.ruleRows(), (QStringList{u"cooper netties → Kubernetes"_s, u"cube → Kubernetes"_s}));
}

TEST(DictionaryPageTest, RulesAddMergeAndDeleteAgainstTheCurrentStore)
{
    Page p;
    p.vocabulary.add(u"GitHub"_s, {u"git hub"_s}, u"learned"_s);
    p.vocabulary.add(u"Grafana"_s, {}, u"manual"_s);
    p.open();
    ReplacementRulesViewModel &rules = p.rules();
    // Grafana has no spoken form and so gives no row.
    EXPECT_EQ(p.ruleRows(), QStringList{u"git hub → GitHub (learned)"_s});
    EXPECT_EQ(rules.fixedText(), QString());

    struct Blank {
        QString variant, word;
    };
    // One side blank, with the em space counting as blank, then the other side blank, then both
    // empty. addRule() is called even though canAdd() is false, to show that it refuses by itself
    // and does not rely on a dimmed button.
    for (const Blank &b : {Blank{u" \t\u2003"_s, u"X"_s}, Blank{u"x"_s, u"  "_s}, Blank{{}, {}}}) {
        rules.setNewVariant(b.variant);
        rules.setNewWord(b.word);
        EXPECT_FALSE(rules.canAdd());
        rules.addRule();
    }
    EXPECT_EQ(p.ruleRows().size(), 1);

    // The variant is kept in lower case; a word held in another case takes the variant and
    // keeps its spelling and source; a variant equal to its word is dropped.
    QSignalSpy rowsInserted(rules.rules(), &QAbstractItemModel::rowsInserted);
    // Trimmed and put in lower case this is "get hub", and "github" finds the stored GitHub, so
    // the rule joins that entry instead of starting a second one.
    rules.setNewVariant(u"  Get Hub "_s);
    rules.setNewWord(u"github"_s);
    EXPECT_TRUE(rules.canAdd());
    rules.addRule();
    EXPECT_EQ(rules.newVariant(), QString());
    EXPECT_EQ(rules.newWord(), QString());
    // One insertion rather than a reset of the model, so a view keeps its place in the list.
    EXPECT_EQ(rowsInserted.size(), 1);
    // In lower case the variant equals its word and would replace nothing. No row appears, yet the
    // form clears as after a successful add.
    rules.setNewVariant(u"Grafana"_s);
    rules.setNewWord(u"grafana"_s);
    rules.addRule();
    EXPECT_EQ(rules.newVariant(), QString());
    EXPECT_EQ(p.ruleRows(), (QStringList{u"git hub → GitHub (learned)"_s, u"get hub → GitHub (learned)"_s}));

    // A rule for a new word adds the word, which the editor then shows.
    rules.setNewVariant(u"cube cuddle"_s);
    rules.setNewWord(u"kubectl"_s);
    rules.addRule();
    // kubectl has a rule and so goes ahead of Grafana, which was added earlier.
    EXPECT_EQ(p.card().customText(), u"GitHub, kubectl, Grafana"_s);

    // Hits of every entry, rules or not.
    EXPECT_EQ(p.vocabulary.apply(u"git hub and cube cuddle"_s), u"GitHub and kubectl"_s);
    // A copy, because entry() returns shared storage and the change has to go back through
    // update().
    VocabEntry grafana = *p.entry(u"Grafana"_s);
    grafana.hits = 5;
    p.vocabulary.update(grafana);
    rules.reload();
    // GitHub and kubectl have one hit each from the sentence above and Grafana has five without
    // any rule: 1 + 1 + 5 = 7.
    EXPECT_EQ(rules.fixedText(), u"fixed 7×"_s);

    // Deleting every rule of an entry keeps its word.
    QSignalSpy rowsRemoved(rules.rules(), &QAbstractItemModel::rowsRemoved);
    // Rows are git hub, get hub and cube cuddle. The last goes first; then row 0 is deleted twice,
    // because get hub moves up once git hub is gone.
    rules.deleteRule(2);
    rules.deleteRule(0);
    rules.deleteRule(0);
    EXPECT_EQ(rowsRemoved.size(), 3);
    EXPECT_EQ(p.ruleRows(), QStringList());
    EXPECT_NE(p.entry(u"GitHub"_s), nullptr);
    // The hit belongs to the entry, not to the rule that earned it, so it outlives the rule.
    EXPECT_EQ(p.entry(u"GitHub"_s)->hits, 1);
    // With no rows left, index(0) is invalid, and data() has to answer with an empty value instead
    // of reading past the end.
    EXPECT_EQ(rules.rules()->data(rules.rules()->index(0), ReplacementRuleListModel::DeleteNameRole), QVariant());
}

// A dictionary as large as a start reads refuses a new rule and an import, and the page says
// so; the form keeps what was typed.
TEST(DictionaryPageTest, AFullDictionarySaysSoAndKeepsTheForm)
{
    Page p;
    p.vocabulary.add(u"GitHub"_s, {u"git hub"_s}, u"learned"_s);
    // One ASCII word takes one byte a letter, so fewer than 300 bytes remain under the limit for
    // the GitHub entry, the file's own structure and anything new.
    ASSERT_EQ(p.vocabulary.addWords({QString(StoreFormat::kMaxFileBytes - 300, u'a')}, u"manual"_s), 1);
    p.open();
    ReplacementRulesViewModel &rules = p.rules();
    const QList<VocabEntry> full = p.vocabulary.entries();

    QSignalSpy errorChanged(&rules, &ReplacementRulesViewModel::errorTextChanged);
    // These 100 letters and the 100 of the word below, with the entry's own structure around them,
    // no longer fit in what is left.
    rules.setNewVariant(QString(100, u'x'));
    rules.setNewWord(QString(100, u'Y'));
    rules.addRule();
    EXPECT_EQ(rules.errorText(), VocabularyStore::fullText());
    EXPECT_EQ(errorChanged.size(), 1);
    EXPECT_EQ(rules.newVariant(), QString(100, u'x'));
    EXPECT_EQ(rules.newWord(), QString(100, u'Y'));
    EXPECT_EQ(p.ruleRows(), QStringList{u"git hub → GitHub (learned)"_s});

    // A single term of 400 bytes is larger than the whole remaining room.
    p.chosenFile = p.file(u"g.txt"_s, QByteArray(400, 'L'));
    p.glossary->importGlossary();
    // Checked without waiting: a refusal for size is told at once, unlike a successful import,
    // which is told after its write.
    ASSERT_EQ(p.alerts.size(), 1);
    EXPECT_EQ(p.alerts[0].second, VocabularyStore::fullText());
    EXPECT_EQ(p.vocabulary.entries(), full);

    // A deletion that succeeds clears the rule form's message; the snippet form, by contrast,
    // keeps its message through a delete.
    rules.deleteRule(0);
    EXPECT_EQ(rules.errorText(), QString());
}

TEST(DictionaryPageTest, DeletingARuleKeepsHitsAndVariantsLearnedSinceTheListWasRead)
{
    Page p;
    p.vocabulary.add(u"Kubernetes"_s, {u"cooper netties"_s, u"cube"_s}, u"manual"_s);
    p.open();
    // A dictation counts a hit and learns a spoken form while the page is open.
    EXPECT_EQ(p.vocabulary.apply(u"cube"_s), u"Kubernetes"_s);
    // Adds a third variant to the existing entry, which stays "manual"; that is why its row below
    // carries no "(learned)".
    p.vocabulary.add(u"Kubernetes"_s, {u"cubanettes"_s}, u"learned"_s);

    // Row 0 is "cooper netties". The deletion has to take that one variant out of the entry as the
    // store holds it now; writing back the entry as the page first read it would undo the hit and
    // lose "cubanettes".
    p.rules().deleteRule(0);
    const VocabEntry *entry = p.entry(u"Kubernetes"_s);
    EXPECT_EQ(entry->variants, (QStringList{u"cube"_s, u"cubanettes"_s}));
    EXPECT_EQ(entry->hits, 1);
    EXPECT_EQ(p.ruleRows(), (QStringList{u"cube → Kubernetes"_s, u"cubanettes → Kubernetes"_s}));
}

TEST(DictionaryPageTest, WordsAddedBehindTheEditorSurviveItsEdits)
{
    Page p;
    p.vocabulary.add(u"Grafana"_s, {}, u"manual"_s);
    CustomVocabularyCardViewModel &card = *p.open().vocabularyModel();
    // A rule for a new word, added while the user is typing.
    card.setCustomText(u"Grafana, Lok"_s);
    p.rules().setNewVariant(u"cube"_s);
    p.rules().setNewWord(u"Kubernetes"_s);
    p.rules().addRule();
    // The new word is put into the text being edited, and the unfinished "Lok" stays as typed.
    EXPECT_EQ(card.customText(), u"Kubernetes, Grafana, Lok"_s);
    // A glossary import and a learned correction behind the editor's back.
    p.vocabulary.addWords({u"Estoppel"_s}, u"manual"_s);
    p.vocabulary.add(u"Argo"_s, {u"our go"_s}, u"learned"_s);

    // Grafana, Estoppel and Argo are all absent from this text, but the editor had shown Grafana
    // alone of the three. Only a word the user could have seen and removed is deleted.
    card.setCustomText(u"Kubernetes, Loki"_s);
    card.finishCustomEditing();
    EXPECT_EQ(p.entry(u"Grafana"_s), nullptr);
    EXPECT_EQ(p.entry(u"Kubernetes"_s)->variants, QStringList{u"cube"_s});
    EXPECT_NE(p.entry(u"Estoppel"_s), nullptr);
    EXPECT_EQ(p.entry(u"Argo"_s)->variants, QStringList{u"our go"_s});
    // The editor now shows what the store holds.
    EXPECT_EQ(card.customText(), u"Kubernetes, Argo, Estoppel, Loki"_s);
}

// Changes made elsewhere (a dictation's task learning a word, counting a hit, using a snippet)
// reach the open page by the stores' announcements, without anything reading them again.
TEST(DictionaryPageTest, ChangesMadeElsewhereReachTheOpenPage)
{
    Page p;
    p.vocabulary.add(u"Grafana"_s, {}, u"manual"_s);
    ASSERT_TRUE(p.snippets.add(u"my sign off"_s, u"Best, Sam"_s));
    p.open();
    CustomVocabularyCardViewModel &card = p.card();
    SnippetsViewModel &snippets = *p.snippetsModel();

    // Joined at once, so the thread never runs alongside the checks; what remains open is whether
    // the announcements reach the page's own thread.
    std::thread([&] {
        p.vocabulary.add(u"Kubernetes"_s, {u"cooper netties"_s}, u"learned"_s);
        p.vocabulary.apply(u"cooper netties"_s);
        p.snippets.expand(u"my sign off"_s);
    }).join();
    // The announcements are delivered while waitFor runs the event loop. Both texts are awaited
    // because the two stores announce separately.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !snippets.usedText().isEmpty() && !p.rules().fixedText().isEmpty(); }));
    EXPECT_EQ(p.ruleRows(), QStringList{u"cooper netties → Kubernetes (learned)"_s});
    EXPECT_EQ(p.rules().fixedText(), u"fixed 1×"_s);
    EXPECT_EQ(card.customText(), u"Kubernetes, Grafana"_s);
    EXPECT_EQ(snippets.usedText(), u"used 1×"_s);
    EXPECT_EQ(snippets.snippets()->data(snippets.snippets()->index(0), SnippetListModel::HitsTextRole), u"1×"_s);

    // A word learned while the user types leaves the typed text alone; the end of the edit
    // shows it.
    card.setCustomText(u"Kubernetes, Grafana, Lo"_s);
    std::thread([&] { p.vocabulary.add(u"Argo"_s, {u"our go"_s}, u"learned"_s); }).join();
    // The new row shows that the announcement has arrived; without this wait, the check that the
    // typed text is unchanged would prove nothing.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return p.ruleRows().size() == 2; }));
    EXPECT_EQ(card.customText(), u"Kubernetes, Grafana, Lo"_s);
    card.setCustomText(u"Kubernetes, Grafana, Loki"_s);
    card.finishCustomEditing();
    // Argo was never in the typed text, yet the commit does not take it as deleted: it keeps the
    // word and brings it into the editor.
    EXPECT_EQ(card.customText(), u"Kubernetes, Argo, Grafana, Loki"_s);
}

TEST(DictionaryPageTest, ProfessionVocabularyAndTheLearnedCount)
{
    Page p;
    p.config.setProfessionVocabulary({u"HIPAA"_s, u"SOAP note"_s});
    CustomVocabularyCardViewModel &card = *p.open().vocabularyModel();
    EXPECT_TRUE(card.showsLearned());
    EXPECT_EQ(card.learnedCountText(), u"2 terms"_s);
    struct Case {
        QString text;
        int count;
    };
    // The count parts the text at a comma followed by a space and skips blank pieces. So "a,b" is
    // 1, "a\nb, c" is 2 (the line break does not part), and ", a, , " is 1.
    for (const Case &c : {Case{u"a, b"_s, 2}, Case{u"a"_s, 1}, Case{u"a,b"_s, 1}, Case{u"a\nb, c"_s, 2}, Case{u", a, , "_s, 1},
                          Case{u"a,  b"_s, 2}})
        EXPECT_EQ(CustomVocabularyCardViewModel::learnedCount(c.text), c.count) << c.text.toStdString();

    card.setProfessionText(u"HIPAA\n EHR ,,"_s);
    // Typing alone leaves the settings as they were; the words are taken over when the editing
    // ends.
    EXPECT_EQ(p.config.professionVocabulary(), (QStringList{u"HIPAA"_s, u"SOAP note"_s}));
    card.finishProfessionEditing();
    EXPECT_TRUE(p.config.flush());   // saved in the background
    // A second Config reads the file anew, so this checks what was written and not what the first
    // one holds in memory.
    EXPECT_EQ(Config(p.config.path()).professionVocabulary(), (QStringList{u"HIPAA"_s, u"EHR"_s}));
    card.setProfessionText({});
    // Follows the text as typed: the learned part hides as soon as it is empty, before any commit.
    EXPECT_FALSE(card.showsLearned());
    EXPECT_EQ(CustomVocabularyCardViewModel::hintText(), u"Comma or newline separated — e.g. Kubernetes, Orvella, camelCase"_s);
}

TEST(DictionaryPageTest, SnippetsWarnRefuseAndDelete)
{
    Page p;
    ASSERT_TRUE(p.snippets.add(u"My sign off"_s, u"Best,\nSam"_s));
    SnippetsViewModel &view = *p.open().snippetsModel();
    ASSERT_EQ(view.snippets()->rows().size(), 1);
    // The line break in the text becomes a space, so the preview stays on one line.
    EXPECT_EQ(view.snippets()->rows()[0].preview, u"Best, Sam"_s);
    EXPECT_EQ(view.usedText(), QString());

    struct Warn {
        QString trigger;
        bool warns;
    };
    // The whole trigger, trimmed of blanks including Unicode spaces and compared regardless of
    // case, must be a common word. "hello there" and "hello." are something else and give no
    // warning.
    for (const Warn &w : {Warn{u"  HELLO "_s, true}, Warn{u"hello there"_s, false}, Warn{u"hello."_s, false},
                          Warn{u"\nThanks\t"_s, true}, Warn{u"signature"_s, false}, Warn{{}, false},
                          Warn{u"\u00a0thanks\u2003"_s, true}, Warn{u"hello\u00a0there"_s, false}}) {
        view.setNewTrigger(w.trigger);
        EXPECT_EQ(view.triggerIsCommonWord(), w.warns) << w.trigger.toStdString();
    }

    // Same normal form as a stored trigger.
    view.setNewTrigger(u"my   SIGN off!?"_s);
    view.setNewBody(u"x"_s);
    view.addSnippet();
    EXPECT_EQ(view.errorText(), u"A snippet with this trigger already exists."_s);
    // Line breaks pass the button's test but not the store's.
    view.setNewTrigger(u"\n\n"_s);
    EXPECT_TRUE(view.canAdd());
    view.addSnippet();
    EXPECT_EQ(view.errorText(), u"Add both a trigger and some text."_s);
    // Spaces and tabs alone leave the button off, whereas the line breaks above passed its test
    // and were left for the store to refuse.
    view.setNewBody(u" \t"_s);
    EXPECT_FALSE(view.canAdd());
    EXPECT_EQ(view.newTrigger(), u"\n\n"_s);  // a refused add keeps the form

    // The common-word warning never blocks; a success clears the form and the error.
    view.setNewTrigger(u"hello"_s);
    view.setNewBody(u"Hello! How can I help?"_s);
    view.addSnippet();
    EXPECT_EQ(view.errorText(), QString());
    EXPECT_EQ(view.newTrigger(), QString());
    ASSERT_EQ(view.snippets()->rows().size(), 2);

    // Expanding counts as a use, which the totals below expect to survive the deletion of the
    // other snippet.
    ASSERT_TRUE(p.snippets.expand(u"hello"_s).has_value());
    view.setNewTrigger(u"hello"_s);
    view.setNewBody(u"again"_s);
    view.addSnippet();
    // Row 0 is "My sign off", the older snippet, so "hello" moves up to row 0 with its one use.
    view.deleteSnippet(0);
    EXPECT_EQ(view.errorText(), u"A snippet with this trigger already exists."_s);  // a delete keeps it
    EXPECT_EQ(view.snippets()->rows().size(), 1);
    EXPECT_EQ(p.snippets.snippets().size(), 1);
    EXPECT_EQ(view.usedText(), u"used 1×"_s);
    const QModelIndex first = view.snippets()->index(0);
    EXPECT_EQ(view.snippets()->data(first, SnippetListModel::HitsTextRole), u"1×"_s);
    EXPECT_EQ(view.snippets()->data(first, SnippetListModel::DeleteNameRole), u"Delete snippet hello"_s);
}

TEST(DictionaryPageTest, RulesAndEditsSurviveTheSettingsModelAndAReopenedPage)
{
    Page p;
    NotificationCenter notifications;
    HomeServices services;
    services.config = &p.config;
    services.notifications = &notifications;
    services.vocabulary = [&p]() -> VocabularyStore & { return p.vocabulary; };
    // Made before the rule and the word are added, so any word list it read at its start is out of
    // date by the time it saves.
    HomeViewModel vm(services);

    p.open();
    p.rules().setNewVariant(u"cube cuddle"_s);
    p.rules().setNewWord(u"kubectl"_s);
    p.rules().addRule();
    p.card().setCustomText(p.card().customText() + u", Loki"_s);
    p.card().finishCustomEditing();
    // A switch flipped on the settings page.
    vm.setPlaySounds(!vm.playSounds());
    // The expected list is read from disk, so the store's writes have to be finished first.
    p.vocabulary.waitForWrites();

    EXPECT_EQ(p.entry(u"kubectl"_s)->variants, QStringList{u"cube cuddle"_s});
    const QStringList stored = Config(p.config.path()).customVocabulary();
    EXPECT_EQ(stored, (QStringList{u"kubectl"_s, u"Loki"_s}));
    EXPECT_EQ(p.open().card().customText(), u"kubectl, Loki"_s);
    EXPECT_EQ(p.ruleRows(), QStringList{u"cube cuddle → kubectl"_s});
}

// Every write the page asks for, made while its file cannot be written (a folder stands in its
// place): the page says why, shows nothing as saved (the list as before), and keeps what the
// user typed; once the file can be written, the same action goes through.
// The auto-learned words go to the settings file: a commit it does not take is told under their
// editor and kept there as typed; leaving the editor again writes it.
TEST(DictionaryPageTest, AutoLearnedWordsTheSettingsFileDidNotTakeAreToldAndWrittenAgain)
{
    Page p;
    p.config.setProfessionVocabulary({u"HIPAA"_s});
    CustomVocabularyCardViewModel &card = *p.open().vocabularyModel();
    const QString path = p.config.path();
    ASSERT_TRUE(QFile::remove(path));
    // A folder under the file's name makes the write fail with a real system error, without a
    // change of permissions.
    ASSERT_TRUE(QDir().mkdir(path));

    card.setProfessionText(u"HIPAA, EHR"_s);
    card.finishProfessionEditing();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !card.learnedErrorText().isEmpty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(card.learnedErrorText(), u"Couldn't save settings"_s);
    EXPECT_EQ(card.professionText(), u"HIPAA, EHR"_s);

    ASSERT_TRUE(QDir(path).removeRecursively());
    // The text has not changed since the failed commit, so this proves that a failed save is not
    // remembered as done.
    card.finishProfessionEditing();
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return card.learnedErrorText().isEmpty(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(p.config.flush());
    // Looks at the bytes on disk, since the Config in memory could hold the word without having
    // written it.
    const QByteArray written = TestEnvironment::readFile(path);
    EXPECT_TRUE(written.contains("\"EHR\"")) << written.toStdString();
}

TEST(DictionaryPageTest, AWriteThatFailsIsToldAndNothingShowsAsSaved)
{
    using Text = std::function<QString(Page &)>;
    // One write the page can ask for. `act` runs twice, first while the file cannot be written and
    // again once it can, and the same readers judge both runs.
    struct Case {
        const char *name;
        QString file;                     // the store's file that cannot be written
        // Fills the form only when it is empty, where there is one, so the second run has to
        // succeed with the text kept from the first.
        std::function<void(Page &)> act;
        Text shown;                       // what the page shows of the store
        Text error;                       // what the page says
        QString why;
        Text typed;                       // what the user typed, kept (none for a deletion)
        QString kept;
    };
    const Text rules = [](Page &p) { return p.ruleRows().join(u'|'); };
    const Text snippetRows = [](Page &p) {
        QStringList rows;
        for (const auto &row : p.snippetsView->snippets()->rows())
            rows.append(row.trigger);
        return rows.join(u'|');
    };
    const Text words = [](Page &p) { return p.vocabulary.sortedWords().join(u'|'); };
    // For cases without typed text: it returns an empty string to match their empty `kept`.
    const Text nothing = [](Page &) { return QString(); };
    // The expected messages name the file and end with the system's own text for EISDIR, the error
    // for writing to a folder, so they hold in whatever language the system reports it.
    const Case cases[] = {
        {"a rule added", u"vocabulary2.json"_s,
         [](Page &p) {
             if (p.rules().newWord().isEmpty()) {
                 p.rules().setNewVariant(u"graph ana"_s);
                 p.rules().setNewWord(u"Grafana"_s);
             }
             p.rules().addRule();
         },
         rules, [](Page &p) { return p.rules().errorText(); },
         u"Couldn't save the rule: vocabulary2.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)),
         [](Page &p) { return p.rules().newVariant() + u'|' + p.rules().newWord(); }, u"graph ana|Grafana"_s},
        {"a rule deleted", u"vocabulary2.json"_s, [](Page &p) { p.rules().deleteRule(0); }, rules,
         [](Page &p) { return p.rules().errorText(); },
         u"Couldn't delete the rule: vocabulary2.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)), nothing, {}},
        {"a snippet added", u"snippets.json"_s,
         [](Page &p) {
             if (p.snippetsView->newTrigger().isEmpty()) {
                 p.snippetsView->setNewTrigger(u"my address"_s);
                 p.snippetsView->setNewBody(u"1 Main St"_s);
             }
             p.snippetsView->addSnippet();
         },
         snippetRows, [](Page &p) { return p.snippetsView->errorText(); },
         u"Couldn't save the snippet: snippets.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)),
         [](Page &p) { return p.snippetsView->newTrigger() + u'|' + p.snippetsView->newBody(); }, u"my address|1 Main St"_s},
        {"a snippet deleted", u"snippets.json"_s, [](Page &p) { p.snippetsView->deleteSnippet(0); }, snippetRows,
         [](Page &p) { return p.snippetsView->errorText(); },
         u"Couldn't delete the snippet: snippets.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)), nothing, {}},
        {"the words edited", u"vocabulary2.json"_s,
         [](Page &p) {
             // Sets the text on the first run; on the second it must still be there, and ending
             // the edit again is enough to retry the save.
             if (p.card().customText() != u"Kubernetes, Loki")
                 p.card().setCustomText(u"Kubernetes, Loki"_s);
             p.card().finishCustomEditing();
         },
         words, [](Page &p) { return p.card().errorText(); },
         u"Couldn't save your words: vocabulary2.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)),
         [](Page &p) { return p.card().customText(); }, u"Kubernetes, Loki"_s},
        {"a glossary imported", u"vocabulary2.json"_s,
         [](Page &p) {
             p.chosenFile = p.file(u"g.txt"_s, "Estoppel\nLaches\n");
             p.glossary->importGlossary();
         },
         words, [](Page &p) { return p.alerts.isEmpty() ? QString() : p.alerts.last().first + u": "_s + p.alerts.last().second; },
         u"Glossary Not Imported: Couldn't save the glossary's terms: vocabulary2.json could not be written (%1)."_s.arg(TestEnvironment::systemErrorText(EISDIR)),
         nothing, {}},
    };
    for (const Case &c : cases) {
        // A fresh folder for each case, so a failure provoked in one cannot reach the next.
        Page p;
        // Gives the deletions a row 0 to act on and the other cases a list that must stay
        // unchanged.
        p.vocabulary.add(u"Kubernetes"_s, {u"cooper netties"_s}, u"manual"_s);
        ASSERT_TRUE(p.snippets.add(u"my signature"_s, u"Best, Ada"_s));
        p.open();
        // A write still under way could put the file back after its removal, and the folder could
        // then not be made in its place.
        p.vocabulary.waitForWrites();
        p.snippets.waitForWrites();
        const QString before = c.shown(p);
        const QString path = p.dir.filePath(c.file);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkdir(path));

        c.act(p);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return !c.error(p).isEmpty(); }, std::chrono::seconds(60))) << c.name;
        EXPECT_EQ(c.error(p), c.why) << c.name;
        // For an added rule this is still the single row "cooper netties → Kubernetes": a change
        // that failed to reach the disk is not shown.
        EXPECT_EQ(c.shown(p), before) << c.name;
        EXPECT_EQ(c.typed(p), c.kept) << c.name;

        // The file writable again: the same action, with what was kept, goes through.
        ASSERT_TRUE(QDir(path).removeRecursively());
        // The glossary case reads its error from the last alert, so the old failure must be gone
        // before the retry.
        p.alerts.clear();
        c.act(p);
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return c.shown(p) != before; }, std::chrono::seconds(60))) << c.name;
        // Compared with the old message rather than with an empty text, because a successful
        // import leaves an alert of its own.
        EXPECT_TRUE(TestEnvironment::waitFor([&] { return c.error(p) != c.why; }, std::chrono::seconds(60))) << c.name;
    }
}
