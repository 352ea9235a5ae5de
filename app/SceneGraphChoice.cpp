#include "SceneGraphChoice.h"

#include "AppLog.h"
#include "X11Graphics.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace SceneGraphChoice {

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
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    facts.softwareOpenGLForced = !forced.isEmpty() && forced != "0" && forced.toLower() != "false";
    facts.platform = QGuiApplication::platformName();
    if (!facts.chosenInEnvironment && facts.platform == QLatin1String("xcb"))
        facts.accelerationExtensions = X11Graphics::accelerationExtensions();
    if (!useSoftwareRenderer(facts))
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    appLog(QStringLiteral("[Murmo] No accelerated OpenGL on this display: windows are drawn in software"));
}

} // namespace SceneGraphChoice
