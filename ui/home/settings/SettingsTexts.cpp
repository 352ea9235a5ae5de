/*
 * Turns stored setting values and device facts into the text the settings cards show: picker
 * entries, toasts, subtitles and links. The pickers share pickerOver(), which looks for the stored
 * value in a table. When the value is missing, the hotkey and language pickers append it as an
 * extra entry, while the style, engine and model pickers replace it with a default before the
 * lookup. Toasts take their labels from the same tables or from parallel ones, so a value added to
 * a picker may need a toast entry too. The static tables are built on first use and stay constant.
 */
#include "SettingsTexts.h"

#include "MicrophoneError.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace SettingsTexts {

namespace {

// The stored names keep their historical spelling ("cmd_l" is the left Super key, "option_r"
// the right Alt key); the labels are the design kit's names of a PC keyboard's keys.
const QList<HotkeyOption> &selectableHotkeys()
{
    static const QList<HotkeyOption> options = {
        {u"ctrl_l"_s, u"Left Control"_s},
        {u"shift_l"_s, u"Left Shift"_s},
        {u"cmd_l"_s, u"Left Super"_s},
        {u"option_r"_s, u"Right Alt"_s},
    };
    return options;
}

// Kept out of selectableHotkeys() so that it is offered only while it is the stored key.
const HotkeyOption fnOption{u"fn"_s, u"Fn (works as Left Control)"_s};

// A picker over `table` showing the entry of `shown` (none when the table lacks it).
Picker pickerOver(const QList<std::pair<QString, QString>> &table, const QString &shown)
{
    Picker picker;
    for (const auto &[value, label] : table) {
        if (value == shown)
            picker.index = int(picker.values.size());
        picker.values.append(value);
        picker.labels.append(label);
    }
    return picker;
}

// Falls back to the value itself, so a toast built from this still names a setting the table
// lacks.
QString labelIn(const QList<std::pair<QString, QString>> &table, const QString &value)
{
    for (const auto &[key, label] : table)
        if (key == value)
            return label;
    return value;
}

} // namespace

QList<HotkeyOption> hotkeyOptions(const QString &storedKey)
{
    // This is a copy: appending to it leaves the static list with its four entries.
    QList<HotkeyOption> options = selectableHotkeys();
    if (storedKey == fnOption.key)
        options.append(fnOption);
    return options;
}

Picker hotkeyPicker(const QString &stored)
{
    QList<std::pair<QString, QString>> table;
    for (const HotkeyOption &option : hotkeyOptions(stored))
        table.append({option.key, option.label});
    Picker picker = pickerOver(table, stored);
    // Reached only for a name that is neither selectable nor "fn". With "f13" stored, the four
    // keys fill 0 to 3, so the extra entry gets index 4 and reads "f13 (not a key)"; its value
    // stays "f13", so the setting is not altered by being shown.
    if (picker.index < 0) {
        picker.index = int(picker.values.size());
        picker.values.append(stored);
        picker.labels.append(stored + u" (not a key)"_s);
    }
    return picker;
}

QString hotkeyLabel(const QString &key)
{
    // Passing the "fn" key makes hotkeyOptions() include that entry, so one loop covers all five
    // known names whatever key is stored.
    for (const HotkeyOption &option : hotkeyOptions(fnOption.key))
        if (option.key == key)
            return option.label;
    return key;
}

QString hotkeyToast(const QString &key)
{
    return u"Hotkey: "_s + hotkeyLabel(key);
}

QString switchToast(const QString &shortName, bool on)
{
    return shortName + (on ? u" on"_s : u" off"_s);
}

const QList<LanguageName> &languageNames()
{
    static const QList<LanguageName> names = {
        {u"auto"_s, u"Auto-detect"_s}, {u"en"_s, u"English"_s},    {u"it"_s, u"Italian"_s},
        {u"es"_s, u"Spanish"_s},       {u"fr"_s, u"French"_s},     {u"de"_s, u"German"_s},
        {u"pt"_s, u"Portuguese"_s},    {u"nl"_s, u"Dutch"_s},      {u"ja"_s, u"Japanese"_s},
        {u"ko"_s, u"Korean"_s},        {u"zh"_s, u"Chinese"_s},    {u"ru"_s, u"Russian"_s},
        {u"ar"_s, u"Arabic"_s},        {u"hi"_s, u"Hindi"_s},      {u"tr"_s, u"Turkish"_s},
        {u"pl"_s, u"Polish"_s},        {u"sv"_s, u"Swedish"_s},    {u"uk"_s, u"Ukrainian"_s},
        {u"ro"_s, u"Romanian"_s},      {u"ca"_s, u"Catalan"_s},
    };
    return names;
}

