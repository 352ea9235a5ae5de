#include "UiEngine.h"

#include "ActivationKeyFilter.h"
#include "AppLog.h"
#include "CallIconProvider.h"
#include "LocalNetworkAccess.h"
#include "WarmFonts.h"
#include "X11WindowHints.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QSurfaceFormat>

// The QML modules are linked in statically: a program that links orvella_ui gets both plugins
// and the objects that import them (ui/CMakeLists.txt), after which `import Orvella.Ui` and
// `import Orvella.Design` work in the engine.

using namespace Qt::StringLiterals;

namespace {

void logErrors(const QUrl &url, const QList<QQmlError> &errors)
{
    for (const QQmlError &error : errors)
        appLog(u"[Murmo] ERROR: "_s + url.fileName() + u": "_s + error.toString());
}

} // namespace

UiEngine &UiEngine::shared()
{
    // Never deleted: windows that outlive their controller (a fade-out still running at exit)
    // must never find their engine gone.
    static UiEngine *instance = new UiEngine;
    return *instance;
}

UiEngine::UiEngine() : engine_(new QQmlEngine)
{
    engine_->addImageProvider(u"callicon"_s, new CallIconProvider);
    // Meeting titles, calendar subjects and model answers come from outside; should one ever
    // be drawn as rich text, its images must not reach the network.
    static LocalNetworkAccess localOnly;
    engine_->setNetworkAccessManagerFactory(&localOnly);
    // Return, Enter, Space and Escape act once per press on what has arrived, in every window.
    ActivationKeyFilter::install();
}

QUrl UiEngine::qmlUrl(const QString &file)
{
    return QUrl(u"qrc:/qt-project.org/imports/Orvella/Ui/"_s + file);
}

void UiEngine::warmUp()
{
    WarmFonts::isRegistered();
    QImageReader::supportedImageFormats();
}

QQuickWindow *UiEngine::createWindow(const QUrl &url, QObject *model, const WindowOptions &options)
{
    QQmlComponent component(engine_, url);
    QObject *root = model ? component.createWithInitialProperties({{u"model"_s, QVariant::fromValue(model)}})
                          : component.create();
    auto *window = qobject_cast<QQuickWindow *>(root);
    if (!window) {
        logErrors(url, component.errors());
        if (root && component.errors().isEmpty())
            appLog(u"[Murmo] ERROR: "_s + url.fileName() + u": the root item is not a window"_s);
        delete root;
        return nullptr;
    }
    if (options.geometry)
        window->setGeometry(*options.geometry);
    if (options.alpha) {
        QSurfaceFormat format = window->format();
        format.setAlphaBufferSize(8);
        window->setFormat(format);
    }
    // Without this hint a floating window would stay on the workspace it was shown on.
    if (options.sticky && QGuiApplication::platformName() == u"xcb")
        X11WindowHints::makeSticky(window->winId());
    return window;
}

QQuickView *UiEngine::createView()
{
    return new QQuickView(engine_, nullptr);
}

bool UiEngine::loadView(QQuickView *view, const QUrl &url, QObject *model)
{
    if (model)
        view->setInitialProperties({{u"model"_s, QVariant::fromValue(model)}});
    view->setSource(url);
    if (view->status() == QQuickView::Ready)
        return true;
    logErrors(url, view->errors());
    return false;
}
