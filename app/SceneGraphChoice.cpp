#include "SceneGraphChoice.h"

#include "AppLog.h"
#include "X11Graphics.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace SceneGraphChoice {

namespace {

bool truthy(const QByteArray &value)
{
    return !value.isEmpty() && value != "0" && value.toLower() != "false";
}

} // namespace

bool useSoftwareRenderer(const Facts &facts)
{
    if (facts.chosenInEnvironment)
        return false;
    // Only X11 is asked; elsewhere Qt's own choice stands.
    if (facts.platform != QLatin1String("xcb"))
        return false;
    if (facts.softwareOpenGLForced)
        return true;
    return facts.accelerationExtensions.isEmpty();
}

void apply()
{
    Facts facts;
    for (const char *variable : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"})
        facts.chosenInEnvironment = facts.chosenInEnvironment || !qEnvironmentVariableIsEmpty(variable);
    facts.softwareOpenGLForced = truthy(qgetenv("LIBGL_ALWAYS_SOFTWARE"));
    facts.platform = QGuiApplication::platformName();
    if (!facts.chosenInEnvironment && facts.platform == QLatin1String("xcb"))
        facts.accelerationExtensions = X11Graphics::accelerationExtensions();
    if (!useSoftwareRenderer(facts))
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    appLog(QStringLiteral("[Murmo] No accelerated OpenGL on this display: windows are drawn in software"));
}

bool useBasicRenderLoop(const LoopFacts &facts)
{
    if (facts.chosenInEnvironment)
        return false;
    if (facts.softwareOpenGLForced)
        return true;
    const QByteArray driver = facts.galliumDriver.toLower();
    if (driver == "llvmpipe" || driver == "softpipe" || driver == "swr")
        return true;
    // Elsewhere (Wayland) the driver is not known before a context exists: Qt's choice stands.
    return facts.x11 && facts.accelerationExtensions.isEmpty();
}

void chooseRenderLoop()
{
    LoopFacts facts;
    facts.chosenInEnvironment = !qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP");
    facts.softwareOpenGLForced = truthy(qgetenv("LIBGL_ALWAYS_SOFTWARE"));
    facts.galliumDriver = qgetenv("GALLIUM_DRIVER");
    // The platform Qt will pick: QT_QPA_PLATFORM, else X11 unless the session is Wayland's.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    facts.x11 = !qEnvironmentVariableIsEmpty("DISPLAY")
                && (platform.isEmpty() ? qgetenv("XDG_SESSION_TYPE") != "wayland" : platform.startsWith("xcb"));
    // One short connection of its own: a round trip on the local socket.
    if (facts.x11 && !facts.chosenInEnvironment)
        facts.accelerationExtensions = X11Graphics::accelerationExtensionsOfDisplay();
    if (!useBasicRenderLoop(facts))
        return;
    qputenv("QSG_RENDER_LOOP", "basic");
    // Where frames are drawn on the main thread, an animation's tick asks for a frame and Qt
    // draws it after a 5 ms idle timer of its own. A change made outside a tick (a new onboarding
    // step) is drawn at once, so the tick-paced frame after it came up to 16 + 5 ms plus the
    // drawing later: 26-30 ms, a frame missed on screen. Drawn on the next pass of the event
    // loop instead, the changes of one pass are still gathered into one frame.
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

} // namespace SceneGraphChoice
