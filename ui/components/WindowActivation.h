#pragma once

class QWindow;

// How a window of the program comes up. A window the user opened from one of the program's own
// windows or its tray takes the keyboard. A window that opens by itself (the main window in
// place of a missing tray, the welcome-back card, the re-grant prompt, an update check's
// answer) takes it only when the caller allows it (AppDelegate: one of the program's windows
// has the keyboard and no dictation runs); otherwise it is mapped without activation
// (_NET_WM_USER_TIME 0, which window managers honour by leaving the focus where it is), so
// keys the user types and a text being pasted still reach the window they were working in.
enum class Activation { TakeFocus, LeaveFocus };

namespace WindowActivation {

// Shows (or raises) `window` on top, giving it the keyboard only with TakeFocus.
void show(QWindow *window, Activation activation);

} // namespace WindowActivation
