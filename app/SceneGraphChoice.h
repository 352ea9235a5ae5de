#pragma once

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

} // namespace SceneGraphChoice
