#pragma once

// What ends the user's session while a dictation or a meeting may be recording: the program's
// end, a sign-out (which reopens the onboarding) or the computer going to sleep. Each ends the
// recording first (AppDelegate).
enum class SessionEnd { Invalid, Quit, SignOut, Sleep };
