// orvella-person-keys: key presses for the session tests, at a person's pace, timed by the X
// server. The one place that knows how people press keys; the tests' helpers (PersonKeys.h,
// atspi_common.py) only name the keys.
//
//   orvella-person-keys tap Return tap Tab          each down for a tap's 90 ms, 40 ms apart
//   orvella-person-keys press ctrl+v press Escape   xdotool's names: a chord, or a tap
//   orvella-person-keys chord Control_L c           Control held 300 ms before its letter
//   orvella-person-keys lead 450 chord Control_L c  ... held 450 ms
//   orvella-person-keys hold Return 1500            down 1.5 s: the server repeats it meanwhile
//   orvella-person-keys type "Grüße"                each character down 75 ms, up 75 ms
//   orvella-person-keys down Control_L wait 300 up Control_L   raw steps, as a test needs them
//   orvella-person-keys rate 500 30 tap Return      the server's auto-repeat on: 500 ms before
//                                                   the first repeat, 30 a second (first only)
//   orvella-person-keys move 300 200 click 1        the pointer to (300, 200) on the screen, a
//                                                   click of the left button (down a tap's 90 ms)
//   orvella-person-keys wheel 5                     one notch of the wheel (4 up, 5 down)
//   orvella-person-keys button-down 1 glide 400 220 button-up 1
//                                                   a drag: the pointer glides to (400, 220) in
//                                                   steps of 10 ms, as a hand moves it
//
// Every event goes to the server at once through XTest, each with the delay after the event
// before it, and the server takes them on its own clock. A tool that sleeps between its events
// (xdotool) holds a key for as long as it is not scheduled: on a busy machine a 90 ms tap passed
// the auto-repeat delay and the application took the key twice. Keys are keysym names
// ("Return", "Control_L", "c"); `press` also takes xdotool's ("ctrl+v", "alt+F4", "shift+Tab").
// `type` types a character of the keyboard's first two levels on its key, and maps any other
// onto a spare key first. The mapping stays: the session's server is its own, and a tool that
// put the key back at once (xdotool) raced the application, which read the key with the mapping
// already undone and typed nothing. When no spare key is left it sends nothing and prints the
// character (the caller then types another way). A key held down by `down` stays down after the
// tool has ended, until an `up`.
// Exits with 0 once the server has taken every event, 2 on bad arguments or no display.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Event
{
    enum Kind { Key, Button, Motion } kind;
    unsigned int code; // the key's code or the button's number
    bool press;
    unsigned long delayMs;
    int x = 0, y = 0; // where a motion goes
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

// How people press keys: a finger rests 90 ms on a tapped key and comes to the next 40 ms
// later; Control (or Shift) is down 300 ms before the letter of a shortcut and let go 60 ms
// after it; typing takes 150 ms a key. The slow end of ordinary typing.
constexpr unsigned long tapMs = 90;
constexpr unsigned long tapGapMs = 40;
constexpr unsigned long leadMs = 300;
constexpr unsigned long chordTailMs = 60;
constexpr unsigned long typeHalfMs = 75;

struct Steps
{
    Display *display;
    std::vector<Event> events;
    unsigned long pending = 0; // the wait before the next event
    std::map<KeySym, KeyCode> mapped; // spare keys this run mapped (Xlib's own map is not refreshed)
    int x = -1, y = -1;                 // where the pointer goes last; -1 before any move

    KeyCode code(const char *name) const
    {
        const KeySym keysym = XStringToKeysym(name);
        return keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    }
    void add(KeyCode key, bool press, unsigned long waitAfter = 0)
    {
        events.push_back({Event::Key, key, press, pending});
        pending = waitAfter;
    }
    void button(unsigned int number, bool press, unsigned long waitAfter = 0)
    {
        events.push_back({Event::Button, number, press, pending});
        pending = waitAfter;
    }
    void move(int toX, int toY, unsigned long waitAfter = 0)
    {
        events.push_back({Event::Motion, 0, false, pending, toX, toY});
        pending = waitAfter;
        x = toX;
        y = toY;
    }
    // A hand's movement to (toX, toY): a step every 10 ms, 20 pixels at most, from where the
    // pointer went last (or a jump there, before any move).
    void glide(int toX, int toY)
    {
        if (x < 0) {
            move(toX, toY);
            return;
        }
        const int steps = std::max(1, std::max(std::abs(toX - x), std::abs(toY - y)) / 20);
        const int fromX = x, fromY = y;
        for (int i = 1; i <= steps; ++i)
            move(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, 10);
    }
    void tap(KeyCode key)
    {
        add(key, true, tapMs);
        add(key, false, tapGapMs);
    }
    void chord(KeyCode modifier, KeyCode key, unsigned long lead)
    {
        add(modifier, true, lead);
        add(key, true, tapMs);
        add(key, false, chordTailMs);
        add(modifier, false, tapGapMs);
    }
    // Types `text`; false when a character is on no key and no spare key is left (nothing is
    // sent then, and the character is printed).
    bool type(const char *text)
    {
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        for (const char32_t point : codePoints(text)) {
            const KeySym keysym = keysymOf(point);
            KeyCode key = mapped.count(keysym) ? mapped[keysym] : XKeysymToKeycode(display, keysym);
            bool plain = mapped.count(keysym) || (key != 0 && XkbKeycodeToKeysym(display, key, 0, 0) == keysym);
            if (!plain && (key == 0 || XkbKeycodeToKeysym(display, key, 0, 1) != keysym)) {
                key = mapOntoSpareKey(display, keysym);
                if (key == 0) {
                    std::printf("U+%04X is on no key, and no spare key is left\n", unsigned(point));
                    return false;
                }
                mapped[keysym] = key;
                plain = true;
            }
            if (!plain)
                add(shift, true, 20);
            add(key, true, typeHalfMs);
            add(key, false, plain ? typeHalfMs : 20);
            if (!plain)
                add(shift, false, typeHalfMs - 20);
        }
        return true;
    }
};

// xdotool's name of a modifier ("ctrl", "alt", "shift", "super") as a keysym name.
std::string modifierKey(std::string name)
{
    for (char &c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "ctrl")
        return "Control_L";
    if (name == "alt")
        return "Alt_L";
    if (name == "shift")
        return "Shift_L";
    if (name == "super")
        return "Super_L";
    return name;
}

int badArguments(const std::string &why)
{
    std::fprintf(stderr, "orvella-person-keys: %s\n", why.c_str());
    return 2;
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
    Steps steps{display};
    unsigned long lead = leadMs;
    bool typed = true;
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        // The step's arguments, each a key that must be on the keyboard unless it is a number.
        const auto argument = [&](int n) -> const char * { return i + n < argc ? argv[i + n] : nullptr; };
        const auto key = [&](int n) -> KeyCode { return argument(n) ? steps.code(argument(n)) : 0; };
        if (step == "rate") {
            if (!argument(2) || !steps.events.empty())
                return badArguments("rate DELAY PER_SECOND comes first");
            const unsigned long perSecond = std::strtoul(argument(2), nullptr, 10);
            if (perSecond == 0)
                return badArguments("rate needs repeats a second");
            XAutoRepeatOn(display);
            XkbSetAutoRepeatRate(display, XkbUseCoreKbd, unsigned(std::strtoul(argument(1), nullptr, 10)),
                                 unsigned(1000 / perSecond));
            XSync(display, False);
            i += 2;
        } else if (step == "wait" && argument(1)) {
            steps.pending += std::strtoul(argument(1), nullptr, 10);
            i += 1;
        } else if (step == "lead" && argument(1)) {
            lead = std::strtoul(argument(1), nullptr, 10);
            i += 1;
        } else if ((step == "down" || step == "up" || step == "tap") && key(1)) {
            if (step == "tap")
                steps.tap(key(1));
            else
                steps.add(key(1), step == "down");
            i += 1;
        } else if ((step == "move" || step == "glide") && argument(2)) {
            const int toX = int(std::strtol(argument(1), nullptr, 10)), toY = int(std::strtol(argument(2), nullptr, 10));
            if (step == "move")
                steps.move(toX, toY);
            else
                steps.glide(toX, toY);
            i += 2;
        } else if ((step == "click" || step == "wheel" || step == "button-down" || step == "button-up") && argument(1)) {
            const unsigned long number = std::strtoul(argument(1), nullptr, 10);
            if (number < 1 || number > 9)
                return badArguments("no button " + std::string(argument(1)));
            if (step == "click") {
                steps.button(unsigned(number), true, tapMs);
                steps.button(unsigned(number), false, tapGapMs);
            } else if (step == "wheel") {
                // A notch is a press and a release at once.
                steps.button(unsigned(number), true);
                steps.button(unsigned(number), false, tapGapMs);
            } else {
                steps.button(unsigned(number), step == "button-down");
            }
            i += 1;
        } else if (step == "hold" && key(1) && argument(2)) {
            steps.add(key(1), true, std::strtoul(argument(2), nullptr, 10));
            steps.add(key(1), false, tapGapMs);
            i += 2;
        } else if (step == "chord" && key(1) && key(2)) {
            steps.chord(key(1), key(2), lead);
            i += 2;
        } else if (step == "press" && argument(1)) {
            const std::string keys = argument(1);
            const std::size_t plus = keys.find('+');
            if (plus == std::string::npos) {
                if (!key(1))
                    return badArguments("no key for " + keys);
                steps.tap(key(1));
            } else {
                const KeyCode modifier = steps.code(modifierKey(keys.substr(0, plus)).c_str());
                const KeyCode letter = steps.code(keys.substr(plus + 1).c_str());
                if (!modifier || !letter || keys.find('+', plus + 1) != std::string::npos)
                    return badArguments("no chord " + keys);
                steps.chord(modifier, letter, lead);
            }
            i += 1;
        } else if (step == "type" && argument(1)) {
            if (codePoints(argument(1)).empty() && *argument(1))
                return badArguments("the text is not UTF-8");
            typed = steps.type(argument(1));
            if (!typed)
                break;
            i += 1;
        } else {
            return badArguments("cannot take " + step + (argument(1) ? std::string(" ") + argument(1) : std::string()));
        }
    }
    if (typed) {
        for (const Event &e : steps.events) {
            if (e.kind == Event::Key)
                XTestFakeKeyEvent(display, e.code, e.press ? True : False, e.delayMs);
            else if (e.kind == Event::Button)
                XTestFakeButtonEvent(display, e.code, e.press ? True : False, e.delayMs);
            else
                XTestFakeMotionEvent(display, -1, e.x, e.y, e.delayMs);
        }
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
