#pragma once

#include <QString>

// Qt's own warnings that tell a user nothing they can act on, kept out of the terminal the
// program was started from. Today one: the text shaper's "OpenType support missing for
// "<font>", script <n>", which Qt prints each time a text in a script that the application
// fonts do not cover (the onboarding's language names, a dictated word in Devanagari) is drawn
// with a fallback font, as it should be. Every other message goes on to the handler that was
// installed before (Qt's own: standard error).
namespace QtWarningFilter {

// Installs the filter in front of the current message handler. Call once, before the
// application object.
void install();

// True for a message the filter keeps back.
bool isSilenced(const QString &message);

} // namespace QtWarningFilter
