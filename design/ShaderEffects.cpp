#include "ShaderEffects.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

bool rendererRunsShaders()
{
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::Software)
        return false;
    // The adaptation Qt Quick loads, looked up in its own order: set in code, then the
    // environment. graphicsApi() above does not read the environment's choice of adaptation.
    QString adaptation = QQuickWindow::sceneGraphBackend();
    if (adaptation.isEmpty())
        adaptation = qEnvironmentVariable("QMLSCENE_DEVICE");
    if (adaptation.isEmpty())
        adaptation = qEnvironmentVariable("QT_QUICK_BACKEND");
    return adaptation != QLatin1String("software") && adaptation != QLatin1String("softwarecontext");
}

} // namespace

ShaderEffects *ShaderEffects::create(QQmlEngine *, QJSEngine *)
{
    static ShaderEffects *instance = new ShaderEffects; // lives as long as the process
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

bool ShaderEffects::availableInThisProcess()
{
    // Worked out once: the renderer is fixed before the first window, so before any view asks.
    static const bool available = rendererRunsShaders();
    return available;
}
