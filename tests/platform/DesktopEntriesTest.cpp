// Which installed application a running program is: desktop-entry matching on fixture folders.
#include "DesktopEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Puts an entry where a data folder keeps them, under applications/, and creates any subfolder the
// relative path names, since opening a QFile does not create missing parents. ASSERT_TRUE returns
// from this helper alone: after a failed open the calling test is marked failed but runs on. The
// file has no explicit close; the QFile destructor flushes it, so the entry is complete on disk
// before the next lookup.
void writeEntry(const QString &dataDir, const QString &relativePath, const QByteArray &body)
{
    const QString path = QDir(dataDir).filePath(u"applications/"_s + relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
}

} // namespace

TEST(DesktopEntriesTest, IdentifiesApplications)
{
    // Declared before the DesktopEntries object, so both folders still exist whenever it reads
    // them; they are deleted when the test ends.
    QTemporaryDir user, system;
    ASSERT_TRUE(user.isValid() && system.isValid());
    // The class is written "Firefox-esr" here and "firefox-esr" in the hints, so the match has to
    // ignore case. The action group carries its own Name and Exec, and the expected name "Firefox
    // ESR" holds only if those keys do not replace the ones of the main group.
    writeEntry(system.path(), u"firefox-esr.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Firefox ESR\nExec=/usr/lib/firefox-esr/firefox-esr %u\n"
               "StartupWMClass=Firefox-esr\n[Desktop Action new-window]\nName=New Window\nExec=other\n");
    writeEntry(system.path(), u"org.gnome.TextEditor.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=gnome-text-editor %U\n");
    // The program has to be found behind "env", a variable assignment and a quoted path: all of
    // that must reduce to "kate". The subfolder becomes part of the id, with the slash turned into
    // a dash: kde/org.kde.kate.desktop gives kde-org.kde.kate.
    writeEntry(system.path(), u"kde/org.kde.kate.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Kate\nExec=env QT_SCALE=1 \"/usr/bin/kate\" -b %U\n");
    writeEntry(system.path(), u"code.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Visual Studio Code\nExec=/usr/share/code/code --unity-launch %F\n"
               "TryExec=code\n");
    writeEntry(system.path(), u"gone.desktop"_s, "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\n");
    // Debian's entries for the interpreters themselves.
    writeEntry(system.path(), u"python3.11.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Python (v3.11)\nExec=/usr/bin/python3.11\nTerminal=true\n");
    writeEntry(system.path(), u"openjdk-17-java.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=OpenJDK Java 17 Runtime\nExec=java -jar\n");
    // Its Exec would match the executable "linked", so the Type alone keeps this entry out of the
    // result.
    writeEntry(system.path(), u"link.desktop"_s, "[Desktop Entry]\nType=Link\nName=Link\nExec=linked\n");
    // The user's folder comes first: it hides one entry and renames another.
    writeEntry(user.path(), u"gone.desktop"_s, "[Desktop Entry]\nType=Application\nHidden=true\n");
    // The same relative path gives the same id, "code", so this entry stands in for the system's
    // one and its name is the one expected.
    writeEntry(user.path(), u"code.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=My Code\nExec=code %F\n");

    // The order of the list is the precedence: swapping the two folders would bring back "Visual
    // Studio Code" and the entry that the user's folder hides.
    DesktopEntries entries({user.path(), system.path()});
    // One lookup and its expected answer. An empty desktopFileId means that no entry matched,
    // while id and appName are still expected to be filled from the hints.
    struct Case
    {
        const char *name;
        DesktopEntries::Hints hints;
        QString id, appName, desktopFileId;
    };
    // Without an entry, the id is the executable and the name is the WM_CLASS, or the executable
    // when no class is given: "linked" yields "linked" twice. In the hidden case the name "Gone"
    // equals both the class and the system entry's Name, so the empty desktopFileId is what proves
    // that the entry was not used. The two interpreter cases have entries that run python3.11 and
    // java, yet the window's class must name the program, since the interpreter's entry would give
    // every script the same name.
    const Case cases[] = {
        {"StartupWMClass, any case", {.executable = u"firefox-esr"_s, .wmInstance = u"Navigator"_s, .wmClass = u"firefox-esr"_s},
         u"firefox-esr"_s, u"Firefox ESR"_s, u"firefox-esr"_s},
        {"desktop-file id is the WM_CLASS", {.executable = u"gnome-text-editor"_s, .wmInstance = u"gnome-text-editor"_s, .wmClass = u"org.gnome.TextEditor"_s},
         u"org.gnome.TextEditor"_s, u"Text Editor"_s, u"org.gnome.TextEditor"_s},
        {"executable through env and quotes, id from a subfolder", {.executable = u"kate"_s},
         u"kde-org.kde.kate"_s, u"Kate"_s, u"kde-org.kde.kate"_s},
        {"user's entry overrides the system's", {.executable = u"code"_s, .wmClass = u"Code"_s},
         u"code"_s, u"My Code"_s, u"code"_s},
        {"hidden entry never matches", {.executable = u"gone"_s, .wmClass = u"Gone"_s},
         u"gone"_s, u"Gone"_s, QString()},
        {"only applications match", {.executable = u"linked"_s},
         u"linked"_s, u"linked"_s, QString()},
        {"no entry: executable and WM_CLASS", {.executable = u"xterm"_s, .wmInstance = u"xterm"_s, .wmClass = u"XTerm"_s},
         u"xterm"_s, u"XTerm"_s, QString()},
        {"nothing known but WM_CLASS", {.wmInstance = u"foo"_s, .wmClass = u"Foo"_s},
         u"foo"_s, u"Foo"_s, QString()},
        {"a Python program by its window", {.executable = u"python3.11"_s, .wmInstance = u"gramps"_s, .wmClass = u"Gramps"_s},
         u"python3.11"_s, u"Gramps"_s, QString()},
        {"a Java program by its window", {.executable = u"java"_s, .wmInstance = u"sun-awt-X11-XFramePeer"_s,
                                          .wmClass = u"net-sourceforge-jabref-JabRefMain"_s},
         u"java"_s, u"net-sourceforge-jabref-JabRefMain"_s, QString()},
    };
    for (const Case &c : cases) {
        const DesktopEntries::Identity identity = entries.identify(c.hints);
        EXPECT_EQ(identity.id, c.id) << c.name;
        EXPECT_EQ(identity.name, c.appName) << c.name;
        EXPECT_EQ(identity.desktopFileId, c.desktopFileId) << c.name;
    }

    // An application installed while the program runs is found at the next lookup.
    writeEntry(user.path(), u"org.example.New.desktop"_s, "[Desktop Entry]\nType=Application\nName=New\nExec=newapp\n");
    // Uses the same object as the lookups above, so an index built once in the constructor would
    // fail here.
    EXPECT_EQ(entries.identify({.executable = u"newapp"_s}).id, u"org.example.New"_s);
}

