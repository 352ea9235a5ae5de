// orvella-person-keys: key presses for the session tests, timed by the X server.
//
//   orvella-person-keys down Control_L wait 300 down c wait 90 up c wait 60 up Control_L
//   orvella-person-keys type 75 "Grüße"     (each character down, 75 ms, up, 75 ms)
//
// Every event goes to the server at once through XTest, each with the delay after the event
// before it, and the server takes them on its own clock. A tool that sleeps between its events
// (xdotool) holds a key for as long as it is not scheduled: on a busy machine a 90 ms tap passed
// the auto-repeat delay and the application took the key twice. Keys are keysym names
// ("Return", "Control_L", "c"). `type` types a character of the keyboard's first two levels on
// its key, and maps any other onto a spare key first. The mapping stays: the session's server is
// its own, and a tool that put the key back at once (xdotool) raced the application, which read
// the key with the mapping already undone and typed nothing. When no spare key is left it sends
// nothing and prints the character (the caller then types another way).
// Exits with 0 once the server has taken every event, 2 on bad arguments or no display.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Event
{
    KeyCode code;
    bool press;
    unsigned long delayMs;
};

// The code points of UTF-8 text; an empty list for malformed text.
std::vector<char32_t> codePoints(const char *text)
{
    std::vector<char32_t> points;
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        int extra = *p < 0x80 ? 0 : (*p >> 5) == 0x6 ? 1 : (*p >> 4) == 0xe ? 2 : (*p >> 3) == 0x1e ? 3 : -1;
        if (extra < 0)
            return {};
        char32_t point = extra == 0 ? *p : *p & (0x3f >> extra);
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return {};
            point = (point << 6) | (p[i] & 0x3f);
        }
        points.push_back(point);
        p += extra + 1;
    }
    return points;
}

KeySym keysymOf(char32_t point)
{
    if (point == U'\n')
        return XK_Return;
    if (point == U'\t')
        return XK_Tab;
    if ((point >= 0x20 && point <= 0x7e) || (point >= 0xa0 && point <= 0xff))
        return KeySym(point); // Latin-1 keysyms are their code points
    return KeySym(0x01000000 | point);
}

// A key with no symbol at all, mapped to `keysym` on its first two levels; 0 when none is left.
KeyCode mapOntoSpareKey(Display *display, KeySym keysym)
{
    int low = 0, high = 0;
    XDisplayKeycodes(display, &low, &high);
    int perCode = 0;
    KeySym *map = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perCode);
    if (!map)
        return 0;
    KeyCode spare = 0;
    for (int code = high; code >= low && !spare; --code) {
        const KeySym *syms = map + (code - low) * perCode;
        bool empty = true;
        for (int level = 0; level < perCode; ++level)
            empty = empty && syms[level] == NoSymbol;
        if (empty)
            spare = KeyCode(code);
    }
    XFree(map);
    if (spare) {
        KeySym both[2] = {keysym, keysym};
        XChangeKeyboardMapping(display, spare, 2, both, 1);
        XSync(display, False);
    }
    return spare;
}

} // namespace

int main(int argc, char **argv)
{
    Display *display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "orvella-person-keys: no X display with XTEST\n");
        return 2;
    }
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    std::map<KeySym, KeyCode> mapped; // spare keys this run mapped (Xlib's own map is not refreshed)
    std::vector<Event> events;
    unsigned long pending = 0; // the wait before the next event
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "orvella-person-keys: %s needs an argument\n", step.c_str());
            return 2;
        }
        const char *argument = argv[++i];
        if (step == "wait") {
            pending += std::strtoul(argument, nullptr, 10);
        } else if (step == "down" || step == "up") {
            const KeySym keysym = XStringToKeysym(argument);
            const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
            if (code == 0) {
                std::fprintf(stderr, "orvella-person-keys: no key for %s\n", argument);
                return 2;
            }
            events.push_back({code, step == "down", pending});
            pending = 0;
        } else if (step == "type" && i + 1 < argc) {
            const unsigned long half = std::strtoul(argument, nullptr, 10);
            const char *text = argv[++i];
            const std::vector<char32_t> points = codePoints(text);
            if (points.empty() && *text) {
                std::fprintf(stderr, "orvella-person-keys: the text is not UTF-8\n");
                return 2;
            }
            for (const char32_t point : points) {
                const KeySym keysym = keysymOf(point);
                KeyCode code = mapped.count(keysym) ? mapped[keysym] : XKeysymToKeycode(display, keysym);
                bool plain = mapped.count(keysym) || (code != 0 && XkbKeycodeToKeysym(display, code, 0, 0) == keysym);
                if (!plain && (code == 0 || XkbKeycodeToKeysym(display, code, 0, 1) != keysym)) {
                    code = mapOntoSpareKey(display, keysym);
                    if (code == 0) {
                        std::printf("U+%04X is on no key, and no spare key is left\n", unsigned(point));
                        return 0;
                    }
                    mapped[keysym] = code;
                    plain = true;
                }
                if (!plain) {
                    events.push_back({shift, true, pending});
                    pending = 20;
                }
                events.push_back({code, true, pending});
                events.push_back({code, false, half});
                pending = half;
                if (!plain) {
                    events.push_back({shift, false, 20});
                    pending = half > 20 ? half - 20 : 0;
                }
            }
        } else {
            std::fprintf(stderr, "orvella-person-keys: unknown step %s\n", step.c_str());
            return 2;
        }
    }
    for (const Event &e : events)
        XTestFakeKeyEvent(display, e.code, e.press ? True : False, e.delayMs);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
