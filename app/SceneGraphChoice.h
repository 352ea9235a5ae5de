#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Which renderer Qt Quick draws the program's windows with.
//
// By default Qt Quick draws through OpenGL. On a display without accelerated OpenGL (Xvfb, a
// VNC or RDP session, a virtual machine without 3D) that OpenGL is Mesa's llvmpipe, which
// compiles shaders with LLVM on the CPU: for a tray program whose windows are a small pill and
// a few cards it costs some 85 MB of memory and CPU time at every frame. There the program
// uses Qt Quick's software renderer instead; the design kit then leaves out its drop shadows
// and masks (ShaderEffects). A choice made in the environment (QT_QUICK_BACKEND,
// QMLSCENE_DEVICE, QSG_RHI_BACKEND) is always left alone.
namespace SceneGraphChoice {

struct Facts {
    bool chosenInEnvironment = false; // the user or the session picked a renderer
    bool softwareOpenGLForced = false; // LIBGL_ALWAYS_SOFTWARE
    QString platform;                  // QGuiApplication::platformName()
    QStringList accelerationExtensions; // X11Graphics::accelerationExtensions()
};

bool useSoftwareRenderer(const Facts &facts);

// Reads the facts of this process and display and applies the choice. Call once, after the
// application object exists and before the first Qt Quick window.
void apply();

// Which render loop Qt Quick runs when it draws through OpenGL. Qt's default is a render thread
// per window, which pays where a graphics card draws. Where OpenGL itself runs on the CPU
// (Mesa's llvmpipe or softpipe: no DRI3, DRI2 or NVIDIA GLX on the X server, or software
// forced with LIBGL_ALWAYS_SOFTWARE or GALLIUM_DRIVER) the render thread only competes with
// the rasterizer's own threads and adds a GL context, a second copy of the fonts and a
// hand-over per frame: there the basic loop (everything on the main thread) is chosen; Qt
// makes the same choice for some drivers. QSG_RENDER_LOOP set by the user is always left alone.
// Qt Quick's software renderer, picked by apply() on such a display, runs on the main thread
// anyway.
struct LoopFacts {
    bool chosenInEnvironment = false;    // QSG_RENDER_LOOP
    bool softwareOpenGLForced = false;   // LIBGL_ALWAYS_SOFTWARE
    QByteArray galliumDriver;            // GALLIUM_DRIVER
    bool x11 = false;                    // Qt will run on the X11 display in DISPLAY
    QStringList accelerationExtensions;  // X11Graphics::accelerationExtensionsOfDisplay()
};

bool useBasicRenderLoop(const LoopFacts &facts);

// Reads the facts of this process and display and sets QSG_RENDER_LOOP=basic where that is
// the choice, and there QT_QPA_UPDATE_IDLE_TIME=0 (a frame asked for is drawn on the next pass
// of the event loop, not 5 ms later) unless the user set it. Call first in main(), before the
// QGuiApplication exists and so before any thread of Qt's could read the environment.
void chooseRenderLoop();

} // namespace SceneGraphChoice
