#include "VoiceCommands.h"

#include "Config.h"
#include "DeveloperText.h"
#include "NumberedLists.h"
#include "ProfessionCommands.h"
#include "SentenceCapitals.h"
#include "SpacesAndTabs.h"
#include "SpokenPunctuation.h"
#include "TextPatterns.h"

#include <QHash>
#include <QRegularExpression>

#include <array>

using namespace Qt::StringLiterals;

namespace VoiceCommands {

namespace {

// Runs of the same mark made one mark. Exactly three full stops are an ellipsis (spoken
// "ellipsis" or written by the recogniser) and survive, and so does a run before a path's
// separator ("cd ../src", "..\\build").
QString collapseRepeatedMarks(const QString &text)
{
    static const QRegularExpression runs = TextPatterns::compiled(QStringLiteral("([.!?;:,])\\1++(?![/\\\\])"), {});
    QString result;
    qsizetype last = 0;
    auto it = runs.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += match.captured() == QLatin1String("...") ? match.captured() : match.captured(1);
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

QString cleanUp(QString text)
{
    static const QRegularExpression spaceRuns = TextPatterns::compiled(QStringLiteral("[^\\S\\n\\t]+"), TextPatterns::unicode);
    static const QRegularExpression spacesBeforeLineFeed = TextPatterns::compiled(QStringLiteral(" +\\n"), {});
    // Only spaces and tabs before a mark go: a line break the user dictated stays, and so does
    // the space before a path that begins with its folder's full stops ("cd ../src", "./run").
    static const QRegularExpression spaceBeforeMark =
        TextPatterns::compiled(QStringLiteral("[^\\S\\n]+([.,!?;:])(?!\\.?[/\\\\])"), TextPatterns::unicode);
    text.replace(spaceRuns, QStringLiteral(" "));
    text.replace(spacesBeforeLineFeed, QStringLiteral("\n"));
    text.replace(spaceBeforeMark, QStringLiteral("\\1"));
    return collapseRepeatedMarks(text);
}

// Stands right after a command's output that ends a sentence while the text is processed, and
// is gone before the text leaves process(): a noncharacter the transcript does not hold (one of
// U+FDD0..U+FDEF, U+FFFE, U+FFFF), so that one the transcript does hold stays. 0: none (all
// taken; the outputs go unmarked).
char16_t freeNoncharacter(QStringView text)
{
    std::array<bool, 34> taken{};
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFDD0 && u <= 0xFDEF)
            taken[u - 0xFDD0] = true;
        else if (u >= 0xFFFE)
            taken[32 + (u - 0xFFFE)] = true;
    }
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (!taken[i])
            return i < 32 ? char16_t(0xFDD0 + i) : char16_t(0xFFFE + (i - 32));
    }
    return 0;
}

} // namespace

const QHash<QString, QString> &editCommands()
{
    static const QHash<QString, QString> commands = {
        {QStringLiteral("delete that"), QStringLiteral("undo")},
        {QStringLiteral("undo that"), QStringLiteral("undo")},
        {QStringLiteral("select all"), QStringLiteral("select_all")},
        {QStringLiteral("copy that"), QStringLiteral("copy_last")},
    };
    return commands;
}

Settings currentSettings()
{
    Config &config = Config::shared();
    return Settings{ProfessionData::forProfession(config.profession()).voiceCommands, config.autoCapitalize(), nullptr};
}

Result process(const QString &text, const std::optional<QString> &bundleIdentifier)
{
    return process(text, bundleIdentifier, currentSettings());
}

Result process(const QString &text, const std::optional<QString> &bundleIdentifier, const Settings &settings)
{
    QString current = trimSpacesAndTabs(text);
    if (current.isEmpty())
        return {text, {}};

    QString key = current.toLower();
    qsizetype keyStart = 0;
    qsizetype keyEnd = key.size();
    while (keyStart < keyEnd && key[keyStart] == u'.')
        ++keyStart;
    while (keyEnd > keyStart && key[keyEnd - 1] == u'.')
        --keyEnd;
    key = key.mid(keyStart, keyEnd - keyStart);

    const auto edit = editCommands().constFind(key);
    if (edit != editCommands().constEnd())
        return {QString(), {edit.value()}};

    for (const auto &command : settings.professionCommands) {
        if (!command.spoken.isEmpty() && command.spoken.toLower() == key)
            return {command.output, {}};
    }
    const char16_t sentenceBreak = freeNoncharacter(current);
    current = ProfessionCommands::replace(current, settings.professionCommands, sentenceBreak);
    current = SpokenPunctuation::replace(current);
    current = NumberedLists::format(current, sentenceBreak);

    const bool commandLine = bundleIdentifier && isDeveloperApp(*bundleIdentifier)
        && formatCommandLine(current, settings.knownCommands ? *settings.knownCommands : installedCommands()).has_value();
    if (!commandLine)
        current = SentenceCapitals::capitalize(current, settings.autoCapitalize, sentenceBreak);
    if (sentenceBreak)
        current.remove(QChar(sentenceBreak));

    return {trimSpacesAndTabs(cleanUp(current)), {}};
}

} // namespace VoiceCommands
