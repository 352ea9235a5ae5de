#pragma once

#include "PageEntry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>

// Makes, parents, keeps and drops the view models of one host's pages by their entries'
// `lifetime` (PageEntry.h): every host keeps its pages through one of these.
//
// The host says what ends, the keeper does the rest:
//   - page() gives the model of an entry: the one kept for it (or for an entry of the same key
//     with the same `sharedModel` name), else a new one from the entry's factory, whose parent
//     becomes `owner` (an entry without a factory, or a factory that gives null, gives null).
//     Two reads within a lifetime give the same model. Entries that share one model should have
//     one lifetime: it goes when the first ends.
//   - endVisit(): what was on screen goes (another page, screen or step comes): per-visit
//     models go, once the value it returns goes.
//   - endSection(): the section goes (another tab of the window, another settings section):
//     per-visit and per-section models go, once the value it returns goes.
//   - a model kept once goes with `owner`.
// A host whose pages are sections (the main window's tabs, the settings sections) ends a
// section on each change; a host that shows one page of its section at a time (the meetings
// tab's screens, the onboarding's steps) ends a visit, and its per-section models live as
// long as it does. An entry without a lifetime lives per visit.
//
// A model goes with `Drop::Later` on the next pass of the event loop (deleteLater) after its
// Leaving goes: the view may bind it until its items, which QML deletes the same way once the
// host has told it of the change, have gone. With `Drop::Now` it goes as its Leaving goes: for
// a host whose view takes the model it shows with keepWith(), so that only a model no view
// holds is left to drop. A model given another parent (keepWith, or by anyone) is
// not deleted by the keeper: it goes with that parent.
//
// Main thread only. `owner` outlives the keeper (the keeper is a member of the owner or of one
// of its children).
template<typename Entry>
class PageKeeper
{
public:
    enum class Drop { Later, Now };

    explicit PageKeeper(QObject *owner, Drop drop = Drop::Later) : owner_(owner), drop_(drop) {}
    PageKeeper(const PageKeeper &) = delete;
    PageKeeper &operator=(const PageKeeper &) = delete;

    template<typename Services, typename Host>
    QObject *page(const Entry &entry, const Services &services, Host &&host)
    {
        for (const Kept &kept : kept_) {
            if (!kept.model || kept.key != entry.key)
                continue;
            if (kept.qmlFile == entry.qmlFile || (!entry.sharedModel.isEmpty() && kept.sharedModel == entry.sharedModel))
                return kept.model;
        }
        if (!entry.makeModel)
            return nullptr;
        QObject *model = entry.makeModel(services, std::forward<Host>(host));
        if (!model)
            return nullptr;
        model->setParent(owner_);
        kept_.append({entry.key, entry.qmlFile, entry.sharedModel, entry.lifetime, model});
        return model;
    }

    // The models whose lifetime ended, taken from the keeper: they go as this value goes, so a
    // host keeps it until its view has let them go (to the end of the function that changes the
    // page), or drops it at once.
    class Leaving
    {
    public:
        Leaving(Leaving &&) = default;
        Leaving &operator=(Leaving &&) = delete;
        Leaving(const Leaving &) = delete;
        ~Leaving()
        {
            for (const QPointer<QObject> &model : models_) {
                if (!model)
                    continue;
                if (drop_ == Drop::Now)
                    delete model;
                else
                    model->deleteLater();
            }
        }

    private:
        friend class PageKeeper;
        Leaving(Drop drop, QList<QPointer<QObject>> models) : drop_(drop), models_(std::move(models)) {}

        Drop drop_;
        QList<QPointer<QObject>> models_;
    };

    Leaving endVisit() { return take(false); }
    Leaving endSection() { return take(true); }

    // `model` goes with `holder` (the item that shows it, which may outlive the visit while it
    // fades out) instead of with the end of its lifetime. Only a model this keeper made and
    // still holds moves; reads within its lifetime still give it.
    void keepWith(QObject *model, QObject *holder)
    {
        if (model && holder && model->parent() == owner_)
            model->setParent(holder);
    }

private:
    struct Kept
    {
        decltype(Entry::key) key;
        QString qmlFile;
        QString sharedModel;
        PageLifetime lifetime;
        QPointer<QObject> model;
    };

    Leaving take(bool sectionEnds)
    {
        QList<QPointer<QObject>> going;
        QList<Kept> staying;
        for (const Kept &kept : std::as_const(kept_)) {
            const bool ends = kept.lifetime == PageLifetime::Unset || kept.lifetime == PageLifetime::PerVisit
                              || (sectionEnds && kept.lifetime == PageLifetime::PerSection);
            if (kept.model && !ends)
                staying.append(kept);
            else if (kept.model && kept.model->parent() == owner_ && !going.contains(kept.model))
                going.append(kept.model); // once, though several entries share it
        }
        kept_ = std::move(staying);
        return Leaving(drop_, std::move(going));
    }

    QObject *const owner_;
    const Drop drop_;
    QList<Kept> kept_;
};
