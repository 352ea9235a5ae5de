#pragma once

#include "MessageViewModel.h"

class QQuickView;

#include "WindowActivation.h"

// A message with one "OK", drawn with the kit in a dialog of a fixed size (no resizing,
// minimising or maximising), centred where windows may go on the primary screen and brought
// to the front: the update check's answer. It takes the keyboard only with TakeFocus (an
// answer that comes while the user works elsewhere leaves their window the keyboard). The
// window deletes itself once closed, by "OK", Return, Escape or the window manager. Main thread
// only.
namespace MessageWindow {

// The window shown, or null when its QML did not load (logged).
QQuickView *show(const MessageViewModel::Content &content, Activation activation = Activation::TakeFocus);

} // namespace MessageWindow
