#include "XInputErrorTrap.h"

#include <atomic>

namespace {

std::atomic<bool> gErrorSeen{false};

int recordError(Display *, XErrorEvent *)
{
    gErrorSeen = true;
    return 0;
}

} // namespace

// The connections these traps guard are private to their files, whose every request runs
// inside a trap or cannot fail: no earlier error is pending, so no sync is needed here.
XInputErrorTrap::XInputErrorTrap(Display *display) : display_(display)
{
    gErrorSeen = false;
    previous_ = XSetErrorHandler(recordError);
}

XInputErrorTrap::~XInputErrorTrap()
{
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

bool XInputErrorTrap::failed()
{
    XSync(display_, False);
    return gErrorSeen;
}
