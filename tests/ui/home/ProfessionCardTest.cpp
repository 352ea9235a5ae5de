// The profession card and the profile editor over a settings file in a temporary folder; the
// profile sync against the fake backend.
#include "BackendClient.h"
#include "Config.h"
#include "FakeHttpServer.h"
#include "HomeViewModel.h"
#include "NotificationCenter.h"
#include "ProfessionCardViewModel.h"
#include "ProfessionData.h"
#include "SyncProfileTask.h"
#include "Tasks.h"
#include "TestEnvironment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace Qt::StringLiterals;
using json = nlohmann::json;

// Drives the card's view model through its public calls and checks four results: the labels it
// shows, the toasts it raises, the settings written to disk and the snapshots handed to the
// profile sync. Each test builds a fixture whose callbacks write to one shared Config and record
// toasts and syncs in lists, so a pick runs from the view model through a callback to the config
// and back as changed texts. Most tests pick a profession first, then open the editor or change
// the config directly. The last one swaps the recording sync for a real client talking to a local
// server. The printer here lets a failed comparison show a QString as quoted text.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// A card over its own settings file; the settings model's profession and mode setters are
// stood in for by what they do to the settings (the starter vocabulary, then a save), the other
// settings go through the real settings model.
struct Card {
    // Members are built in this order and destroyed in reverse. The folder must exist before the
    // config takes a path in it, and the model goes first, while the config and the lists its
    // callbacks write to are still alive.
    QTemporaryDir dir;
    Config config{dir.filePath(u"config.json"_s)};
    NotificationCenter notifications;
    HomeViewModel settings{HomeServices{.config = &config, .notifications = &notifications}};
    QStringList toasts;
    // One snapshot for each sync, taken at the moment of the call, so a test can tell what the
    // settings already held when the sync was asked for.
    QList<Config::Values> syncs;
    ProfessionCardServices services;
    std::unique_ptr<ProfessionCardViewModel> model;

    // The callbacks capture this and are all filled in before the model is built from them, so a
    // Card has to stay where it was constructed.
    Card()
    {
        services.config = &config;
        services.setSetting = [this](const QString &setting, const QVariant &value) {
            // A setting the real model refuses fails the running test here, with the setting's
            // name in the message.
            EXPECT_TRUE(settings.setSetting(setting, value)) << setting.toStdString();
        };
        services.setProfession = [this](const QString &id) {
            config.setProfession(id);
            config.setProfessionVocabulary(ProfessionData::forProfession(id).starterVocabulary);
            config.saveInBackground();
            // Flushing inside the callback means the file is already up to date when the card goes
            // on to its next step.
            config.flush();
        };
        services.setDictationMode = [this](const QString &mode) {
            config.setDictationMode(mode);
            config.saveInBackground();
            config.flush();
        };
        services.presentToast = [this](const QString &text) { toasts.append(text); };
        services.syncProfile = [this] { syncs.append(config.snapshot()); };
        model = std::make_unique<ProfessionCardViewModel>(services);
    }

    // Looks the row up by id, so tests don't depend on the order of the list. An unknown id fails
    // the test, but FAIL only leaves this function; the caller carries on.
    void pick(const QString &id)
    {
        const auto &options = ProfileOptions::professions();
        for (qsizetype i = 0; i < options.size(); ++i) {
            if (options.at(i).id == id)
                return model->selectProfession(int(i));
        }
        FAIL() << "no profession " << id.toStdString();
    }

    // The file as the card left it, once its background save is written.
    Config stored()
    {
        // Without the flush the second Config could read the file before the pending save reached
        // it. Reading it afresh proves the values are on disk and not just in memory.
        config.flush();
        return Config(config.path());
    }
};

// Collects the titles in row order, so comparing the result checks the order of the chips as well
// as their texts.
QStringList titles(ProfileChipListModel *chips)
{
    QStringList result;
    for (int row = 0; row < chips->rowCount(); ++row)
        result.append(chips->data(chips->index(row), ProfileChipListModel::TitleRole).toString());
    return result;
}

} // namespace

