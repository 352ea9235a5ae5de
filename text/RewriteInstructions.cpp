/*
 * Builds the text sent to a language model by joining resource texts, settings and the context of
 * the application being typed into. systemPrompt() does the most: it picks an opening, puts in the
 * application's name and the language rule, then appends the continuation, profession and term
 * sections that apply, while userMessage() wraps the dictation that goes with it. The translation,
 * transliteration, command and recall prompts are shorter joins of the same kind. Most resource
 * fragments are joined without a separator, so the spacing at those joins has to come from the
 * fragments themselves. Between calls only constant tables and the loaded texts are kept.
 */
#include "RewriteInstructions.h"

#include "AppLog.h"
#include "Config.h"
#include "DeveloperText.h"
#include "JsonResource.h"
#include "LearnedTerms.h"
#include "ProfessionData.h"
#include "RewriteCleanup.h"
#include "SpacingAndCasing.h"

#include <QHash>

#include <nlohmann/json.hpp>

#include <array>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

const char *const kResourcePath = ":/text/rewrite-texts.json";

// An unreadable document or a value that is no string simply leaves its name out of the table;
// text() reports the gap when that name is asked for.
QHash<QString, QString> loadTexts()
{
    QHash<QString, QString> texts;
    const std::optional<nlohmann::json> document = loadJsonResource(QString::fromLatin1(kResourcePath));
    if (!document)
        return texts;
    for (const auto &[name, value] : document->items())
        if (value.is_string())
            texts.insert(QString::fromStdString(name), QString::fromStdString(value.get<std::string>()));
    return texts;
}

// A row of a tone table: the keywords of the other platform's identifiers (matched anywhere
// in the lower-cased identifier) and the Linux applications of the same kind. Linux names are
// often short common words ("element", "console"), so they must equal the whole identifier or
// its last reverse-DNS part ("org.gnome.Console", "org.mozilla.Thunderbird.desktop").
struct ToneRow {
    // An initializer_list does not own its elements. The rows written inside tone() and
    // commandTone() are valid for the toneFrom() call they are passed to and must not be stored.
    std::initializer_list<const char *> keywords;
    std::initializer_list<const char *> linuxApps;
    // When true, toneFrom() ignores both lists and asks isDeveloperApp() instead, so such a row
    // leaves them empty.
    bool developer = false;   // the keywords are those of isDeveloperApp()
    const char *tone;
};

bool containsKeyword(const QString &lowerId, std::initializer_list<const char *> keywords)
{
    // A keyword may sit anywhere, so "mail" also matches "webmail". Keywords must be written in
    // lower case, since only the identifier is lowered.
    for (const char *keyword : keywords)
        if (lowerId.contains(QLatin1String(keyword)))
            return true;
    return false;
}

bool isLinuxApp(const QString &lowerId, std::initializer_list<const char *> apps)
{
    QStringView id(lowerId);
    // The suffix of 8 characters has to go first, or the last part of "org.gnome.console.desktop"
    // would be "desktop" instead of "console".
    if (id.endsWith(u".desktop"))
        id.chop(8);
    // Without a dot lastIndexOf() gives -1, so mid(0) takes the whole identifier.
    const QStringView lastPart = id.mid(id.lastIndexOf(u'.') + 1);
    for (const char *app : apps)
        if (id == QLatin1String(app) || lastPart == QLatin1String(app))
            return true;
    return false;
}

// The chat and mail lists are shared by tone() and commandTone(), so that both put an application
// in the same group.
const std::initializer_list<const char *> kChatKeywords = {"slack", "discord", "whatsapp", "telegram", "messages"};
const std::initializer_list<const char *> kChatApps = {
    "signal", "signal-desktop", "element", "element-desktop", "fractal", "neochat", "hexchat",
    "polari", "teams-for-linux", "zulip", "mattermost", "mattermost-desktop", "ferdium", "chatty"};
const std::initializer_list<const char *> kMailKeywords = {"mail", "outlook", "gmail"};
const std::initializer_list<const char *> kMailApps = {"thunderbird", "betterbird", "evolution", "geary"};

