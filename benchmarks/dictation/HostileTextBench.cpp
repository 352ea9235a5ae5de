// Every text stage over hostile text of 64 KB, 256 KB and 1 MB (characters): sentence marks
// before closers in one word without white space, a long token without white space, many
// links (also in CJK text without white space), runs of white space after marks, and spoken
// commands without end. Each stage must be
// linear: the same throughput at every size (a transcript or an answer is bounded by no one but
// the service that sends it). Names read stage/shape/size_kb; the counter is characters a second.
#include "ChunkTranscriptJoin.h"
#include "Config.h"
#include "ControlCharacters.h"
#include "DeveloperText.h"
#include "LinkedTextView.h"
#include "NumberedLists.h"
#include "RewriteCleanup.h"
#include "SentenceCapitals.h"
#include "SnippetStore.h"
#include "SpacingAndCasing.h"
#include "SpokenCorrection.h"
#include "VocabularyStore.h"
#include "VoiceCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>

namespace {

struct Shape {
    const char *name;
    QString unit;      // repeated to the size
    QString prefix{};  // once, before the repeats
};

const Shape kShapes[] = {
    // Prose: short sentences, each begun with a capital to give and ended with a mark.
    {"prose", QStringLiteral("the report was late. we met at noon, then left! did it help? yes, it did. she said \"fine.\" ")},
    // Marks before closers in one word: every mark's closers walked, every full stop's
    // abbreviation test made.
    {"marks_closers", QStringLiteral("a.)b!\"c?\u300Dd.\u300F\u300C\u4F60\u597D.\u300De.g.)x.\u2019s")},
    // One token without white space, address-like.
    {"long_token", QStringLiteral("ab.cd/ef?gh=ij&k!l-m_n.o:p;q,r")},
    // Links, some glued to CJK text and its punctuation.
    {"links", QStringLiteral("see https://example.com/a?b=c, www.x.io/p and me@ex.org; "
                             "\u8BE6\u60C5\u89C1https://example.com/docs\uFF0C\u8C22\u8C22 ")},
    // Links in CJK text without white space: ideographic punctuation after them, a second "?",
    // the joiners of a page's name, one link running into the next.
    {"cjk_links", QStringLiteral("https://zh.wikipedia.org/wiki/\u5317\u4EAC\u3002\u53C2\u89C1https://x.jp/find?q=what?"
                                 "\u3092\u53C2\u7167https://ko.wikipedia.org/wiki/\uC11C\uC6B8_\uC9C0\uD558\uCCA0+"
                                 "\u5929\u6C14-\u5546\u54C1%20\u5317\u4EAC\u3001")},
    // White space runs after marks: line feeds, tabs and spaces.
    {"white_space", QStringLiteral(".\n\n\n\n\t\t\t\t    \u00A0\u00A0;\n\n\t\t  ")},
    // One run of white space after a mark, and one before a word that almost is a command.
    {"tab_run", QStringLiteral("\t"), QStringLiteral("a.")},
    {"line_feed_run", QStringLiteral("\n"), QStringLiteral("a.")},
    {"space_run", QStringLiteral(" "), QStringLiteral("commx ")},
    // Spoken commands and list markers without end.
    {"spoken", QStringLiteral("number one apples comma number two pears period new line fade out open quote hi "
                              "close quote question mark ")},
};

// The shape's text of `characters` characters, made at its first use and kept for the others.
const QString &shaped(const Shape &shape, qsizetype characters)
{
    static std::map<std::pair<const Shape *, qsizetype>, QString> made;
    QString &text = made[{&shape, characters}];
    if (text.isEmpty()) {
        text = shape.prefix + shape.unit.repeated((characters + shape.unit.size() - 1) / shape.unit.size());
        text.truncate(characters);
    }
    return text;
}

// What the stages read: a vocabulary, snippets, a profession's commands, command names.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<VocabularyStore> vocabulary;
    std::unique_ptr<SnippetStore> snippets;
    VoiceCommands::Settings settings;
    QSet<QString> commands{QStringLiteral("git"), QStringLiteral("ls"), QStringLiteral("grep")};

