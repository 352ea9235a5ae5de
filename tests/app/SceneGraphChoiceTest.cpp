// When the program draws its windows in software rather than through OpenGL.
#include "SceneGraphChoice.h"

#include <gtest/gtest.h>

using SceneGraphChoice::Facts;

// Checks how SceneGraphChoice picks a software renderer and Qt's basic render loop. The first two
// tests go through tables, passing made-up facts to a decision function and comparing its answer,
// so neither table sets up a display or driver. The last test calls chooseRenderLoop on the
// process's own environment, where the result of one call is input to the next. It therefore
// clears variables between calls and puts the old values back at the end.
TEST(SceneGraphChoiceTest, SoftwareOnlyOnAnX11DisplayWithoutHardwareOpenGL)
{
    struct Case {
        const char *what;
        Facts facts;
        bool software;
    };
    // The facts are filled by position: a choice by the user, software OpenGL forced, the
    // platform, the extensions. The user's choice outweighs forcing, and forcing counts only on
    // "xcb": the offscreen row has it set and still expects false.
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

TEST(SceneGraphChoiceTest, BasicRenderLoopWhereOpenGLRunsOnTheCpu)
{
    using SceneGraphChoice::LoopFacts;
    struct Case {
        const char *what;
        LoopFacts facts;
        bool basic;
    };
    // The fourth value says whether an empty extension list means anything: with true and {} the
    // basic loop is expected, with false and {} it is not. Forcing counts here even on Wayland,
    // unlike in the table above.
    const Case cases[] = {
        {"Xvfb, VNC: no extension for a card", {false, false, {}, true, {}}, true},
        {"Mesa on a card (DRI3)", {false, false, {}, true, {"DRI3"}}, false},
        {"NVIDIA's driver", {false, false, {}, true, {"NV-GLX"}}, false},
        {"software OpenGL forced on a card", {false, true, {}, true, {"DRI3"}}, true},
        {"llvmpipe asked for by name", {false, false, "llvmpipe", true, {"DRI3"}}, true},
        {"softpipe, in capitals", {false, false, "SOFTPIPE", true, {"DRI3"}}, true},
        {"a hardware-backed gallium driver", {false, false, "zink", true, {"DRI3"}}, false},
        {"the user chose a loop", {true, true, "llvmpipe", true, {}}, false},
        {"Wayland: the driver is unknown", {false, false, {}, false, {}}, false},
        {"Wayland, software forced", {false, true, {}, false, {}}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SceneGraphChoice::useBasicRenderLoop(c.facts), c.basic) << c.what;
}

// The variables are written before the application exists, and those the user set are kept.
// With the basic loop, frames asked for are drawn without Qt's 5 ms idle wait.
TEST(SceneGraphChoiceTest, RenderLoopVariablesWrittenOnlyWhenUnset)
{
    const QByteArray saved = qgetenv("QSG_RENDER_LOOP");
    const QByteArray savedForced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    const QByteArray savedIdle = qgetenv("QT_QPA_UPDATE_IDLE_TIME");
    // Forced software OpenGL expects the basic loop with or without X11, so the outcome does not
    // hang on the machine's display.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    qunsetenv("QT_QPA_UPDATE_IDLE_TIME");

    qputenv("QSG_RENDER_LOOP", "threaded");
    SceneGraphChoice::chooseRenderLoop();
    EXPECT_EQ(qgetenv("QSG_RENDER_LOOP"), "threaded");
    // The idle time belongs to the basic loop; with "threaded" kept it must stay unset.
    EXPECT_TRUE(qgetenv("QT_QPA_UPDATE_IDLE_TIME").isNull());

    qunsetenv("QSG_RENDER_LOOP");
    SceneGraphChoice::chooseRenderLoop();
    EXPECT_EQ(qgetenv("QSG_RENDER_LOOP"), "basic");
    EXPECT_EQ(qgetenv("QT_QPA_UPDATE_IDLE_TIME"), "0");

    // The call before wrote "basic", which would now pass for the user's own choice.
    qunsetenv("QSG_RENDER_LOOP");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "8");
    SceneGraphChoice::chooseRenderLoop();
    EXPECT_EQ(qgetenv("QT_QPA_UPDATE_IDLE_TIME"), "8");

    // A null value means the variable was not set, so it is removed again rather than written as
    // empty.
    saved.isNull() ? qunsetenv("QSG_RENDER_LOOP") : qputenv("QSG_RENDER_LOOP", saved);
    savedForced.isNull() ? qunsetenv("LIBGL_ALWAYS_SOFTWARE") : qputenv("LIBGL_ALWAYS_SOFTWARE", savedForced);
    savedIdle.isNull() ? qunsetenv("QT_QPA_UPDATE_IDLE_TIME") : qputenv("QT_QPA_UPDATE_IDLE_TIME", savedIdle);
}
