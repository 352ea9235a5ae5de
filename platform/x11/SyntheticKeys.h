#pragma once

#include <QtGlobal>

// The key events this process injects itself. XTest events reach the raw-event listener like
// the user's own keys (xdotool's too: both come from the server's XTEST device), so the sender
// announces each event here before it sends it, and the listener drops the first matching
// event it reads. An announcement that is never read (no listener running) expires after a
// second. Safe from any thread.
namespace SyntheticKeys {

void expect(quint32 keycode, bool press);
// True (and the announcement is used up) when an event like this one was announced.
bool consume(quint32 keycode, bool press);
// Forgets every announcement (tests).
void clear();

} // namespace SyntheticKeys
