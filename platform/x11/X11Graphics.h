#pragma once

#include <QStringList>

// What the X server of Qt's connection says about OpenGL on a graphics card.
namespace X11Graphics {

// Those of the extensions that give a client hardware OpenGL which the server offers: "DRI3"
// and "DRI2" (Mesa's drivers on a card) and "NV-GLX" (NVIDIA's own driver). Empty when none
// is offered (Xvfb, a VNC or RDP server, a virtual machine without 3D: Mesa then draws OpenGL
// on the CPU) or when the program is not on X11. One round trip; main thread.
QStringList accelerationExtensions();

// The same, asked of the display in DISPLAY over a connection of its own, for use before the
// application object exists. Empty when no X server answers.
QStringList accelerationExtensionsOfDisplay();

} // namespace X11Graphics
