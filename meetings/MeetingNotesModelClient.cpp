/*
 * Asks two language-model services in turn for a meeting text, and looks up the prompt texts. The
 * client reaches the services only through four callbacks, so ask() holds just the order of
 * attempts, and both answers pass through taken() before they count. The prompt half stands apart:
 * load() fills two tables from the embedded JSON, and the lookups read them.
 */
#include "MeetingNotesModelClient.h"

#include "AppLog.h"
#include "JsonResource.h"
#include "SmartRewrite.h"

#include <QHash>

#include <algorithm>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

MeetingNotesModelClient::Providers MeetingNotesModelClient::providersOf(const SmartRewrite &service)
{
    // The callbacks keep this bare pointer, and providers_ keeps the callbacks, so `service` must
    // outlive the client and its copies.
    const SmartRewrite *s = &service;
    return {
        .geminiKey = [s] { return s->loadGeminiKey(); },
        .groqKey = [s] { return s->loadGroqKey(); },
        .callGemini = [s](const QString &system, const QString &user,
                          const QString &key) { return s->callGemini(system, user, key, options); },
        .callGroq = [s](const QString &system, const QString &user,
                        const QString &key) { return s->callGroq(system, user, key, options); },
    };
}

MeetingNotesModelClient::MeetingNotesModelClient() : MeetingNotesModelClient(providersOf(SmartRewrite::shared())) {}

MeetingNotesModelClient::MeetingNotesModelClient(Providers providers) : providers_(std::move(providers)) {}

namespace {

// The answer as it is taken: at most maxAnswerChars, trimmed.
QString taken(const QString &text)
{
    // Cutting comes before trimming, so the result can be shorter than the limit. When the cut at
    // 32768 falls inside a surrogate pair, its first half goes too and 32767 units stay; otherwise
    // the text would end in a lone surrogate.
    qsizetype keep = std::min(text.size(), MeetingNotesModelClient::maxAnswerChars);
    if (keep < text.size() && keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return QStringView(text).first(keep).trimmed().toString();
}

} // namespace

std::optional<QString> MeetingNotesModelClient::ask(const QString &system, const QString &user) const
{
    // An empty answer is no answer (nothing could be made of it).
    if (const std::optional<QString> key = providers_.geminiKey()) {
        const ModelResult gemini = providers_.callGemini(system, user, *key);
        if (QString answer = gemini.ok() ? taken(gemini.text) : QString(); !answer.isEmpty())
            return answer;
    }
    // Reached when Gemini has no key, fails or answers only blanks; the Groq key is not looked up
    // before that.
    const std::optional<QString> key = providers_.groqKey();
    if (!key)
        return std::nullopt;
    const ModelResult groq = providers_.callGroq(system, user, *key);
    if (QString answer = groq.ok() ? taken(groq.text) : QString(); !answer.isEmpty())
        return answer;
    return std::nullopt;
}

namespace MeetingPrompts {
namespace {

const char *const kResourcePath = ":/meetings/meeting-prompts.json";

struct Texts {
    QHash<QString, QString> entries;
    QHash<QString, QString> templates;
};

Texts load()
{
    Texts texts;
    const std::optional<nlohmann::json> document = loadJsonResource(QString::fromLatin1(kResourcePath));
    if (!document)
        return texts;
    for (const auto &[name, value] : document->items()) {
        if (value.is_string()) {
            texts.entries.insert(QString::fromStdString(name), QString::fromStdString(value.get<std::string>()));
        } else if (value.is_array()) {
            QStringList lines;
            // An entry that is not a string becomes an empty line, so the lines after it keep
            // their places.
            for (const auto &line : value)
                lines << (line.is_string() ? QString::fromStdString(line.get<std::string>()) : QString());
            texts.entries.insert(QString::fromStdString(name), lines.join(u'\n'));
        } else if (name == "templateInstructions" && value.is_object()) {
            for (const auto &[raw, instruction] : value.items())
                if (instruction.is_string())
                    texts.templates.insert(QString::fromStdString(raw),
                                           QString::fromStdString(instruction.get<std::string>()));
        }
    }
    return texts;
}

const Texts &texts()
{
    // Filled at the first lookup, once even when threads race for it, and only read afterwards, so
    // no lock is needed. A failed load stays as empty tables and is not tried again.
    static const Texts loaded = load();
    return loaded;
}

} // namespace

QString text(const char *name)
{
    const auto it = texts().entries.constFind(QLatin1String(name));
    if (it == texts().entries.cend()) {
        appLog(u"[Murmo] ERROR: %1: no text \"%2\""_s.arg(QLatin1String(kResourcePath), QLatin1String(name)));
        return {};
    }
    return *it;
}

QString templateInstruction(const QString &rawTemplate)
{
    const auto it = texts().templates.constFind(rawTemplate);
    if (it != texts().templates.cend())
        return *it;
    // Without a "general" entry this gives an empty string and, unlike text(), logs nothing.
    return texts().templates.value(u"general"_s);
}

} // namespace MeetingPrompts
