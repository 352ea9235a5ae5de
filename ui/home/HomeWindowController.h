#pragma once

#include "HomeViewModel.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QQuickWindow;

// The main window: made on the program's QML engine when it is first shown, kept (hidden)
// after it is closed so that it comes back on the same tab. Main thread only.
class HomeWindowController final : public QObject
{
public:
    explicit HomeWindowController(QObject *parent = nullptr);
    ~HomeWindowController() override;

    // Shows the window, brings it to the front and gives it the keyboard; `tab` selects that
    // page, nothing keeps the current one.
    void show(std::optional<HomeViewModel::Tab> tab);
    void close();

    QQuickWindow *window() const { return window_; }
    HomeViewModel *model() const { return model_; }

private:
    HomeViewModel *model_;
    QPointer<QQuickWindow> window_;
};
