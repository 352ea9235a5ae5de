// orvella-home-demo: the main window on one page or in one state, in a temporary home folder
// seeded with settings (nothing of the user's is read or written; the keyring is a map).
//   orvella-home-demo [--page NAME] [--screenshot FILE] [--settle-ms N]
//   orvella-home-demo --list      (the page names, one a line)
// With --screenshot the window is drawn, left to settle, written to FILE, and the program exits
// (status 1 when the file could not be written). An unknown NAME lists the pages.
//
// Adding a page or state: one line in pages() below.
#include "SoundServerChoice.h"
#include "WindowServices.h"
#include "Config.h"
#include "DataFolder.h"
#include "DemoMain.h"
#include "HomeServices.h"
#include "HomeWindowController.h"
#include "CustomVocabularyCardViewModel.h"
#include "ProfessionCardViewModel.h"
#include "SettingsTab.h"
#include "SnippetStore.h"
#include "SnippetsViewModel.h"
#include "VocabularyStore.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct Demo
{
    HomeTab tab = HomeTab::Dashboard;
    QHash<QString, QString> keychain;
    HomeWindowController *controller = nullptr;

    void signIn(const QString &name, const QString &email)
    {
        keychain[u"google_refresh_token"_s] = u"demo"_s;
        keychain[u"google_user_name"_s] = name;
        keychain[u"google_user_email"_s] = email;
    }
    // The settings page on screen (null on another tab).
    SettingsTab *settingsPage() const { return qobject_cast<SettingsTab *>(controller->model()->page()); }

    // A card's view model on the settings page on screen.
    template<typename Model>
    Model *card() const { return settingsPage()->cards()->findChild<Model *>(); }

    // Scrolls the page's column to its end, where the snippet form and the glossary card are.
    void scrollPageToEnd() const
    {
        // Once the page is laid out: the settings page's scroll view moves its flickable.
        QTimer::singleShot(400, controller->window(), [window = controller->window()] {
            QQuickItem *scroll = nullptr;
            QList<QQuickItem *> pending{window->contentItem()};
            while (!pending.isEmpty() && !scroll) {
                QQuickItem *item = pending.takeFirst();
                if (item->objectName() == u"settingsScroll"_s)
                    scroll = item;
                pending.append(item->childItems());
            }
            auto *column = scroll ? scroll->property("contentItem").value<QQuickItem *>() : nullptr;
            if (column)
                column->setProperty("contentY", std::max(0.0, column->property("contentHeight").toReal() - column->height()));
        });
    }

    // The Writing section with the profile editor open and these chips selected.
    void openProfileEditor(const QList<int> &practiceAreas, const QList<int> &specialties, const QList<int> &dictationTypes) const
    {
        settingsPage()->setSection(SettingsSection::Writing);
        auto *profession = card<ProfessionCardViewModel>();
        profession->openProfileEditor();
        ProfileEditorViewModel *editor = profession->editor();
        for (int row : practiceAreas)
            editor->practiceAreas()->toggle(row);
        for (int row : specialties)
            editor->specialties()->toggle(row);
        for (int row : dictationTypes)
            editor->dictationTypes()->toggle(row);
    }
};

// No words, rules, snippets or profession terms.
void emptyDictionary()
{
    Config &config = Config::shared();
    config.setCustomVocabulary({});
    config.setProfessionVocabulary({});
    config.setProfession(u"developer"_s);
    config.saveInBackground();
}

// A settings file with values the pickers have no entry of (an older or newer program's).
void unknownValues()
{
    Config &config = Config::shared();
    config.setHotkey(u"zz_unknown"_s);
    config.setLanguage(u"klingon"_s);
    config.setSmartRewriteStyle(u"zz"_s);
    config.setSttEngine(u"whisper"_s);
    config.setProfession(u"zz_retired"_s);
    config.saveInBackground();
}

// A lawyer's dictionary: words, manual and learned rules with hits, snippets, profession terms.
void fullDictionary()
{
    Config &config = Config::shared();
    config.setProfession(u"lawyer"_s);
    config.setProfessionVocabulary({u"estoppel"_s, u"res judicata"_s, u"voir dire"_s, u"habeas corpus"_s});
    config.setCustomVocabulary({});
    config.saveInBackground();
    VocabularyStore &vocabulary = VocabularyStore::shared();
    vocabulary.add(u"Kubernetes"_s, {u"cooper netties"_s, u"cube ernest"_s}, u"learned"_s);
    vocabulary.addWords({u"Orvella"_s, u"PostgreSQL"_s, u"Grafana"_s}, u"manual"_s);
    vocabulary.add(u"PostgreSQL"_s, {u"post gress"_s}, u"manual"_s);
    vocabulary.apply(u"deploy to cooper netties and post gress and cube ernest"_s);
    SnippetStore &snippets = SnippetStore::shared();
    snippets.add(u"my signature"_s, u"Best regards,\nAda Lovelace\nAnalytical Engines Ltd."_s);
    snippets.add(u"standard disclaimer"_s, u"This message is confidential and intended only for the addressee."_s);
    snippets.expand(u"my signature"_s);
    vocabulary.waitForWrites();
    snippets.waitForWrites();
}