// Several entries run the same program or share a window class: the application's own entry
// names the window, never its settings dialog or a hidden helper.
TEST(DesktopEntriesTest, PrefersTheApplicationsOwnEntry)
{
    QTemporaryDir system;
    ASSERT_TRUE(system.isValid());
    // As Debian's mousepad installs them: the settings entry sorts first and runs the same program.
    writeEntry(system.path(), u"org.xfce.mousepad-settings.desktop"_s,
               "[Desktop Entry]\nName=Text Editor Settings\nExec=mousepad --preferences\nType=Application\n"
               "Categories=XFCE;GTK;Settings;DesktopSettings;X-XFCE-SettingsDialog;\n");
    // A dash sorts before a dot, so "mousepad-settings" comes ahead of "mousepad." and a plain
    // first match by executable would pick the settings dialog. Only the Settings category tells
    // the two apart, as neither entry has a StartupWMClass.
    writeEntry(system.path(), u"org.xfce.mousepad.desktop"_s,
               "[Desktop Entry]\nName=Mousepad\nExec=mousepad %U\nType=Application\nCategories=Utility;TextEditor;GTK;\n");
    // A hidden helper and the viewer share the viewer's window class.
    writeEntry(system.path(), u"a-viewer-helper.desktop"_s,
               "[Desktop Entry]\nName=Viewer Helper\nExec=viewer-helper\nType=Application\nNoDisplay=true\n"
               "StartupWMClass=Viewer\n");
    // The prefixes a- and b- put the helper first in name order, so taking the first entry of the
    // class would give the wrong answer.
    writeEntry(system.path(), u"b-viewer.desktop"_s,
               "[Desktop Entry]\nName=Viewer\nExec=/usr/bin/viewer\nType=Application\nStartupWMClass=Viewer\n");
    // Two entries claim the window class; the one that runs the window's program wins.
    writeEntry(system.path(), u"a-suite-launcher.desktop"_s,
               "[Desktop Entry]\nName=Suite\nExec=suite-launcher\nType=Application\nStartupWMClass=Suite\n");
    writeEntry(system.path(), u"b-suite-writer.desktop"_s,
               "[Desktop Entry]\nName=Suite Writer\nExec=suite-writer\nType=Application\nStartupWMClass=Suite\n");
    // A settings application is still itself when nothing else matches.
    writeEntry(system.path(), u"org.example.Settings.desktop"_s,
               "[Desktop Entry]\nName=Settings\nExec=example-settings\nType=Application\nCategories=GTK;Settings;\n");

    DesktopEntries entries({system.path()});
    // There is no id column as in the test above: here the question is only which of several
    // candidates gives the name and the desktop file.
    struct Case
    {
        const char *name;
        DesktopEntries::Hints hints;
        QString appName, desktopFileId;
    };
    // The class "Suite" is looked up twice. With suite-writer the executable picks the second
    // entry; with java it fits neither, so the first in order, a-suite-launcher, is taken. The
    // last two cases show that the Settings category and NoDisplay only lower an entry's rank:
    // with no rival, it still matches.
    const Case cases[] = {
        {"not the settings entry of the same program",
         {.executable = u"mousepad"_s, .wmInstance = u"mousepad"_s, .wmClass = u"Mousepad"_s},
         u"Mousepad"_s, u"org.xfce.mousepad"_s},
        {"not a NoDisplay entry of the same class", {.executable = u"viewer"_s, .wmClass = u"Viewer"_s},
         u"Viewer"_s, u"b-viewer"_s},
        {"the class's entry that runs the executable", {.executable = u"suite-writer"_s, .wmClass = u"Suite"_s},
         u"Suite Writer"_s, u"b-suite-writer"_s},
        {"first entry of the class when no program matches", {.executable = u"java"_s, .wmClass = u"Suite"_s},
         u"Suite"_s, u"a-suite-launcher"_s},
        {"a settings entry alone still matches", {.executable = u"example-settings"_s, .wmClass = u"Example-settings"_s},
         u"Settings"_s, u"org.example.Settings"_s},
        {"a NoDisplay entry alone still matches", {.executable = u"viewer-helper"_s},
         u"Viewer Helper"_s, u"a-viewer-helper"_s},
    };
    for (const Case &c : cases) {
        const DesktopEntries::Identity identity = entries.identify(c.hints);
        EXPECT_EQ(identity.name, c.appName) << c.name;
        EXPECT_EQ(identity.desktopFileId, c.desktopFileId) << c.name;
    }
}

// The first check ties the test to the name of its own binary, so renaming the test program breaks
// it. The other two ids belong to no process: 0 is not a process id, and 999999999 lies above the
// largest one Linux hands out, 4194304. Both must give an empty string.
TEST(DesktopEntriesTest, ExecutableOfProcess)
{
    EXPECT_EQ(DesktopEntries::executableOf(QCoreApplication::applicationPid()), u"DesktopEntriesTest"_s);
    EXPECT_EQ(DesktopEntries::executableOf(0), QString());
    EXPECT_EQ(DesktopEntries::executableOf(999999999), QString());
}
