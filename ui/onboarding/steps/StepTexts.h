#pragma once

#include <QString>
#include <QVariantMap>

// Every text of the permissions, microphone, practice and voice-profile steps, in one place.
// The texts are the product's own; where the original wording names hardware or software this
// desktop does not have, the smallest change makes it true here:
//   "your MacBook's built-in mic" → "your computer's built-in mic"
//   "Mac mic"                      → "Built-in mic"
//   "the MacBook mic"              → "the built-in mic"
//   "on your Mac"                  → "on your computer"
//   the AirPods switch             → says what it does here (see useExternalMic)
// Key names come from the design kit (HotkeyInfo: "control", "shift", "super", "alt").
namespace StepTexts {

// Support address shown in the help lines of the permissions and practice steps.
inline const QString supportEmail = QStringLiteral("support@orvella.app");

// Permissions
inline const QString permissionsTitle = QStringLiteral("Two quick permissions");
inline const QString permissionsSubtitle = QStringLiteral("So it can hear you and type for you. Nothing more.");
inline const QString microphoneName = QStringLiteral("Microphone");
inline const QString microphoneDesc =
    QStringLiteral("So it can hear you while you hold the key. It only listens while the key is down.");
inline const QString accessibilityName = QStringLiteral("Accessibility");
inline const QString accessibilityDesc = QStringLiteral(
    "So it can type at your cursor and notice the key in any app. It never reads your keystrokes.");
inline const QString turnOn = QStringLiteral("Turn on");
inline const QString on = QStringLiteral("On");
inline const QString privacyTitle = QStringLiteral("Private by design");
inline const QString privacyText = QStringLiteral(
    "Your voice is turned into text and then thrown away. We never keep recordings, keystrokes, or what’s on your screen.");
inline const QString needHelp = QStringLiteral("Need help? ");
inline const QString continueTitle = QStringLiteral("Continue");
// Only Accessibility is needed to go on (the microphone can come later).
inline const QString turnOnAccessibility = QStringLiteral("Turn on Accessibility to continue");
// Linux has no microphone permission: a desktop without a microphone (or with one not plugged
// in yet) can still go on, and a dictation then says that no microphone is there.
inline const QString continueWithoutMicrophone = QStringLiteral("Continue without a microphone");
// Shown under a card whose "Turn on" cannot help on this desktop.
inline const QString needsX11 = QStringLiteral(
    "Typing at the cursor needs an X11 session. Log out and choose an X11 (Xorg) session on the login screen.");
inline const QString noAccessibilityBus = QStringLiteral(
    "The accessibility bus could not be switched on. Install at-spi2-core (the AT-SPI bus), log out and back in, "
    "then try again.");
inline const QString noSoundSettings =
    QStringLiteral("Connect a microphone and choose it as the input device in your sound settings.");
// Under the Microphone card while the sound server has no microphone as its default input.
inline const QString noMicrophoneYet = QStringLiteral(
    "No microphone found yet. Connect a microphone and choose it as the input device in your sound settings.");

// Microphone choice
inline const QString micHeadline1 = QStringLiteral("Your mic");
inline const QString micHeadline2 = QStringLiteral("setup.");
// Orvella records from the input chosen in the sound settings (it picks no device itself), so
// the step explains why the built-in microphone is the better choice there, and says nothing
// that depends on a device the program would choose.
inline const QString micLead = QStringLiteral("Orvella records from the input in your sound settings.\nThe built-in mic is the best choice. Here's why.");
inline const QString back = QStringLiteral("Back");
inline const QString builtInMic = QStringLiteral("Built-in mic");
inline const QString recordsYourVoice = QStringLiteral("records your voice");
inline const QString airPods = QStringLiteral("Headphones");
inline const QString keepPlayingMusic = QStringLiteral("keep playing music");
inline const QString benefitMusicTitle = QStringLiteral("Your music keeps playing");
inline const QString benefitMusicDetail = QStringLiteral("Bluetooth headphones stay in music mode while the built-in mic records.");
inline const QString benefitAccuracyTitle = QStringLiteral("Much higher accuracy");
inline const QString benefitAccuracyDetail = QStringLiteral("A Bluetooth headset mic records in call quality, at 16 kHz or less.");
inline const QString benefitInstantTitle = QStringLiteral("Instant response");
inline const QString benefitInstantDetail = QStringLiteral("No switch of your headphones to headset mode before your words appear.");
// The switch stores a preference ("mic_mode") that nothing acts on here: the recording always
// comes from the input chosen in the sound settings, so the switch says only that.
inline const QString useExternalMic = QStringLiteral("I use a headset or external mic");
inline const QString useExternalMicDetail =
    QStringLiteral("Saved as your preference. Orvella records from the input chosen in your sound settings.");
inline const QString changeAnytime = QStringLiteral("Change this anytime in Settings");

// Practice
inline const QString practiceTitle = QStringLiteral("Give it a try");
inline const QString practiceSuccessTitle = QStringLiteral("That was easy!");
inline const QString practiceSuccessSubtitle = QStringLiteral("It works just like that in every app on your computer.");
// "Hold the " + label + " key, " + corner + " of your keyboard, and say the line below. Let go when you’re done."
inline const QString holdInstruction =
    QStringLiteral("Hold the %1 key, %2 of your keyboard, and say the line below. Let go when you’re done.");
inline const QString trySaying = QStringLiteral("Try saying");
inline const QString stuckEmail = QStringLiteral("Stuck? Email ");
inline const QString listening = QStringLiteral("I’m listening");
inline const QString writingItDown = QStringLiteral("Writing it down…");
inline const QString natural = QStringLiteral("You’re a natural!");
inline const QString skipForNow = QStringLiteral("Skip for now");
inline const QString hintTooShort = QStringLiteral("Didn’t catch that. Hold the key a little longer and try again.");
// Nothing was recorded because there is no microphone to record from (none, or only the
// speakers' monitor).
inline const QString hintNoMicrophone =
    QStringLiteral("No microphone detected. Connect one, choose it as the input in your sound settings and try again.");
inline const QString noMicrophoneTitle = QStringLiteral("No microphone detected");
inline const QString noMicrophoneDetail = QStringLiteral("Connect one and choose it as the input in your sound settings");
inline const QString hintBlank = QStringLiteral("Didn’t catch that. Try again, a little louder.");
inline const QString hintFailed = QStringLiteral("Something went wrong. Check your internet and try again.");
// A transcription that failed for a cause other than the network or a missing key (whose hint is
// missingSpeechKeyText() of the key that was missing).
inline const QString hintFailedOther = QStringLiteral("Something went wrong with the transcription. Try again.");

// Voice profile
inline const QString voiceTag = QStringLiteral("Optional · about 10 seconds");
inline const QString voiceTitle = QStringLiteral("Teach it your voice");
inline const QString voiceDoneTitle = QStringLiteral("Got it, that’s your voice.");
inline const QString voiceSubtitle = QStringLiteral(
    "Read the lines below out loud. It learns your voice so it can tune out other people talking nearby.");
inline const QString voiceDoneSubtitle =
    QStringLiteral("From now on it listens for you and tunes out other people talking nearby.");
inline const QString voiceReady = QStringLiteral("Voice profile ready");
inline const QString voiceRedo = QStringLiteral("You can redo this anytime in Settings");
inline const QString keepReadingUntilFull = QStringLiteral("Keep reading until the ring fills");
inline const QString holdToStart = QStringLiteral("Hold %1 to start");
inline const QString listeningKeepReading = QStringLiteral("Listening… keep reading");
inline const QString secondsToGo = QStringLiteral("%1s to go");
inline const QString thatsEnough = QStringLiteral("That’s enough");
inline const QString letGoWhenever = QStringLiteral("Let go of %1 whenever you like");
inline const QString needALittleMore = QStringLiteral("Need a little more");
inline const QString holdAndKeepReading = QStringLiteral("Hold %1 and keep reading");
inline const QString savingVoice = QStringLiteral("Saving your voice…");
inline const QString takesASecond = QStringLiteral("This takes a second");
inline const QString didntWork = QStringLiteral("That didn’t work");
inline const QString holdAndTryAgain = QStringLiteral("Hold %1 and try again");
inline const QString holdKey = QStringLiteral("Hold %1");
inline const QString done = QStringLiteral("Done");
inline const QString cancel = QStringLiteral("Cancel");

// Every text above by its name, for the steps' QML (`page.texts.permissionsTitle`).
const QVariantMap &all();

} // namespace StepTexts