// Rules of every length: short ones, which are drawn whole, and one too long for its row, cut
// at its end with the whole rule over it under the pointer.
void rulesShortAndLong()
{
    VocabularyStore &vocabulary = VocabularyStore::shared();
    vocabulary.add(u"Term11"_s, {u"term variant 0"_s}, u"manual"_s);
    vocabulary.add(u"Kubernetes"_s, {u"cooper netties"_s, u"cube ernest"_s}, u"learned"_s);
    vocabulary.add(u"Anglo-Norman Analytical Engines and Difference Machines Incorporated"_s,
                   {u"anglo norman analytical engines and difference machines incorporated of london"_s}, u"manual"_s);
    vocabulary.waitForWrites();
}

// A folder in place of a store's file: its writes fail from now on (as on a disk that refuses
// them), and the page says so.
void unwritable(const QString &fileName)
{
    const QString path = DataFolder::filePath(fileName);
    QFile::remove(path);
    QDir().mkpath(path);
}

struct DemoPage
{
    QString name;
    // Before the window is built: the tab, the keyring, files in the home folder.
    std::function<void(Demo &)> prepare;
    // Once the window is shown: a section, a toast.
    std::function<void(Demo &)> shown = {};
};

const std::vector<DemoPage> &pages()
{
    static const std::vector<DemoPage> table{
        {u"dashboard"_s, [](Demo &d) { d.tab = HomeTab::Dashboard; }},
        {u"history"_s, [](Demo &d) { d.tab = HomeTab::History; }},
        {u"meetings"_s, [](Demo &d) { d.tab = HomeTab::Meeting; }},
        {u"dictionary"_s, [](Demo &d) { d.tab = HomeTab::Dictionary; }},
        {u"settings"_s, [](Demo &d) { d.tab = HomeTab::Settings; }},
        {u"settings-writing"_s, [](Demo &d) { d.tab = HomeTab::Settings; },
         [](Demo &d) { d.settingsPage()->setSection(SettingsSection::Writing); }},
        {u"settings-voice"_s, [](Demo &d) { d.tab = HomeTab::Settings; },
         [](Demo &d) { d.settingsPage()->setSection(SettingsSection::Voice); }},
        {u"settings-account"_s, [](Demo &d) { d.tab = HomeTab::Settings; },
         [](Demo &d) { d.settingsPage()->setSection(SettingsSection::Account); }},
        {u"signed-in"_s, [](Demo &d) { d.signIn(u"ada lovelace"_s, u"ada.lovelace@analytical-engine.example"_s); }},
        {u"toast"_s, [](Demo &d) { d.tab = HomeTab::Settings; },
         [](Demo &d) { d.settingsPage()->presentToast(u"Play sounds on"_s); }},
        // The Dictionary page and the profession card (see the dictionary helpers below).
        {u"dictionary-empty"_s, [](Demo &d) { d.tab = HomeTab::Dictionary; emptyDictionary(); }},
        {u"dictionary-full"_s, [](Demo &d) { d.tab = HomeTab::Dictionary; fullDictionary(); }},
        {u"dictionary-rules"_s, [](Demo &d) { d.tab = HomeTab::Dictionary; emptyDictionary(); rulesShortAndLong(); }},
        {u"dictionary-glossary"_s, [](Demo &d) { d.tab = HomeTab::Dictionary; fullDictionary(); },
         [](Demo &d) { d.scrollPageToEnd(); }},
        {u"snippet-warning"_s, [](Demo &d) { d.tab = HomeTab::Dictionary; emptyDictionary(); },
         [](Demo &d) { d.card<SnippetsViewModel>()->setNewTrigger(u"  Hello "_s); d.scrollPageToEnd(); }},
        {u"snippet-error"_s, [](Demo &d) { d.tab = HomeTab::Dictionary; emptyDictionary(); },
         [](Demo &d) {
             auto *snippets = d.card<SnippetsViewModel>();
             snippets->setNewTrigger(u"\n"_s);
             snippets->setNewBody(u"Best regards,\nAda"_s);
             snippets->addSnippet();
             d.scrollPageToEnd();
         }},
        // Changes the Dictionary page could not write: the rule and the words stay typed, told why.
        {u"dictionary-unsaved"_s, [](Demo &d) { d.tab = HomeTab::Dictionary; fullDictionary(); },
         [](Demo &d) {
             unwritable(u"vocabulary2.json"_s);
             auto *words = d.card<CustomVocabularyCardViewModel>();
             words->setCustomText(words->customText() + u", Loki"_s);
             words->finishCustomEditing();
             words->rules()->setNewVariant(u"graph ana"_s);
             words->rules()->setNewWord(u"Grafana"_s);
             words->rules()->addRule();
         }},
        {u"snippet-unsaved"_s, [](Demo &d) { d.tab = HomeTab::Dictionary; emptyDictionary(); },
         [](Demo &d) {
             unwritable(u"snippets.json"_s);
             auto *snippets = d.card<SnippetsViewModel>();
             snippets->setNewTrigger(u"my address"_s);
             snippets->setNewBody(u"1 Main Street, Springfield"_s);
             snippets->addSnippet();
             d.scrollPageToEnd();
         }},
        // Stored values no picker entry has: each picker shows what is in effect.
        {u"settings-unknown"_s, [](Demo &d) { d.tab = HomeTab::Settings; unknownValues(); }},
        {u"settings-writing-unknown"_s, [](Demo &d) { d.tab = HomeTab::Settings; unknownValues(); },
         [](Demo &d) { d.settingsPage()->setSection(SettingsSection::Writing); }},
        {u"profile-lawyer"_s, [](Demo &d) { d.tab = HomeTab::Settings; Config::shared().setProfession(u"lawyer"_s); },
         [](Demo &d) { d.openProfileEditor({0, 3}, {1}, {0, 2}); }},
        {u"profile-writer"_s, [](Demo &d) { d.tab = HomeTab::Settings; Config::shared().setProfession(u"writer"_s); },
         [](Demo &d) { d.openProfileEditor({}, {2}, {0}); }},
    };
    return table;
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything computes a path from $HOME.
    QTemporaryDir home(QDir::tempPath() + u"/orvella-home-demo-XXXXXX"_s);
    if (!home.isValid()) {
        std::fprintf(stderr, "orvella-home-demo: no temporary folder\n");
        return 1;
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.path() + u"/.local/state"_s));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + u"/.config"_s));

    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"orvella-home-demo"_s);
    app.setQuitOnLastWindowClosed(true);

    const DemoMain demo(app, {.description = u"The Orvella main window on one page or in one state."_s,
                              .defaultSettleMs = 1200,
                              .options = {{u"page"_s, u"The page or state to show."_s, u"name"_s, u"dashboard"_s},
                                          {u"list"_s, u"Print the page names and exit."_s},
                                          {u"no-tray"_s, u"As on a desktop without a tray: the sidebar offers Quit."_s}}});
    if (demo.parser().isSet(u"list"_s)) {
        for (const DemoPage &entry : pages())
            std::printf("%s\n", qPrintable(entry.name));
        return 0;
    }
    const QString name = demo.value(u"page"_s);
    const DemoPage *page = nullptr;
    for (const DemoPage &entry : pages()) {
        if (entry.name == name)
            page = &entry;
    }
    if (!page) {
        std::fprintf(stderr, "orvella-home-demo: unknown page \"%s\"; one of:", qPrintable(name));
        for (const DemoPage &entry : pages())
            std::fprintf(stderr, " %s", qPrintable(entry.name));
        std::fprintf(stderr, "\n");
        return 2;
    }

    // Seeded settings: a profession, some vocabulary.
    Config &config = Config::shared();
    config.setProfession(u"developer"_s);
    config.setCustomVocabulary({u"Orvella"_s, u"Kubernetes"_s, u"PostgreSQL"_s});
    config.saveInBackground();

    Demo state;
    page->prepare(state);
    SoundServerChoice::install(); // the microphone as the program sees it
    HomeServices services = WindowServices::home();
    services.keychainLoad = [&state](const QString &key) -> std::optional<QString> {
        auto it = state.keychain.constFind(key);
        return it == state.keychain.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
    services.keychainRemove = [&state](const QString &key) { state.keychain.remove(key); };
    if (demo.parser().isSet(u"no-tray"_s)) {
        services.quit = [] { QCoreApplication::quit(); };
        services.trayShown = [] { return false; };
    }

    HomeWindowController controller(services);
    state.controller = &controller;
    controller.show(state.tab);
    if (!controller.window())
        return 1;
    if (page->shown)
        page->shown(state);

    if (demo.screenshot())
        demo.grabAfterSettle(controller.window(), DemoMain::settled(controller.window()));
    return app.exec();
}
