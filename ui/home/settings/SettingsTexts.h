#pragma once

#include "SettingsCardPorts.h"

#include <QList>
#include <QString>
#include <QUrl>

// Every text of the settings page's General, Writing, Voice and Account cards that is not a
// plain row title, in one place: the tables behind the pickers and toasts, and the sentences that
// describe this Linux program (key names of a PC keyboard, the processor offline mode needs,
// where calendars are read from). Pure functions, safe from any thread.
namespace SettingsTexts {

// ---- Pickers --------------------------------------------------------------------------------

// A drop-down over one stored setting: its entries in order (the values stored and their
// labels) and the entry shown, the one whose behaviour is in effect for the stored value, so a
// value the picker has no entry of never shows an empty picker.
struct Picker {
    QStringList values;
    QStringList labels;
    int index = -1;
};

// ---- Hotkey card ----------------------------------------------------------------------------

struct HotkeyOption {
    QString key;    // stored in config.json "hotkey"
    QString label;  // shown in the picker and in the toast
};

// The picker's entries in menu order: Left Control, Left Shift, Left Super, Right Alt; a stored
// "fn" (which X11 cannot see; the listener treats it as Left Control) is listed last while it is
// the stored key, so the picker can show it, and disappears once another key is chosen.
QList<HotkeyOption> hotkeyOptions(const QString &storedKey);

// The hotkey picker: hotkeyOptions(stored), and a stored name that is no key at all listed last
// as "<name> (not a key)": the key listener hears nothing for it, the tray menu names it, and
// choosing a key replaces it.
Picker hotkeyPicker(const QString &stored);

// The label of a key name; an unknown name is returned unchanged.
QString hotkeyLabel(const QString &key);

// "Hotkey: Left Shift".
QString hotkeyToast(const QString &key);

// ---- Switch toasts --------------------------------------------------------------------------

// "<short name> on" / "<short name> off" ("Sounds on", "First-word cap off").
QString switchToast(const QString &shortName, bool on);

// Shown in place of a change's toast when config.json could not be written.
inline const QString saveFailed = QStringLiteral("Couldn't save settings");

// ---- Transcription card ---------------------------------------------------------------------

struct LanguageName {
    QString code;
    QString name;
};

// The language picker's 20 entries, "auto" first.
const QList<LanguageName> &languageNames();
// The language picker: the 20 languages, and a stored code outside the table listed last by
// itself (the transcription services are asked for that code as it is).
Picker languagePicker(const QString &stored);
// The display name of a code, or the code itself when the table lacks it.
QString languageName(const QString &code);
// "Language: Auto-detect".
QString languageToast(const QString &code);

struct OutputModeText {
    QString value;     // "transcribe", "translate", "transliterate"
    QString title;
    QString example;
    QString subtitle;  // empty: no third line
};

// The three output modes, in display order.
const QList<OutputModeText> &outputModes();
// The modes offered for a language while offline mode is off (offline mode offers none):
// "Same language" always, "Translate to English" unless the language is "en", "Roman script"
// unless it is one of en, es, fr, de, pt. The block is shown only when more than one is offered.
QList<OutputModeText> offeredOutputModes(const QString &language, bool offlineMode);
bool outputModeBlockVisible(const QString &language, bool offlineMode);
// The mode the dictation works in: "translate" and "transliterate" as stored, any other value
// "transcribe".
QString outputModeInEffect(const QString &stored);
// "Output: Same language"; an unknown value gives "Output: " followed by the value.
QString outputModeToast(const QString &value);

// ---- Intelligence card ----------------------------------------------------------------------

// The pickers of the Intelligence card, each showing the entry in effect: "Full", "Minimal"
// (anything but "minimal" rewrites fully); "Algo 8.0", "Algo 8.1" (anything but "stt81" is
// Algo 8.0); "Auto", "Gemini Flash", "Llama 3.3" (anything but "gemini" and "groq" is Auto).
Picker rewriteStylePicker(const QString &stored);
Picker enginePicker(const QString &stored);
Picker rewriteModelPicker(const QString &stored);

// "Rewrite style: Full polish" (the picker says "Full"); an unknown value follows unchanged.
QString rewriteStyleToast(const QString &value);
// "Rewrite model: Llama 3.3".
QString rewriteModelToast(const QString &value);
// "Algo: Algo 8.1" for "stt81", "Algo: Algo 8.0" for every other value.
QString engineToast(const QString &value);

// The offline row, in the order its states take precedence.
enum class OfflineState { Unsupported, SettingUp, On, Off };
OfflineState offlineState(bool supported, bool settingUp, bool offlineMode);
QString offlineSubtitle(OfflineState state);
inline const QString offlineSettingUpToast = QStringLiteral("Setting up offline mode\u2026");
inline const QString offlineOffToast = QStringLiteral("Offline mode off");
inline const QString offlineFailedToast = QStringLiteral("Setup failed. Please try again.");
// The failure's toast with its cause, the on-device set-up's error as logged ("model download
// from <url> failed: HTTP 404" says "the model could not be downloaded (HTTP 404)"); an empty
// cause gives offlineFailedToast.
QString offlineFailedToastFor(const QString &cause);

// ---- Meetings block -------------------------------------------------------------------------

inline const QString callRowSubtitle =
    QStringLiteral("When a Zoom, Meet, Teams, Webex or Slack call starts, ask whether to record it");
inline const QString calendarHint =
    QStringLiteral("Reads .ics files in ~/.murmo/calendars and your desktop's local calendars.");
inline const QString calendarMissingHint =
    QStringLiteral("Meetings = events with other attendees or a video-call link. Meetings missing?");
inline const QString calendarButton = QStringLiteral("Open calendars folder");

// ---- Microphone row -------------------------------------------------------------------------

// The device line: the name, "No microphone detected" when the sound server said there is
// none, or "Waiting for the sound server" when it did not answer.
QString microphoneName(const InputDeviceFacts &device);
// The note under it.
QString microphoneNote(bool external);

// ---- Voice isolation card -------------------------------------------------------------------

// "Profile: Female · 182Hz": each word of the gender capitalised, the pitch truncated.
QString voiceProfileLine(const QString &gender, double pitchMedian);

// ---- Account, help and version --------------------------------------------------------------

inline const QString supportAddress = QStringLiteral("support@orvella.app");
inline const QString websiteHost = QStringLiteral("orvella.app");
QUrl supportMailUrl();
QUrl websiteUrl();
// "Orvella v1.2.0", "Orvella v?" for an empty version.
QString versionLine(const QString &applicationVersion);

} // namespace SettingsTexts