// Returns the tone of the first row that matches, so the order of the rows decides when an
// identifier fits several. An empty identifier skips the rows and takes the fallback.
QString toneFrom(const QString &appBundleId, std::initializer_list<ToneRow> rows, const char *fallback)
{
    const QString lowerId = appBundleId.toLower();
    if (!lowerId.isEmpty()) {
        for (const ToneRow &row : rows) {
            // The conditional operator binds more loosely than ||, so both list tests belong to
            // the second branch. isDeveloperApp() receives the identifier in its original case.
            const bool match = row.developer ? isDeveloperApp(appBundleId)
                                             : containsKeyword(lowerId, row.keywords) || isLinuxApp(lowerId, row.linuxApps);
            // The tones hold dashes outside ASCII, so they have to be decoded as UTF-8.
            if (match)
                return QString::fromUtf8(row.tone);
        }
    }
    return QString::fromUtf8(fallback);
}

const QHash<QString, QString> &languageNames()
{
    static const QHash<QString, QString> names = {
        {u"en"_s, u"English"_s},   {u"hi"_s, u"Hindi"_s},      {u"es"_s, u"Spanish"_s},
        {u"fr"_s, u"French"_s},    {u"de"_s, u"German"_s},     {u"pt"_s, u"Portuguese"_s},
        {u"it"_s, u"Italian"_s},   {u"nl"_s, u"Dutch"_s},      {u"ja"_s, u"Japanese"_s},
        {u"ko"_s, u"Korean"_s},    {u"zh"_s, u"Chinese"_s},    {u"ru"_s, u"Russian"_s},
        {u"ar"_s, u"Arabic"_s},    {u"pl"_s, u"Polish"_s},     {u"sv"_s, u"Swedish"_s},
        {u"da"_s, u"Danish"_s},    {u"no"_s, u"Norwegian"_s},  {u"fi"_s, u"Finnish"_s},
        {u"tr"_s, u"Turkish"_s},   {u"cs"_s, u"Czech"_s},      {u"ro"_s, u"Romanian"_s},
        {u"hu"_s, u"Hungarian"_s}, {u"el"_s, u"Greek"_s},      {u"he"_s, u"Hebrew"_s},
        {u"th"_s, u"Thai"_s},      {u"vi"_s, u"Vietnamese"_s}, {u"id"_s, u"Indonesian"_s},
        {u"ms"_s, u"Malay"_s},     {u"uk"_s, u"Ukrainian"_s},  {u"ca"_s, u"Catalan"_s},
        {u"hr"_s, u"Croatian"_s},  {u"sk"_s, u"Slovak"_s},     {u"bg"_s, u"Bulgarian"_s},
        {u"ta"_s, u"Tamil"_s},     {u"te"_s, u"Telugu"_s},     {u"bn"_s, u"Bengali"_s}};
    return names;
}

// Matched as substrings of the lower-cased command, so each phrase must be in lower case. Keep the
// count equal to the number of phrases: too small does not compile, and too large leaves empty
// entries, which every string contains, so isRecallRequest() would accept every command.
constexpr std::array<QLatin1String, 19> kRecallPhrases = {
    QLatin1String("what was"),        QLatin1String("what did i"),      QLatin1String("that thing about"),
    QLatin1String("that email"),      QLatin1String("that message"),    QLatin1String("that commit"),
    QLatin1String("what i said"),     QLatin1String("what i wrote"),    QLatin1String("the one about"),
    QLatin1String("the thing i"),     QLatin1String("remember when"),   QLatin1String("from yesterday"),
    QLatin1String("from last week"),  QLatin1String("from today"),      QLatin1String("i said earlier"),
    QLatin1String("i wrote earlier"), QLatin1String("what i dictated"), QLatin1String("that note about"),
    QLatin1String("paste what i")};

const QString kQuoteLine = u"\n\"\"\"\n"_s;

// A header, its text between lines of three double quotes, and an empty line.
QString block(const QString &header, const QString &body)
{
    // The closing quotes are followed by an empty line, so blocks can be appended one after
    // another and the next header starts on a line of its own.
    return header + kQuoteLine + body + u"\n\"\"\"\n\n"_s;
}