TEST(ProfessionCardTest, NotSetOnlyWhileNothingIsChosen)
{
    Card c;
    ProfessionCardViewModel &card = *c.model;
    // Eleven professions plus the "Not set" entry make 12, which puts "Not set" last at index 11.
    // Once something is picked the entry goes and 11 labels remain.
    EXPECT_EQ(card.professionLabels().size(), 12);
    EXPECT_EQ(card.professionLabels().last(), u"Not set"_s);
    EXPECT_EQ(card.professionIndex(), 11);
    EXPECT_EQ(card.summary(), QString());
    EXPECT_FALSE(card.showsModeRow());
    EXPECT_EQ(card.professionLabels().at(6), u"Writer / Journalist"_s);

    card.selectProfession(11);  // "Not set" cannot be picked
    EXPECT_TRUE(c.toasts.isEmpty());

    c.pick(u"writer"_s);
    EXPECT_EQ(card.professionLabels().size(), 11);
    EXPECT_FALSE(card.professionLabels().contains(u"Not set"_s));
    // The toast uses a shorter name than the list, where the same entry reads "Writer /
    // Journalist".
    EXPECT_EQ(c.toasts, QStringList{u"Profession: Writer"_s});
    EXPECT_TRUE(card.showsModeRow());
}

TEST(ProfessionCardTest, ChangingTheProfessionResetsTheDetailsAndSyncs)
{
    Card c;
    ProfessionCardViewModel &card = *c.model;
    c.pick(u"doctor"_s);
    c.config.setProfessionSpecialties({u"cardiology"_s});
    c.config.setDictationTypes({u"emails"_s, u"clinical_notes"_s});
    c.config.setProfessionRole(u"attending"_s);
    c.config.setLawyerPracticeAreas({u"tax"_s});
    c.config.saveInBackground();
    c.config.flush();
    // The summary is the profession, the specialties and the dictation types, joined by dots. The
    // stored role and the practice area "tax" do not appear in it for a doctor.
    EXPECT_EQ(card.summary(), u"Doctor · Cardiology · emails, clinical notes"_s);
    EXPECT_EQ(card.detailsLine(), u"Cardiology · emails, clinical notes"_s);

    // The first pick already left a toast and a sync; clearing both lets the checks below count
    // just the change to developer.
    c.syncs.clear();
    c.toasts.clear();
    c.pick(u"developer"_s);
    const Config stored = c.stored();
    EXPECT_EQ(stored.profession(), u"developer"_s);
    EXPECT_TRUE(stored.professionSpecialties().isEmpty());
    EXPECT_TRUE(stored.dictationTypes().isEmpty());
    EXPECT_EQ(stored.professionRole(), QString());
    EXPECT_EQ(stored.lawyerPracticeAreas(), QStringList{u"tax"_s});  // only "lawyer" empties them
    EXPECT_EQ(stored.professionVocabulary(), ProfessionData::forProfession(u"developer"_s).starterVocabulary);
    EXPECT_EQ(card.summary(), u"Software Developer"_s);
    EXPECT_EQ(card.detailsLine(), ProfessionCardViewModel::detailsHint);
    EXPECT_EQ(c.toasts, QStringList{u"Profession: Developer"_s});
    // An assertion rather than an expectation, because the next lines index the first element and
    // must not run on an empty list.
    ASSERT_EQ(c.syncs.size(), 1);
    EXPECT_EQ(c.syncs[0].profession, u"developer"_s);
    // The snapshot holds the emptied details, so the reset has to come before the sync; the other
    // way round the doctor's specialties would be sent under the new profession.
    EXPECT_TRUE(c.syncs[0].professionSpecialties.isEmpty());

    // The same profession again does nothing.
    c.config.setProfessionSpecialties({u"rust"_s});
    // "rust" serves as a marker: a repeated pick that ran the reset would wipe it.
    c.pick(u"developer"_s);
    EXPECT_EQ(c.toasts.size(), 1);
    EXPECT_EQ(c.syncs.size(), 1);
    EXPECT_EQ(c.config.professionSpecialties(), QStringList{u"rust"_s});

    c.pick(u"lawyer"_s);
    // Going to lawyer empties the "tax" kept since the doctor step, while leaving lawyer for
    // "other" keeps "ip".
    EXPECT_TRUE(c.stored().lawyerPracticeAreas().isEmpty());
    c.config.setLawyerPracticeAreas({u"ip"_s});
    c.pick(u"other"_s);
    EXPECT_EQ(c.stored().lawyerPracticeAreas(), QStringList{u"ip"_s});
    EXPECT_FALSE(card.showsModeRow());
    EXPECT_EQ(c.toasts.last(), u"Profession: Other"_s);
    // Developer, lawyer and other gave one sync each; the repeated developer pick added none.
    EXPECT_EQ(c.syncs.size(), 3);
    EXPECT_EQ(card.summary(), u"Other"_s);
}

