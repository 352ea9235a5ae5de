// Every text stage over the checked-in corpus of dictations (cases.jsonl, made once by
// make_corpus.py), each output compared with the one kept beside it in out/<stage>.jsonl. A
// stage's file holds a line for each case whose output is not the input unchanged; a case
// missing from it came through unchanged. Every case whose output changed is printed with its
// input, the kept output and the new one, and the test fails.
//
// A change meant to change outputs rewrites the kept files:
//     ORVELLA_UPDATE_TEXT_CORPUS=1 build/tests/text/TextCorpusTest
// and the commit's diff then shows each changed case, stage by stage, for review.
#include "ChunkTranscriptJoin.h"
#include "Config.h"
#include "ControlCharacters.h"
#include "DeveloperText.h"
#include "Graphemes.h"
#include "LinkedTextView.h"
#include "NameTagger.h"
#include "ProfessionData.h"
#include "RewriteCleanup.h"
#include "SnippetStore.h"
#include "SpacingAndCasing.h"
#include "SpokenCorrection.h"
#include "VocabularyStore.h"
#include "VoiceCommands.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kCorpus = QStringLiteral(ORVELLA_TEXT_CORPUS);

// A JSON string of `text`, written the same way every time: controls, separators,
// noncharacters and lone surrogates as \u escapes, everything else as it is.
QString jsonString(const QString &text)
{
    QString out = u"\""_s;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        const bool pairedHigh = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pairedHigh) {
            out += c;
            out += text[++i];
        } else if (u == u'"') {
            out += u"\\\""_s;
        } else if (u == u'\\') {
            out += u"\\\\"_s;
        } else if (u == u'\n') {
            out += u"\\n"_s;
        } else if (u == u'\t') {
            out += u"\\t"_s;
        } else if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029 || (u >= 0xfdd0 && u <= 0xfdef)
                   || u >= 0xfffe || c.isSurrogate()) {
            out += u"\\u%1"_s.arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + u'"';
}

QString jsonBool(bool value) { return value ? u"true"_s : u"false"_s; }

// A JSON object of already written members, in the order given.
QString jsonObject(const QList<QPair<QString, QString>> &members)
{
    QStringList parts;
    for (const auto &[name, value] : members)
        parts << jsonString(name) + u':' + value;
    return u'{' + parts.join(u',') + u'}';
}

struct Case {
    QString id;
    QString kind;
    QString text;
    std::optional<QString> last, before, next, answer, profession, app;
};

