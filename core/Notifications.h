#pragma once

#include <QString>

// Names of the program-wide notifications (see NotificationCenter).
namespace Notifications {

// object: the new hotkey name; observed by the delegate (re-keys the listener) and the menu.
inline const QString hotkeyChanged = QStringLiteral("MurmoHotkeyChanged");
// Posted by onboarding's practice and voice-profile steps around their own recordings.
inline const QString hotkeyPause = QStringLiteral("MurmoHotkeyPause");
inline const QString hotkeyResume = QStringLiteral("MurmoHotkeyResume");
inline const QString userDidSignOut = QStringLiteral("MurmoUserDidSignOut");
// Posted when the microphone preference changes; nothing observes it.
inline const QString micModeChanged = QStringLiteral("MurmoMicModeChanged");
inline const QString calendarDetectionChanged = QStringLiteral("MurmoCalendarDetectionChanged");
inline const QString signInRequested = QStringLiteral("MurmoSignInRequested");
inline const QString accountChanged = QStringLiteral("MurmoAccountChanged");
// Posted by the microphone recorder when the default input device changes.
inline const QString inputDeviceChanged = QStringLiteral("MurmoInputDeviceChanged");

} // namespace Notifications

// The account notification names under the names the account code uses.
inline const QString &signInRequestedNotification = Notifications::signInRequested;
inline const QString &accountChangedNotification = Notifications::accountChanged;
