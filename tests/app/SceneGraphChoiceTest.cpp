// When the program draws its windows in software rather than through OpenGL.
#include "SceneGraphChoice.h"

#include <gtest/gtest.h>

using SceneGraphChoice::Facts;

TEST(SceneGraphChoiceTest, SoftwareOnlyOnAnX11DisplayWithoutHardwareOpenGL)
{
    struct Case {
        const char *what;
        Facts facts;
        bool software;
    };
    const Case cases[] = {
        {"Xvfb, VNC: no extension for a card", {false, false, "xcb", {}}, true},
        {"Mesa on a card (DRI3)", {false, false, "xcb", {"DRI3"}}, false},
        {"an older server (DRI2 only)", {false, false, "xcb", {"DRI2"}}, false},
        {"NVIDIA's driver", {false, false, "xcb", {"NV-GLX"}}, false},
        {"software OpenGL forced on a card", {false, true, "xcb", {"DRI3", "DRI2"}}, true},
        {"the user chose a renderer", {true, false, "xcb", {}}, false},
        {"the user chose, software forced", {true, true, "xcb", {"DRI3"}}, false},
        {"not on X11", {false, false, "wayland", {}}, false},
        {"offscreen (tests)", {false, true, "offscreen", {}}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SceneGraphChoice::useSoftwareRenderer(c.facts), c.software) << c.what;
}