std::optional<QString> member(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QList<Case> readCases()
{
    QFile file(kCorpus + u"/cases.jsonl"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Case> cases;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        cases.append({object.value(u"id").toString(), object.value(u"kind").toString(), object.value(u"text").toString(),
                      member(object, "last"), member(object, "before"), member(object, "next"), member(object, "answer"),
                      member(object, "profession"), member(object, "app")});
    }
    return cases;
}

QJsonObject readFixtures()
{
    QFile file(kCorpus + u"/fixtures.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList strings(const QJsonValue &array)
{
    QStringList list;
    for (const QJsonValue &value : array.toArray())
        list << value.toString();
    return list;
}

// The stages, each given what it reads: the fixtures' vocabulary, snippets, command names and
// word lists, in stores of their own.
class Stages
{
public:
    explicit Stages(const QJsonObject &fixtures)
        : config_(dir_.filePath(u"config.json"_s)),
          vocabulary_(dir_.filePath(u"vocabulary2.json"_s), config_),
          snippets_(dir_.filePath(u"snippets.json"_s))
    {
        for (const QJsonValue &entry : fixtures.value(u"vocabulary").toArray())
            vocabulary_.add(entry[u"word"].toString(), strings(entry[u"variants"]), u"manual"_s);
        for (const QJsonValue &snippet : fixtures.value(u"snippets").toArray())
            snippets_.add(snippet[u"trigger"].toString(), snippet[u"body"].toString());
        const QStringList commands = strings(fixtures.value(u"commands"));
        commands_ = QSet<QString>(commands.begin(), commands.end());
        const QStringList words = strings(fixtures.value(u"words"));
        NameTagger::setShared(std::make_shared<const NameTagger>(
            std::make_shared<const ScreenTerms::WordList>(QSet<QString>(words.begin(), words.end())),
            strings(fixtures.value(u"givenNames")), QStringList{}));
    }
    ~Stages()
    {
        NameTagger::setShared(nullptr);
        vocabulary_.waitForWrites();
        snippets_.waitForWrites();
    }

    // A stage's output for a case, as JSON, or nothing when the case came through unchanged.
    using Stage = std::function<std::optional<QString>(const Case &)>;

    std::map<QString, Stage> all()
    {
        std::map<QString, Stage> stages;
        // A recogniser's or model's reply made text: control characters dropped.
        stages[u"controls"_s] = [](const Case &c) -> std::optional<QString> {
            const QString text = withoutControlCharacters(c.answer.value_or(c.text));
            return text == c.answer.value_or(c.text) ? std::nullopt : std::optional<QString>(jsonString(text));
        };
        // Two chunk transcripts joined.
        stages[u"join"_s] = [](const Case &c) -> std::optional<QString> {
            if (!c.next)
                return std::nullopt;
            const JoinedChunks joined = joinChunkTranscripts(c.text, *c.next);
            if (joined.previous == c.text && joined.next == *c.next)
                return std::nullopt;
            return jsonObject({{u"previous"_s, jsonString(joined.previous)}, {u"next"_s, jsonString(joined.next)}});
        };
        stages[u"snippet"_s] = [this](const Case &c) -> std::optional<QString> {
            const std::optional<QString> body = snippets_.expand(c.text);
            return body ? std::optional<QString>(jsonString(*body)) : std::nullopt;
        };
        stages[u"vocabulary"_s] = [this](const Case &c) -> std::optional<QString> {
            const QString replaced = vocabulary_.apply(c.text);
            return replaced == c.text ? std::nullopt : std::optional<QString>(jsonString(replaced));
        };
        // The spoken correction: the correction found, and over the previous insertion the
        // new text and what the field is to change.
        stages[u"correction"_s] = [](const Case &c) -> std::optional<QString> {
            const std::optional<QString> correction = SpokenCorrection::correctionIn(c.text);
            if (!correction)
                return std::nullopt;
            if (!c.last)
                return jsonString(*correction);
            const SpokenCorrection::Edit edit = SpokenCorrection::applyCorrection(*c.last, *correction);
            const SpokenCorrection::Replacement change = SpokenCorrection::changedEnd(*c.last, edit.newText);
            // How a field and a terminal take the changed end back: Shift+Left per character
            // where every toolkit steps alike (else read back), BackSpace presses in a terminal.
            const std::optional<qsizetype> backSpaces = Graphemes::terminalBackSpaces(change.taken);
            return jsonObject({{u"correction"_s, jsonString(*correction)},
                               {u"new"_s, jsonString(edit.newText)},
                               {u"stands"_s, jsonBool(edit.alreadyStands)},
                               {u"select"_s, QString::number(change.selectCount)},
                               {u"alike"_s, jsonBool(Graphemes::stepsAlikeInEveryField(change.taken))},
                               {u"backspaces"_s, backSpaces ? QString::number(*backSpaces) : u"null"_s},
                               {u"paste"_s, jsonString(change.text)}});
        };
        // Spoken commands, numbered lists, sentence capitals and clean-up, with the case's
        // profession and focused application.
        stages[u"commands"_s] = [this](const Case &c) -> std::optional<QString> {
            VoiceCommands::Settings settings;
            if (c.profession)
                settings.professionCommands = ProfessionData::forProfession(*c.profession).voiceCommands;
            settings.autoCapitalize = true;
            settings.knownCommands = &commands_;
            const VoiceCommands::Result result = VoiceCommands::process(c.text, c.app, settings);
            if (!result.actions.isEmpty()) {
                QStringList actions;
                for (const QString &action : result.actions)
                    actions << jsonString(action);
                return jsonObject({{u"text"_s, jsonString(result.text)}, {u"actions"_s, u'[' + actions.join(u',') + u']'}});
            }
            return result.text == c.text ? std::nullopt : std::optional<QString>(jsonString(result.text));
        };
        // A language model's answer made the text to type (the case's text is the dictation).
        stages[u"cleanup"_s] = [](const Case &c) -> std::optional<QString> {
            const QString answer = c.answer.value_or(c.text);
            const QString dictation = c.answer ? c.text : QString();
            const std::optional<QString> cleaned = RewriteCleanup::cleanOutput(answer, dictation);
            if (!cleaned)
                return u"null"_s;
            if (RewriteCleanup::isRefusal(*cleaned, dictation))
                return jsonObject({{u"refusal"_s, jsonString(*cleaned)}});
            return *cleaned == answer ? std::nullopt : std::optional<QString>(jsonString(*cleaned));
        };
        // The casing and spacing against the text before the cursor.
        stages[u"casing"_s] = [](const Case &c) -> std::optional<QString> {
            if (!c.before)
                return std::nullopt;
            return jsonObject({{u"text"_s, jsonString(adaptCasing(c.text, *c.before))},
                               {u"space"_s, jsonBool(needsLeadingSpace(*c.before, c.text))}});
        };
        stages[u"commandline"_s] = [this](const Case &c) -> std::optional<QString> {
            const std::optional<QString> line = formatCommandLine(c.text, commands_);
            return line ? std::optional<QString>(jsonString(*line)) : std::nullopt;
        };
        // The answer card's links: plain runs as strings, links as [shown, target].
        stages[u"links"_s] = [](const Case &c) -> std::optional<QString> {
            const QList<LinkedTextView::TextPart> parts = LinkedTextView::parts(c.answer.value_or(c.text));
            bool anyLink = false;
            QStringList written;
            for (const LinkedTextView::TextPart &part : parts) {
                if (part.kind == LinkedTextView::TextPart::Link) {
                    anyLink = true;
                    written << u'[' + jsonString(part.text) + u',' + jsonString(part.target) + u']';
                } else {
                    written << jsonString(part.text);
                }
            }
            return anyLink ? std::optional<QString>(u'[' + written.join(u',') + u']') : std::nullopt;
        };
        return stages;
    }

private:
    QTemporaryDir dir_;
    Config config_;
    VocabularyStore vocabulary_;
    SnippetStore snippets_;
    QSet<QString> commands_;
};

// id -> output as kept, from out/<stage>.jsonl (lines ["id",output]).
QMap<QString, QString> readKept(const QString &stage)
{
    QMap<QString, QString> kept;
    QFile file(kCorpus + u"/out/"_s + stage + u".jsonl"_s);
    if (!file.open(QIODevice::ReadOnly))
        return kept;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.size() < 12)
            continue;
        const QString text = QString::fromUtf8(line);
        // ["c00001",<output>]
        kept.insert(text.mid(2, 6), text.mid(10, text.size() - 11));
    }
    return kept;
}

bool writeKept(const QString &stage, const QList<Case> &cases, const QMap<QString, QString> &outputs)
{
    QDir().mkpath(kCorpus + u"/out"_s);
    QFile file(kCorpus + u"/out/"_s + stage + u".jsonl"_s);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QString all;
    for (const Case &c : cases) {
        if (const auto found = outputs.constFind(c.id); found != outputs.constEnd())
            all += u"[\""_s + c.id + u"\","_s + *found + u"]\n"_s;
    }
    return file.write(all.toUtf8()) >= 0;
}

TEST(TextCorpusTest, EveryStageKeepsItsOutputs)
{
    const QList<Case> cases = readCases();
    ASSERT_GT(cases.size(), 20000) << "cases.jsonl in " << kCorpus.toStdString();
    const bool update = qEnvironmentVariableIntValue("ORVELLA_UPDATE_TEXT_CORPUS") == 1;
    Stages stages(readFixtures());
    qsizetype changedInAll = 0;
    for (const auto &[name, stage] : stages.all()) {
        const QMap<QString, QString> kept = readKept(name);
        QMap<QString, QString> outputs;
        qsizetype changed = 0;
        for (const Case &c : cases) {
            const std::optional<QString> now = stage(c);
            if (now)
                outputs.insert(c.id, *now);
            const std::optional<QString> before =
                kept.contains(c.id) ? std::optional<QString>(kept.value(c.id)) : std::nullopt;
            if (now == before)
                continue;
            ++changed;
            std::cout << c.id.toStdString() << ' ' << name.toStdString() << " (" << c.kind.toStdString() << ")\n"
                      << "  input: " << jsonString(c.text).toStdString() << '\n'
                      << "  kept:  " << before.value_or(u"(unchanged)"_s).toStdString() << '\n'
                      << "  now:   " << now.value_or(u"(unchanged)"_s).toStdString() << '\n';
        }
        if (changed > 0)
            std::cout << name.toStdString() << ": " << changed << " case(s) changed\n";
        changedInAll += changed;
        if (update && changed > 0) {
            EXPECT_TRUE(writeKept(name, cases, outputs)) << name.toStdString();
        }
    }
    if (!update) {
        EXPECT_EQ(changedInAll, 0) << "outputs changed (printed above); a change meant to change them runs "
                                      "ORVELLA_UPDATE_TEXT_CORPUS=1 and commits the kept outputs";
    }
}

} // namespace