Picker languagePicker(const QString &stored)
{
    QList<std::pair<QString, QString>> table;
    for (const LanguageName &entry : languageNames())
        table.append({entry.code, entry.name});
    Picker picker = pickerOver(table, stored);
    // The index is the size before the append, hence the new last entry: a stored "fi" lands at
    // 20, after the 20 table languages, with the code as its own label.
    if (picker.index < 0) {
        picker.index = int(picker.values.size());
        picker.values.append(stored);
        picker.labels.append(stored);
    }
    return picker;
}

QString languageName(const QString &code)
{
    for (const LanguageName &entry : languageNames())
        if (entry.code == code)
            return entry.name;
    return code;
}

QString languageToast(const QString &code)
{
    return u"Language: "_s + languageName(code);
}

// offeredOutputModes() picks these entries by position (0, 1, 2), so reordering them changes which
// mode a language is offered.
const QList<OutputModeText> &outputModes()
{
    static const QList<OutputModeText> modes = {
        {u"transcribe"_s, u"Same language"_s, u"\"Hola, cómo estás\" \u2192 Hola, cómo estás"_s, {}},
        {u"translate"_s, u"Translate to English"_s, u"\"Hola, cómo estás\" \u2192 Hello, how are you"_s, {}},
        {u"transliterate"_s, u"Roman script"_s, u"\"(non-Latin speech)\" \u2192 phonetic Roman text"_s,
         u"Best for Hindi and other non-Latin scripts"_s},
    };
    return modes;
}

QList<OutputModeText> offeredOutputModes(const QString &language, bool offlineMode)
{
    QList<OutputModeText> offered;
    if (offlineMode)
        return offered;
    // This decides only whether "Roman script" is withheld, by exact code. "en" gets one mode,
    // "fr" two, "hi" three; "auto" also gets three, since it matches neither test.
    static const QStringList latinScript = {u"en"_s, u"es"_s, u"fr"_s, u"de"_s, u"pt"_s};
    offered.append(outputModes().at(0));
    if (language != u"en")
        offered.append(outputModes().at(1));
    if (!latinScript.contains(language))
        offered.append(outputModes().at(2));
    return offered;
}

// A single offered mode leaves nothing to choose, so the block is hidden for "en" and, with an
// empty list, in offline mode.
bool outputModeBlockVisible(const QString &language, bool offlineMode)
{
    return offeredOutputModes(language, offlineMode).size() > 1;
}

QString outputModeInEffect(const QString &stored)
{
    return stored == u"translate" || stored == u"transliterate" ? stored : u"transcribe"_s;
}

QString outputModeToast(const QString &value)
{
    for (const OutputModeText &mode : outputModes())
        if (mode.value == value)
            return u"Output: "_s + mode.title;
    return u"Output: "_s + value;
}

// The stored value is reduced to a table entry before the lookup, so the index is never -1:
// "minimal" gives 1, anything else, an empty string included, gives 0.
Picker rewriteStylePicker(const QString &stored)
{
    return pickerOver({{u"full"_s, u"Full"_s}, {u"minimal"_s, u"Minimal"_s}},
                      stored == u"minimal" ? stored : u"full"_s);
}

Picker enginePicker(const QString &stored)
{
    return pickerOver({{u"stt80"_s, u"Algo 8.0"_s}, {u"stt81"_s, u"Algo 8.1"_s}}, stored == u"stt81" ? stored : u"stt80"_s);
}

Picker rewriteModelPicker(const QString &stored)
{
    return pickerOver({{u"auto"_s, u"Auto"_s}, {u"gemini"_s, u"Gemini Flash"_s}, {u"groq"_s, u"Llama 3.3"_s}},
                      stored == u"gemini" || stored == u"groq" ? stored : u"auto"_s);
}

// The labels here are longer than those in rewriteStylePicker(), so the two tables are separate
// and need the same values.
QString rewriteStyleToast(const QString &value)
{
    return u"Rewrite style: "_s
        + labelIn({{u"full"_s, u"Full polish"_s}, {u"minimal"_s, u"Minimal (errors only)"_s}}, value);
}

