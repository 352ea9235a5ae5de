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

XInputErrorTrap::XInputErrorTrap(Display *display) : display_(display)
{
    XSync(display_, False);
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
