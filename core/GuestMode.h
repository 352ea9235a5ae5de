#pragma once

#include <QString>

// Guest mode: the user chose to use the application without an account. Only the marker
// file's existence carries meaning; its content is the single byte "1".

// ~/.murmo/.guest, computed once on first use.
const QString &guestMarkerPath();

// Creates the data folder when needed and writes the marker; errors are ignored.
void markGuestMode();

// Removes the marker; a missing marker is not an error.
void clearGuestMode();
