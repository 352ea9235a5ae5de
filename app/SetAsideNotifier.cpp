#include "SetAsideNotifier.h"

#include "AppLog.h"
#include "DesktopNotifications.h"
#include "HomeNotices.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// The stores the user knows by what they hold. %1 is the kept file; in the texts for other
// files %2 is the file's name.
struct StoreTexts {
    QString fileName;
    QString wholeSummary, wholeBody;   // the store starts again empty or with its defaults
    QString partSummary, partBody;     // only what could not be read was dropped
};

const std::vector<StoreTexts> &storeTexts()
{
    static const std::vector<StoreTexts> table = {
        {u"config.json"_s,
         u"Your settings were reset"_s,
         u"Orvella could not read its settings file, so every setting is back to its default. The old file is kept at %1."_s,
         u"Some settings were reset"_s,
         u"Some values in the settings file could not be read and are back to their defaults. The original file is kept at %1."_s},
        {u"stats.json"_s,
         u"Your statistics were reset"_s,
         u"Orvella could not read its statistics file, so your statistics and history start again from zero. The old file is kept at %1."_s,
         u"Part of your statistics was reset"_s,
         u"Part of the statistics file could not be read and starts again empty. The original file is kept at %1."_s},
        {u"vocabulary2.json"_s,
         u"Your dictionary was reset"_s,
         u"Orvella could not read its dictionary file and started a new one. The old file is kept at %1."_s,
         u"Some dictionary entries were left out"_s,
         u"Some entries of the dictionary file could not be read and were left out. The original file is kept at %1."_s},
        {u"snippets.json"_s,
         u"Your snippets were reset"_s,
         u"Orvella could not read its snippets file and started a new one. The old file is kept at %1."_s,
         u"Some snippets were left out"_s,
         u"Some snippets could not be read and were left out. The original file is kept at %1."_s},
        {u"learned_terms.json"_s,
         u"Learned words were reset"_s,
         u"Orvella could not read its file of learned words and starts learning them again. The old file is kept at %1."_s,
         {}, {}},
        {u"term_frequency.json"_s,
         u"Word counts were reset"_s,
         u"Orvella could not read its word counts and starts counting again. The old file is kept at %1."_s,
         {}, {}},
        // Not a store: the audio a copy that ended without quitting had not transcribed.
        {u"failed_recordings"_s,
         u"Recordings kept from before Orvella ended"_s,
         u"Orvella ended before it could transcribe what you last dictated. The recording is kept in %1."_s,
         {}, {}},
        {u"voice_profile.json"_s,
         u"Your voice profile was reset"_s,
         u"Orvella could not read your voice profile; record it again in Settings \u2192 Voice. The old file is kept at %1."_s,
         {}, {}},
    };
    return table;
}

const StoreTexts otherFile = {
    {},
    u"A file was reset"_s,
    u"Orvella could not read %2 and started a new one. The old file is kept at %1."_s,
    u"A file was partly reset"_s,
    u"Part of %2 could not be read and was left out. The original file is kept at %1."_s};

// A path under the home folder as the user writes it: "~/.murmo/config.json.bad".
QString shownPath(const QString &path)
{
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != u"/"_s && path.startsWith(home + u'/'))
        return u"~"_s + path.mid(home.size());
    return path;
}

// `text` with "%1" replaced by `kept` and "%2" by `fileName`, in one pass: neither value is
// read for placeholders.
QString filled(const QString &text, const QString &kept, const QString &fileName)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && (text[i + 1] == u'1' || text[i + 1] == u'2')) {
            result += text[i + 1] == u'1' ? kept : fileName;
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace

SetAsideNotifier::SetAsideNotifier(QObject *parent)
    : QObject(parent)
    , notifications_(new DesktopNotifications(this))
{
    unheard(); // made here, on the main thread
    SetAsideFiles::setListener([guard = QPointer<SetAsideNotifier>(this)](const SetAsideFiles::Notice &notice) {
        if (guard)
            guard->show(notice);
    });
}

SetAsideNotifier::~SetAsideNotifier()
{
    SetAsideFiles::setListener({});
}

SetAsideNotifier::Text SetAsideNotifier::textFor(const SetAsideFiles::Notice &notice)
{
    const QString fileName = QFileInfo(notice.path).fileName();
    if (notice.cause == SetAsideFiles::Cause::ContinuesAnotherVersion) {
        // Nothing was unreadable: the statistics' journal was written over a file that has been
        // replaced since (the only store that keeps changes apart from its file).
        return {u"Some dictations were kept aside"_s,
                filled(u"Orvella found dictations recorded over an earlier copy of its statistics file, which "
                       u"has been replaced since (a backup put back, or another program), and kept them aside "
                       u"rather than count them twice. They are kept at %1."_s,
                       shownPath(notice.keptAt), fileName)};
    }
    const StoreTexts *texts = &otherFile;
    for (const StoreTexts &store : storeTexts()) {
        if (store.fileName == fileName)
            texts = &store;
    }
    // A store with no words for a partial loss of its own is told of in the general words.
    const bool part = notice.stillUsed == SetAsideFiles::StillUsed::TheReadableRest;
    if (part && texts->partSummary.isEmpty())
        texts = &otherFile;
    const QString kept = shownPath(notice.keptAt);
    if (part)
        return {texts->partSummary, filled(texts->partBody, kept, fileName)};
    return {texts->wholeSummary, filled(texts->wholeBody, kept, fileName)};
}

void SetAsideNotifier::show(const SetAsideFiles::Notice &notice)
{
    const Text text = textFor(notice);
    DesktopNotifications::Request request;
    request.appIcon = u"orvella"_s;
    request.summary = text.summary;
    request.body = text.body;
    request.hints.insert(u"desktop-entry"_s, u"orvella"_s);
    notifications_->notify(request, [path = notice.keptAt, text](uint id) {
        if (id != 0)
            return;
        appLog(u"[Murmo] ERROR: no notification server took the notice that %1 was set aside"_s.arg(path));
        unheard().post({.summary = text.summary, .body = text.body});
    });
}

HomeNotices &SetAsideNotifier::unheard()
{
    // Never deleted: a window built late at exit still finds it.
    static HomeNotices *board = new HomeNotices;
    return *board;
}
