#include "PageBuilder.h"

#include "QmlCompiles.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

class PageBuilder::Incubator final : public QQmlIncubator
{
public:
    explicit Incubator(PageBuilder &builder) : QQmlIncubator(Asynchronous), builder_(builder) {}

protected:
    void setInitialState(QObject *object) override
    {
        // Owned by the builder (so that dropping it, or the builder, deletes it) and placed in
        // the hidden holder, at the holder's size, so that its bindings see a parent and a size.
        object->setParent(&builder_);
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            item->setParentItem(builder_.holder_);
            if (QQuickItem *holder = builder_.holder_) {
                if (builder_.fill_)
                    item->setSize(holder->size());
                else
                    item->setWidth(holder->width());
            }
        }
    }
    void statusChanged(Status status) override { builder_.incubated(status); }

private:
    PageBuilder &builder_;
};

PageBuilder::PageBuilder(QObject *parent) : QObject(parent) {}

PageBuilder::~PageBuilder()
{
    // Before the members go: an incubation under way would otherwise go on without us.
    cancel();
}

void PageBuilder::setHolder(QQuickItem *holder)
{
    if (holder_ == holder)
        return;
    holder_ = holder;
    emit holderChanged();
}

void PageBuilder::setFill(bool fill)
{
    if (fill_ == fill)
        return;
    fill_ = fill;
    emit fillChanged();
}

void PageBuilder::build(const QUrl &source, QObject *host, QObject *page)
{
    cancel();
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) {
        fail(u"no QML engine to build it in"_s);
        return;
    }
    source_ = source;
    host_ = host;
    page_ = page;
    // A piece whose host or page goes while it is built would only show dead bindings.
    if (host)
        hostGone_ = connect(host, &QObject::destroyed, this, &PageBuilder::cancel);
    if (page)
        pageGone_ = connect(page, &QObject::destroyed, this, &PageBuilder::cancel);
    setBuilding(true);
    // Compiled on the loader thread the first time; a file compiled before is ready at once.
    component_ = std::make_unique<QQmlComponent>(engine, source, QQmlComponent::Asynchronous);
    if (component_->isLoading()) {
        QmlCompiles::track(component_.get());
        connect(component_.get(), &QQmlComponent::statusChanged, this, &PageBuilder::compiled);
    } else
        compiled();
}

void PageBuilder::compiled()
{
    if (!component_ || component_->isLoading())
        return;
    if (!component_->isReady()) {
        fail(component_->errorString().trimmed());
        return;
    }
    // The window that will show the piece drives the building when the engine has no driver
    // (only a QQuickView installs its own; the program's windows are QML windows). The window
    // takes it away again when it goes.
    QQmlEngine *engine = component_->engine();
    if (!engine->incubationController() && holder_ && holder_->window())
        engine->setIncubationController(holder_->window()->incubationController());
    retireIncubator();
    incubator_ = std::make_unique<Incubator>(*this);
    QVariantMap properties{{u"host"_s, QVariant::fromValue<QObject *>(host_.data())},
                           {u"page"_s, QVariant::fromValue<QObject *>(page_.data())}};
    incubator_->setInitialProperties(properties);
    component_->create(*incubator_, qmlContext(this));
}

void PageBuilder::incubated(QQmlIncubator::Status status)
{
    if (status == QQmlIncubator::Error) {
        QStringList reasons;
        for (const QQmlError &error : incubator_->errors())
            reasons << error.toString();
        fail(reasons.join(u"; "_s));
        return;
    }
    if (status != QQmlIncubator::Ready)
        return;
    auto *piece = qobject_cast<QQuickItem *>(incubator_->object());
    if (!piece) {
        delete incubator_->object();
        fail(u"the piece is not an item"_s);
        return;
    }
    disconnect(hostGone_);
    disconnect(pageGone_);
    // From here on the piece is like one made by createObject(): its host may destroy() it.
    QQmlEngine::setObjectOwnership(piece, QQmlEngine::JavaScriptOwnership);
    setBuilding(false);
    emit built(piece);
}

void PageBuilder::cancel()
{
    disconnect(hostGone_);
    disconnect(pageGone_);
    if (incubator_) {
        // Aborts the incubation and deletes the part made so far; the incubator itself stays
        // until the next build, since this may run inside one of its own callbacks.
        if (incubator_->isLoading())
            incubator_->clear();
    }
    if (component_)
        component_->disconnect(this);
    setBuilding(false);
}

void PageBuilder::retireIncubator()
{
    // Deleted later: this may run inside one of the incubator's own callbacks (a piece handed
    // over whose receiver builds the next one at once).
    if (Incubator *old = incubator_.release())
        QMetaObject::invokeMethod(QCoreApplication::instance(), [old] { delete old; }, Qt::QueuedConnection);
}

void PageBuilder::fail(const QString &reason)
{
    qWarning().noquote() << "[Murmo] ERROR:" << source_.toString() + u": "_s + reason;
    cancel();
}

void PageBuilder::setBuilding(bool building)
{
    if (building_ == building)
        return;
    building_ = building;
    emit buildingChanged();
}
