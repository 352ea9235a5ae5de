#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlIncubator>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlComponent;
class QQuickItem;

// Builds one piece of a page table (PageEntry.h) without holding the window up: the piece's QML
// is compiled on the engine's loader thread, then its objects are made in slices between the
// window's frames by the engine's incubation controller.
// PageHost.qml uses it for a host with `asynchronous` set; the piece waits, hidden, under
// `holder` until it is complete, then `built` hands it over.
//
// The engine's incubation controller is the holder's window's when the engine has none.
//
// A new build() or cancel() drops a build under way, and so does the end of the `host` or
// `page` object it was given: the part made so far is deleted, and `built` is not emitted for
// it. An engine without an incubation controller builds at once (`built` is emitted inside
// build(), as QQmlIncubator does there).
class PageBuilder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The item a piece is placed under while it is built: the host keeps it hidden.
    Q_PROPERTY(QQuickItem *holder READ holder WRITE setHolder NOTIFY holderChanged)
    // Whether a piece takes the holder's whole size while it is built (pages, screens, steps)
    // or only its width (cards), as its host will place it.
    Q_PROPERTY(bool fill READ fill WRITE setFill NOTIFY fillChanged)
    // True from build() until the piece is handed over, dropped or failed.
    Q_PROPERTY(bool building READ building NOTIFY buildingChanged)

public:
    explicit PageBuilder(QObject *parent = nullptr);
    ~PageBuilder() override;

    QQuickItem *holder() const { return holder_; }
    void setHolder(QQuickItem *holder);
    bool fill() const { return fill_; }
    void setFill(bool fill);
    bool building() const { return building_; }

    // Starts building the piece of `source` with its two properties `host` and `page`.
    Q_INVOKABLE void build(const QUrl &source, QObject *host, QObject *page);
    // Drops the build under way, if any.
    Q_INVOKABLE void cancel();

signals:
    void holderChanged();
    void fillChanged();
    void buildingChanged();
    // The piece is complete. Its QObject parent is this builder and its visual parent the
    // holder; the receiver takes it (gives it another parent) at once.
    void built(QQuickItem *piece);

private:
    class Incubator;

    void compiled();
    void incubated(QQmlIncubator::Status status);
    void fail(const QString &reason);
    void setBuilding(bool building);
    void retireIncubator();

    QPointer<QQuickItem> holder_;
    QUrl source_;
    QPointer<QObject> host_;
    QPointer<QObject> page_;
    std::unique_ptr<QQmlComponent> component_;
    std::unique_ptr<Incubator> incubator_;
    QMetaObject::Connection hostGone_;
    QMetaObject::Connection pageGone_;
    bool fill_ = false;
    bool building_ = false;
};