TEST(ProfessionCardTest, ModeRowTextsAndToasts)
{
    Card c;
    c.pick(u"pm"_s);
    ProfessionCardViewModel &card = *c.model;
    EXPECT_EQ(card.modeIndex(), 0);
    EXPECT_EQ(card.modeExplanation(), u"Professional context active — vocabulary and formatting tailored to your role"_s);
    c.syncs.clear();
    card.selectMode(1);
    EXPECT_EQ(c.stored().dictationMode(), u"personal"_s);
    EXPECT_EQ(card.modeExplanation(), u"Personal mode — regular Orvella, no profession-specific processing"_s);
    card.selectMode(0);
    // The first toast belongs to the profession pick, so the comparison starts at the second.
    EXPECT_EQ(c.toasts.mid(1), (QStringList{u"Personal mode"_s, u"Professional mode"_s}));
    EXPECT_TRUE(c.syncs.isEmpty());  // a mode change sends nothing
}

// The card shows what is stored, whoever stored it (the tray's mode switch, onboarding, another
// program), and announces it; a stored profession outside the list works as the default profile
// and shows as Other.
TEST(ProfessionCardTest, TheCardFollowsTheSettingsWhoeverChangedThem)
{
    Card c;
    ProfessionCardViewModel &card = *c.model;
    // Picked before the signals are connected, so the counters start from zero for the changes
    // made below.
    c.pick(u"developer"_s);
    int modeChanges = 0;
    int professionChanges = 0;
    int detailChanges = 0;
    // Declared after the counters the lambdas write to, so it is destroyed before them and takes
    // the connections with it.
    QObject context;
    QObject::connect(&card, &ProfessionCardViewModel::modeChanged, &context, [&] { ++modeChanges; });
    QObject::connect(&card, &ProfessionCardViewModel::professionChanged, &context, [&] { ++professionChanges; });
    QObject::connect(&card, &ProfessionCardViewModel::detailsChanged, &context, [&] { ++detailChanges; });

    c.config.setDictationMode(u"personal"_s);  // the tray's "Switch to Personal"
    EXPECT_EQ(modeChanges, 1);
    EXPECT_EQ(card.modeIndex(), 1);
    c.config.setProfessionSpecialties({u"cardiology"_s});
    EXPECT_EQ(detailChanges, 1);
    // The specialty gets its label although the stored profession is developer, not doctor.
    EXPECT_EQ(card.detailsLine(), u"Cardiology"_s);
    c.config.setProfession(u"zz_retired"_s);
    EXPECT_EQ(professionChanges, 1);
    // value() gives an empty string for an index out of range, so a wrong index shows up as a
    // failed comparison instead of a crash.
    EXPECT_EQ(card.professionLabels().value(card.professionIndex()), u"Other"_s);
}