// The label function is a parameter so that specialties and dictation types share one joining
// loop.
QString labels(const QStringList &ids, QString (*label)(const QString &))
{
    QStringList out;
    for (const QString &id : ids)
        out.append(label(id));
    return out.join(u", "_s);
}

} // namespace

namespace RewriteInstructions {

QString text(const char *name)
{
    // Loaded on the first call and kept. If loading fails the table stays empty, and each later
    // request logs its name and contributes nothing to the prompt.
    static const QHash<QString, QString> texts = loadTexts();
    const auto it = texts.constFind(QLatin1String(name));
    if (it == texts.cend()) {
        appLog(u"[Murmo] ERROR: %1: no text \"%2\""_s.arg(QLatin1String(kResourcePath), QLatin1String(name)));
        return {};
    }
    return *it;
}

QString appLabel(const ContextReader::Context &context)
{
    return context.appName.isEmpty() ? u"an app"_s : context.appName;
}

QString tone(const QString &appBundleId)
{
    // Chat is tested before mail, mail before developer tools, and documents last, so an
    // identifier holding both "mail" and "docs" gets the mail tone.
    return toneFrom(appBundleId,
                    {{kChatKeywords, kChatApps, false,
                      "casual and conversational — like a quick chat message. Lowercase is fine. Keep it short"},
                     {kMailKeywords, kMailApps, false,
                      "professional and well-structured — proper grammar and punctuation"},
                     {{}, {}, true,
                      "plain and exact — a developer tool, where some dictations are commands and some are prose (see the rules below)"},
                     {{"notion", "docs", "pages", "word"},
                      {"libreoffice-writer", "writer", "obsidian", "joplin", "logseq", "zim", "desktopeditors"},
                      false,
                      "clean prose — well-structured sentences with proper paragraph flow"}},
                    "natural and clear");
}

QString commandTone(const QString &appBundleId)
{
    // Developer tools are recognised by lists here, not by isDeveloperApp(). "code" stands among
    // the whole names because as a keyword it would also match "barcode". There is no documents
    // row, so a word processor normally ends at "natural and clear".
    return toneFrom(appBundleId,
                    {{kChatKeywords, kChatApps, false, "casual and conversational — like a quick chat message"},
                     {kMailKeywords, kMailApps, false, "professional and well-structured"},
                     // The system's own code editor and terminal: VS Code builds and the
                     // desktops' terminal emulators.
                     {{"vscode", "xcode", "terminal", "iterm", "cursor"},
                      {"code", "code-oss", "codium", "vscodium", "konsole", "kgx", "console", "ptyxis",
                       "xterm", "uxterm", "tilix", "terminator"},
                      false,
                      "technical and precise, preserving code formatting"}},
                    "natural and clear");
}

QString languageName(const QString &code)
{
    // The lookup is exact: "en" gives "English", but "en-GB" or "EN" is not in the table and goes
    // into the prompt as it stands.
    return languageNames().value(code, code);
}

QString languageRule(const QString &language)
{
    // Only the exact word "auto" selects the resource text. Any other value is taken as a language
    // code, so "de" gives "Output ONLY in German".
    if (language == u"auto")
        return text("automaticLanguage");
    const QString name = languageName(language);
    return u"CRITICAL: The user's language is "_s + name + u". Output ONLY in "_s + name
           + u". NEVER translate to English or any other language. Even if the existing text in the field is in a different language, your output MUST be in "_s
           + name + u"."_s;
}

QString professionContext()
{
    const Config &config = Config::shared();
    const QString profession = config.profession();
    // The empty result also tells systemPrompt() to leave out the closing text that would follow
    // these sentences.
    if (profession.isEmpty() || profession == u"other")
        return {};
    QStringList sentences;
    const QString role = config.professionRole();
    // The space belongs to the role, so without one the sentence has no double space: "The user is
    // a " is followed directly by the profession's name.
    sentences.append(u"The user is a "_s + (role.isEmpty() ? QString() : ProfessionData::roleLabel(role) + u' ')
                     + ProfessionData::displayName(profession) + u'.');
    const QStringList areas = config.lawyerPracticeAreas();
    // Practice areas come from a setting of their own and count only for "lawyer"; areas still
    // stored under another profession are ignored. A lawyer with specialties as well gets both
    // sentences.
    if (profession == u"lawyer" && !areas.isEmpty())
        sentences.append(u"They practice: "_s + labels(areas, &ProfessionData::specialtyLabel) + u'.');
    const QStringList specialties = config.professionSpecialties();
    if (!specialties.isEmpty()) {
        // Only the lead-in depends on the profession; the labels after it are built the same way
        // for all.
        const QString lead = profession == u"developer" ? u"They primarily work with: "_s
                             : profession == u"pm"      ? u"They use: "_s
                                                        : u"They specialize in: "_s;
        sentences.append(lead + labels(specialties, &ProfessionData::specialtyLabel) + u'.');
    }
    const QStringList types = config.dictationTypes();
    if (!types.isEmpty())
        sentences.append(u"They mainly dictate: "_s + labels(types, &ProfessionData::dictationTypeLabel) + u'.');
    return sentences.join(u' ');
}

QStringList uniqueTerms(const QStringList &terms, QSet<QString> &seen)
{
    QStringList kept;
    for (const QString &term : terms) {
        // The lower-cased form is only the key; the term is kept as spelled. With an empty `seen`,
        // "API", "api", "Qt" gives "API", "Qt". As `seen` belongs to the caller, one set can
        // remove duplicates across several lists.
        const QString lower = term.toLower();
        if (seen.contains(lower))
            continue;
        seen.insert(lower);
        kept.append(term);
    }
    return kept;
}

QString systemPrompt(const ContextReader::Context &context, const QString &language)
{
    const Config &config = Config::shared();
    // Any style other than "minimal" counts as the full one, including a value not known here.
    const bool fullStyle = config.smartRewriteStyle() != u"minimal";
    const bool developer = isDeveloperApp(context.appBundleId);

    QString prompt;
    // The correction prompt needs both the minimal style and an application that is no developer
    // tool. A developer tool gets the formatter prompt in either style, because only that branch
    // carries the developer rule.
    if (!fullStyle && !developer) {
        prompt = text("correctionOpening") + appLabel(context) + text("correctionBody") + languageRule(language)
                 + text("correctionRules");
    } else {
        // The developer rule comes first, so in a developer tool the capitalisation setting has no
        // say in this choice.
        const QString rule = developer                ? text("developerRule")
                             : config.autoCapitalize() ? text("capitalisingRule")
                                                       : text("lowerCaseStartRule");
        prompt = text("formatterOpening") + appLabel(context) + u". The tone should be "_s + tone(context.appBundleId)
                 + text("formatterBody") + languageRule(language) + u" - "_s + rule + text("formatterRules");
    }

    // The same test makes userMessage() add the text before the cursor in the mode "transcribe",
    // so the rule and the text it is about go together. Change both or neither.
    if (isMidSentence(context.textBeforeCursor))
        prompt += text("continuationRule");

    if (config.dictationMode() == u"work") {
        // An unknown or unset profession gets the default profile's paragraph here, although
        // professionContext() may return nothing for it; the two parts are therefore tested
        // separately.
        const QString paragraph = ProfessionData::forProfession(config.profession()).smartRewritePrompt;
        if (!paragraph.isEmpty())
            prompt += u'\n' + paragraph;
        const QString profession = professionContext();
        if (!profession.isEmpty())
            prompt += u'\n' + profession + text("professionClosing");
    }

    // One set spans the three lists, and their order is their rank: with "eGFR" in the custom
    // vocabulary, a learned "EGFR" is dropped and the user's spelling stays.
    QSet<QString> seen;
    QStringList terms = uniqueTerms(config.customVocabulary(), seen);
    terms += uniqueTerms(config.professionVocabulary(), seen);
    // Duplicates are removed after topTerms() has answered, and no further terms are fetched in
    // their place.
    terms += uniqueTerms(LearnedTerms::shared().topTerms(60), seen);
    if (!terms.isEmpty())
        prompt += text("termsOpening") + terms.join(u", "_s) + u'.' + text("termsClosing");

    // Screen terms are not checked against `seen`, so a term may stand in both lists, each with
    // its own introduction.
    if (!context.screenTerms.isEmpty())
        prompt += text("screenOpening") + context.screenTerms.join(u", "_s) + text("screenClosing");
    return prompt;
}

QString translatePrompt(const ContextReader::Context &context)
{
    // Unlike systemPrompt(), this adds no tone, language rule, profession or vocabulary; the
    // application's name is the only part that varies.
    return text("translationOpening") + appLabel(context) + text("translationBody");
}

QString transliteratePrompt(const ContextReader::Context &context)
{
    return text("transliterationOpening") + appLabel(context) + text("transliterationBody");
}

QString lowConfidenceNote(const QStringList &ranges)
{
    if (ranges.isEmpty())
        return {};
    // The separator closes one quotation and opens the next, so foo and bar read "foo", "bar". The
    // leading line break sets the note off from the prompt it is appended to.
    return u"\nNOTE: The speech recognition was uncertain about these parts: \""_s + ranges.join(u"\", \""_s)
           + u"\". ONLY correct them if they are clearly garbled or not real words. If they ARE real English words, keep them exactly as-is."_s;
}

QString userMessage(const QString &dictation, const ContextReader::Context &context)
{
    const QString mode = Config::shared().outputMode();
    QString message;
    // The surroundings are sent only in this mode. In any other, the message is the label and the
    // dictation alone.
    if (mode == u"transcribe") {
        if (!context.existingText.isEmpty())
            message += block(u"Text already in the field (use for tone/style context ONLY — do NOT match its language, do NOT translate the dictation to this language):"_s,
                             context.existingText);
        // Limited to the last 300 user-perceived characters, the ones nearest the cursor. Counting
        // those instead of UTF-16 units keeps a combined character from being cut in half.
        if (isMidSentence(context.textBeforeCursor))
            message += block(u"Text immediately before the cursor. Your output is appended directly after this and must continue it grammatically. Do NOT repeat any of it:"_s,
                             RewriteCleanup::lastCharacters(context.textBeforeCursor, 300));
        if (!context.selectedText.isEmpty())
            message += block(u"User has SELECTED this text and is REPLACING it with their new dictation. The new text should serve the same purpose/context as the selected text:"_s,
                             context.selectedText);
    }
    // An unknown mode gets the formatting label, in line with the system prompt such a mode uses,
    // but none of the blocks above.
    const QString label = mode == u"translate"       ? u"Text to translate to English"_s
                          : mode == u"transliterate" ? u"Text to transliterate"_s
                                                     : u"Raw dictation to format"_s;
    return message + label + u':' + kQuoteLine + dictation + u"\n\"\"\""_s;
}

bool isRecallRequest(const QString &command)
{
    const QString lower = command.toLower();
    for (const QLatin1String phrase : kRecallPhrases)
        if (lower.contains(phrase))
            return true;
    return false;
}

QString memoryPrompt()
{
    return text("memoryPrompt");
}

QString memoryUserMessage(const QString &command, const QString &history)
{
    // The history goes in as it is passed, without quote lines; an empty one leaves the question
    // followed by an empty line.
    return u"User asked: "_s + command + u"\n\n"_s + history;
}

QString commandSystemPrompt(const ContextReader::Context &context)
{
    // The name and the tone fill two gaps between three resource texts, so "commandBridge" has to
    // lead from the one to the other.
    return text("commandOpening") + appLabel(context) + text("commandBridge") + commandTone(context.appBundleId)
           + text("commandRules");
}

QString commandUserMessage(const QString &command, const ContextReader::Context &context)
{
    QString message;
    if (!context.existingText.isEmpty())
        message += block(u"Text in the field:"_s, context.existingText);
    // A non-empty selection suppresses the clipboard even when both are filled, so the model gets
    // one candidate text besides the field.
    if (!context.selectedText.isEmpty())
        message += block(u"Selected text:"_s, context.selectedText);
    else if (!context.clipboardText.isEmpty())
        message += block(u"Clipboard (may be relevant context):"_s, context.clipboardText);
    // The command comes last, after the empty line that ends the block before it. Without any
    // context the message is this line alone.
    return message + u"Voice command: "_s + command;
}

} // namespace RewriteInstructions
