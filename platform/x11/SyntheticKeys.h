#pragma once

#include <QtGlobal>

// The key events this process injects itself. XTest events reach the raw-event listener like
// the user's own keys (xdotool's too: both come from the server's XTEST device), so the sender
// announces each event here before it sends it, and the listener drops the first matching
// event it reads. Events are announced only while a listener runs (it reads every one of
// them, however late); an announcement left unread for ten seconds is dropped all the same,
// so that it can never swallow a key of the user's. One listener per process: a second one
// would report what the first one consumed. Safe from any thread.
namespace SyntheticKeys {

// Called by the listener when it starts and stops reading; both forget every announcement.
void listenerStarted();
void listenerStopped();

void expect(quint32 keycode, bool press);
// True (and the announcement is used up) when an event like this one was announced.
bool consume(quint32 keycode, bool press);
// Forgets every announcement (tests).
void clear();

} // namespace SyntheticKeys