TEST(ProfessionCardTest, EditorSectionsFollowTheProfession)
{
    struct Case {
        const char *profession;
        int practiceAreas;  // 0: section hidden
        QString specialtyTitle;
        int specialties;    // 0: section hidden
        int dictationTypes;
    };
    const Case cases[] = {
        {"lawyer", 10, u"Role"_s, 6, 7},   {"designer", 0, u"Role"_s, 5, 6}, {"writer", 0, u"Writing Type"_s, 6, 6},
        {"doctor", 0, u"Specialty"_s, 12, 6}, {"developer", 0, u"Languages"_s, 10, 6}, {"other", 0, u"Role"_s, 0, 6},
    };
    for (const Case &k : cases) {
        // A new card for each case, so no details or open editor carry over from the previous
        // profession.
        Card c;
        c.pick(QString::fromLatin1(k.profession));
        c.model->openProfileEditor();
        ProfileEditorViewModel *editor = c.model->editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->showsPracticeAreas(), k.practiceAreas > 0) << k.profession;
        if (k.practiceAreas > 0) {
            EXPECT_EQ(editor->practiceAreas()->rowCount(), k.practiceAreas) << k.profession;
        }
        EXPECT_EQ(editor->showsSpecialties(), k.specialties > 0) << k.profession;
        // Checked even when the section is hidden: "other" must have no specialty rows at all,
        // though it still has the title "Role".
        EXPECT_EQ(editor->specialties()->rowCount(), k.specialties) << k.profession;
        EXPECT_EQ(editor->specialtyTitle(), k.specialtyTitle) << k.profession;
        EXPECT_EQ(editor->dictationTypes()->rowCount(), k.dictationTypes) << k.profession;
    }
    Card writer;
    writer.pick(u"writer"_s);
    writer.model->openProfileEditor();
    EXPECT_EQ(titles(writer.model->editor()->dictationTypes()),
              (QStringList{u"Emails"_s, u"Messages / Chat"_s, u"Notes"_s, u"Documents / Reports"_s, u"Meeting Notes"_s,
                           u"Creative Writing"_s}));

    // The step from one column to two lies between 227 and 228. A width of 0 still gives one
    // column, so a layout not yet sized never gets zero.
    const std::pair<qreal, int> widths[] = {{0, 1}, {227, 1}, {228, 2}, {380, 3}, {420 - 40, 3}};
    for (const auto &[width, columns] : widths)
        EXPECT_EQ(ProfileEditorViewModel::columnsFor(width), columns) << width;
}

TEST(ProfessionCardTest, DoneStoresInOptionOrderAndClosingStoresNothing)
{
    Card c;
    c.pick(u"lawyer"_s);
    // "retired_area" is an id the editor has no chip for; saving it here puts it in the file
    // before the sheet is opened.
    c.config.setLawyerPracticeAreas({u"tax"_s, u"retired_area"_s});
    c.config.saveInBackground();
    c.config.flush();
    ProfessionCardViewModel &card = *c.model;

    // Closed without "Done": nothing written, the next sheet shows the stored selection again.
    card.openProfileEditor();
    card.editor()->specialties()->toggle(0);
    const QByteArray before = TestEnvironment::readFile(c.config.path());
    card.closeProfileEditor();
    EXPECT_EQ(card.editor(), nullptr);
    EXPECT_EQ(TestEnvironment::readFile(c.config.path()), before);
    card.openProfileEditor();
    ProfileChipListModel *specialties = card.editor()->specialties();
    // Row 0 was toggled in the sheet that was closed, so finding it unselected shows that the new
    // sheet starts from the stored values.
    EXPECT_FALSE(specialties->data(specialties->index(0), ProfileChipListModel::SelectedRole).toBool());

    ProfileEditorViewModel *editor = card.editor();
    // Row 3 is switched on before row 0, yet "partner" is stored ahead of "inhouse": the order
    // comes from the option list, not from the clicks.
    editor->specialties()->toggle(3);        // In-House Counsel
    editor->specialties()->toggle(0);        // Partner
    editor->specialties()->toggle(1);
    editor->specialties()->toggle(1);        // twice: as before
    editor->dictationTypes()->toggle(2);     // Emails
    editor->practiceAreas()->toggle(7);      // Tax off
    editor->practiceAreas()->toggle(0);      // Litigation on
    c.syncs.clear();
    bool closed = false;
    // Connected before done(), which emits the signal while it runs. Afterwards the card has no
    // editor any more, so the old pointer is not used again.
    QObject::connect(editor, &ProfileEditorViewModel::closeRequested, [&] { closed = true; });
    editor->done();
    EXPECT_TRUE(closed);
    EXPECT_EQ(card.editor(), nullptr);
    const Config stored = c.stored();
    EXPECT_EQ(stored.professionSpecialties(), (QStringList{u"partner"_s, u"inhouse"_s}));
    EXPECT_EQ(stored.dictationTypes(), QStringList{u"emails"_s});
    // An area no chip shows stays selected.
    EXPECT_EQ(stored.lawyerPracticeAreas(), (QStringList{u"litigation"_s, u"retired_area"_s}));
    // Specialties are joined by a comma, then a dot leads to the dictation types. The practice
    // areas just stored are not part of this line, even for a lawyer.
    EXPECT_EQ(card.detailsLine(), ProfessionData::specialtyLabel(u"partner"_s) + u", "_s
                                      + ProfessionData::specialtyLabel(u"inhouse"_s) + u" · emails"_s);
    ASSERT_EQ(c.syncs.size(), 1);
    EXPECT_EQ(c.syncs[0].professionSpecialties, (QStringList{u"partner"_s, u"inhouse"_s}));
    EXPECT_EQ(c.toasts, QStringList{u"Profession: Lawyer"_s});  // no toast after "Done"
}