QString rewriteModelToast(const QString &value)
{
    return u"Rewrite model: "_s
        + labelIn({{u"auto"_s, u"Auto"_s}, {u"gemini"_s, u"Gemini Flash"_s}, {u"groq"_s, u"Llama 3.3"_s}}, value);
}

// Applies the same fallback as enginePicker(), so toast and picker agree on an unknown value
// instead of the toast echoing it.
QString engineToast(const QString &value)
{
    return value == u"stt81" ? u"Algo: Algo 8.1"_s : u"Algo: Algo 8.0"_s;
}

// The order of the tests sets the precedence: an unsupported machine is reported as such even if
// offline mode is stored as on, and a running set-up hides the stored switch until it ends.
OfflineState offlineState(bool supported, bool settingUp, bool offlineMode)
{
    if (!supported)
        return OfflineState::Unsupported;
    if (settingUp)
        return OfflineState::SettingUp;
    return offlineMode ? OfflineState::On : OfflineState::Off;
}

QString offlineSubtitle(OfflineState state)
{
    // There is no default label, so a compiler can warn when a new state is not handled here.
    switch (state) {
    case OfflineState::Unsupported:
        return u"Needs a processor with AVX2"_s;
    case OfflineState::On:
        return u"Using on-device transcription"_s;
    case OfflineState::SettingUp:
    case OfflineState::Off:
        break;
    }
    return u"Requires internet for first-time setup only"_s;
}

QString offlineFailedToastFor(const QString &cause)
{
    QString reason = cause.trimmed();
    if (reason.isEmpty())
        return offlineFailedToast;
    // The download's errors name the address, which tells the user nothing: only what went wrong.
    const qsizetype failed = reason.indexOf(u" failed: "_s);
    // Without the check for a match, an index of -1 would make mid() start at 8 and cut into the
    // prefix. The 9 is the length of " failed: ", so "model download from <url> failed: HTTP 404"
    // keeps just "HTTP 404".
    if (reason.startsWith(u"model download"_s) && failed >= 0)
        reason = u"the model could not be downloaded ("_s + reason.mid(failed + 9).trimmed() + u")"_s;
    // Trailing full stops go because the sentence adds its own: "Disk full." becomes "Setup
    // failed: Disk full. Please try again."
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return u"Setup failed: "_s + reason + u". Please try again."_s;
}

QString microphoneName(const InputDeviceFacts &device)
{
    // "No microphone" only on the sound server's own word.
    if (device.serverSilent)
        return soundServerSilentTitle();
    return device.name.isEmpty() ? noMicrophoneTitle() : device.name;
}

QString microphoneNote(bool external)
{
    return external ? u"External input detected \u2014 Orvella will show \u201cWarming up\u2026\u201d briefly before recording."_s
                    : u"Using your computer's built-in microphone."_s;
}

QString voiceProfileLine(const QString &gender, double pitchMedian)
{
    // split() keeps empty parts, so repeated spaces survive the join; the loop passes over those
    // parts.
    QStringList words = gender.split(u' ');
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    // The recording never stores a pitch beyond an integer's range; such a value (or a NaN)
    // is shown as it is rather than wrapped around.
    const double truncated = std::trunc(pitchMedian);
    // The bound sits just under the largest qint64, about 9.22e18, because converting a double
    // outside that range is undefined. A pitch of 182.7 prints as 182, with the fraction dropped
    // and not rounded.
    const QString pitch = std::isfinite(truncated) && std::abs(truncated) < 9.0e18
        ? QString::number(qint64(truncated))
        : QString::number(pitchMedian);
    return u"Profile: "_s + words.join(u' ') + u" \u00b7 "_s + pitch + u"Hz"_s;
}

QUrl supportMailUrl()
{
    return QUrl(u"mailto:"_s + supportAddress);
}

QUrl websiteUrl()
{
    return QUrl(u"https://"_s + websiteHost);
}

// The "?" keeps the line from ending in a bare "v" when no version is set.
QString versionLine(const QString &applicationVersion)
{
    return u"Orvella v"_s + (applicationVersion.isEmpty() ? u"?"_s : applicationVersion);
}

} // namespace SettingsTexts