    Fixture()
    {
        vocabulary = std::make_unique<VocabularyStore>(dir.filePath(QStringLiteral("vocabulary2.json")), Config::shared());
        vocabulary->add(QStringLiteral("Kubernetes"), {QStringLiteral("cooper netties")}, QStringLiteral("manual"));
        vocabulary->add(QStringLiteral("GitHub"), {QStringLiteral("git hub")}, QStringLiteral("manual"));
        vocabulary->add(QStringLiteral("Gate 7"), {QStringLiteral("gate seven")}, QStringLiteral("manual"));
        snippets = std::make_unique<SnippetStore>(dir.filePath(QStringLiteral("snippets.json")));
        snippets->add(QStringLiteral("my address"), QStringLiteral("221B Baker Street"));
        vocabulary->waitForWrites();
        snippets->waitForWrites();
        settings.professionCommands = {{QStringLiteral("fade out"), QStringLiteral("\n\nFADE OUT.")},
                                       {QStringLiteral("chapter"), QStringLiteral("\n\n# Chapter ")}};
        settings.autoCapitalize = true;
        settings.knownCommands = &commands;
    }
};

Fixture *fixture = nullptr;

using Stage = std::function<void(const QString &)>;

void run(benchmark::State &state, const Stage &stage, const QString &text)
{
    for (auto _ : state)
        stage(text);
    state.counters["chars_per_s"] = benchmark::Counter(double(text.size()) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

void registerAll()
{
    const std::pair<const char *, Stage> stages[] = {
        {"capitals", [](const QString &t) { benchmark::DoNotOptimize(SentenceCapitals::capitalize(t, true)); }},
        {"numbered_lists", [](const QString &t) { benchmark::DoNotOptimize(NumberedLists::format(t)); }},
        {"spoken_commands",
         [](const QString &t) {
             benchmark::DoNotOptimize(VoiceCommands::process(t, QStringLiteral("org.gnome.Terminal"), fixture->settings));
         }},
        {"vocabulary", [](const QString &t) { benchmark::DoNotOptimize(fixture->vocabulary->apply(t)); }},
        {"snippets", [](const QString &t) { benchmark::DoNotOptimize(fixture->snippets->expand(t)); }},
        {"correction",
         [](const QString &t) {
             benchmark::DoNotOptimize(SpokenCorrection::correctionIn(QStringLiteral("I meant ") + t));
             const SpokenCorrection::Edit edit = SpokenCorrection::applyCorrection(t, QStringLiteral("Katie"));
             benchmark::DoNotOptimize(SpokenCorrection::changedEnd(t, edit.newText));
         }},
        {"chunk_join", [](const QString &t) { benchmark::DoNotOptimize(joinChunkTranscripts(t, t)); }},
        {"rewrite_cleanup",
         [](const QString &t) {
             const std::optional<QString> cleaned = RewriteCleanup::cleanOutput(t, QString());
             benchmark::DoNotOptimize(cleaned && RewriteCleanup::isRefusal(*cleaned, QString()));
         }},
        {"casing",
         [](const QString &t) {
             benchmark::DoNotOptimize(adaptCasing(t, t));
             benchmark::DoNotOptimize(needsLeadingSpace(t, t));
         }},
        {"command_line", [](const QString &t) { benchmark::DoNotOptimize(formatCommandLine(t, fixture->commands)); }},
        {"links", [](const QString &t) { benchmark::DoNotOptimize(LinkedTextView::parts(t)); }},
        {"control_characters", [](const QString &t) { benchmark::DoNotOptimize(withoutControlCharacters(t)); }},
    };
    for (const auto &[name, stage] : stages) {
        for (const Shape &shape : kShapes) {
            for (const int kb : {64, 256, 1024}) {
                const Shape *of = &shape;
                benchmark::RegisterBenchmark((std::string(name) + '/' + shape.name + '/' + std::to_string(kb)).c_str(),
                                             [stage, of, kb](benchmark::State &state) {
                                                 run(state, stage, shaped(*of, qsizetype(kb) * 1024));
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.2);
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The shared settings live under $HOME: never the user's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral(".murmo"));
    QCoreApplication app(argc, argv);
    Fixture stores;
    fixture = &stores;
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
