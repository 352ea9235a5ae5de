#pragma once

#include <QRect>
#include <QString>
#include <QUrl>

#include <optional>

class QObject;
class QQmlEngine;
class QQuickView;
class QQuickWindow;

// The program's one QML engine and the one place where windows are made from QML. Every
// window controller of ui/ makes its window here, so that the static QML modules (Orvella.Ui,
// Orvella.Design), the image providers ("image://callicon/...") and the compiled QML are
// loaded once for the whole program instead of once per window.
//
// A root QML file declares `required property <Type> model`; createWindow and loadView hand
// the controller's view model over as that property before the first binding runs. QML
// errors are logged ("[Murmo] ERROR: <file>: <error>") and give no window. The engine loads
// nothing from the network (LocalNetworkAccess).
// Making the engine installs the application's ActivationKeyFilter: in every window a key that
// confirms (Return, Enter, Space, Escape) acts once per press, and only on what has arrived.
//
// Main thread only. shared() makes the engine on first use, after the QGuiApplication; it
// lives until the process ends, so windows may be deleted in any order.
class UiEngine final
{
public:
    static UiEngine &shared();

    QQmlEngine *engine() const { return engine_; }

    // The address of a QML file of the Orvella.Ui module, relative to ui/ ("overlay/PillWindow.qml").
    static QUrl qmlUrl(const QString &file);

    // What the process's first window would otherwise do on the main thread while it is built:
    // the bundled typefaces registered with the font list read (fontconfig), and the image
    // readers' plugins loaded. Once per process; safe on any thread (the program runs it on a
    // task at launch, so the welcome-back card and the main window find both done).
    static void warmUp();

    struct WindowOptions
    {
        // The place, set before the native window is made (the sticky hint makes it).
        std::optional<QRect> geometry;
        // Shown on every workspace and kept out of taskbars (X11 only).
        bool sticky = true;
        // An alpha channel: see-through outside rounded shapes where a compositor runs.
        bool alpha = true;
    };

    // A window whose root item is a Window: made with `model` as its "model" property (none
    // when `model` is null), then given its options. Not shown. The caller owns it.
    QQuickWindow *createWindow(const QUrl &url, QObject *model, const WindowOptions &options);
    QQuickWindow *createWindow(const QUrl &url, QObject *model) { return createWindow(url, model, WindowOptions()); }

    // A QQuickView on this engine; fill it with loadView. The caller owns it.
    QQuickView *createView();
    // Sets `model` as the root's "model" property and loads `url` into `view` (made on this
    // engine). False, with the errors logged, when the QML did not load.
    bool loadView(QQuickView *view, const QUrl &url, QObject *model);

private:
    UiEngine();
    QQmlEngine *engine_;
};