TEST(ProfessionCardTest, DoctorEditorLeavesPracticeAreasAlone)
{
    Card c;
    c.pick(u"doctor"_s);
    // Set behind the editor's back for a profession without that section; done() must write the
    // two lists it shows and leave this one as it was.
    c.config.setLawyerPracticeAreas({u"tax"_s});
    c.model->openProfileEditor();
    c.model->editor()->specialties()->toggle(0);
    c.model->editor()->dictationTypes()->toggle(2);
    c.model->editor()->done();
    const Config stored = c.stored();
    EXPECT_EQ(stored.professionSpecialties(), QStringList{u"cardiology"_s});
    EXPECT_EQ(stored.dictationTypes(), QStringList{u"emails"_s});
    EXPECT_EQ(stored.lawyerPracticeAreas(), QStringList{u"tax"_s});
}

TEST(ProfessionCardTest, ProfileSyncPostsWhatWasJustStored)
{
    // The server is declared before the client and so outlives it.
    FakeHttpServer server;
    server.reply("POST", "/api/v1/profile", {.status = 200, .body = "{}"});
    BackendClient::Params params;
    params.origin = QString::fromStdString(server.origin());
    params.loadToken = [] { return std::optional<QString>(u"tok"_s); };
    params.saveToken = [](const QString &) {};
    BackendClient client(std::move(params));

    Card c;
    c.config.setProfession(u"doctor"_s);
    c.config.setProfessionSpecialties({u"cardiology"_s});
    c.config.setDictationTypes({u"emails"_s});
    // Copies the fixture's callbacks and replaces two of them; the rest still write to the
    // fixture's config, which this second card shares.
    ProfessionCardServices services = c.services;
    services.presentToast = [&](const QString &text) { c.toasts.append(text); };
    services.syncProfile = [&] { syncProfileTask(client, c.config.snapshot()); };
    ProfessionCardViewModel card(services);
    card.selectProfession(2);  // Developer

    EXPECT_EQ(c.toasts, QStringList{u"Profession: Developer"_s});
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return server.requests().size() == 1; }));
    // A request that has arrived does not mean its task has ended; waiting here keeps background
    // work from running on after the local client and server are gone.
    Tasks::waitForAll();
    const FakeHttpServer::Request request = server.requests().at(0);
    EXPECT_EQ(request.path, "/api/v1/profile");
    EXPECT_EQ(request.bearer(), "tok");
    const json body = json::parse(request.body);
    // Both sides come from the same body builder, so this line proves which settings were sent.
    // The literal keys and values below pin the format itself, with cleared lists sent as empty
    // arrays.
    EXPECT_EQ(body, BackendClient::profileBody(c.config.snapshot()));
    EXPECT_EQ(body["profession"], "developer");
    EXPECT_EQ(body["profession_specialties"], json::array());
    EXPECT_EQ(body["dictation_types"], json::array());
    EXPECT_EQ(body["practice_areas"], json::array());
}
