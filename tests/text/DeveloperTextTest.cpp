/*
 * Checks, mostly with tables, how application names are classed as developer apps or terminals,
 * how dictated commands are repaired, and when a text is accepted as a command line. The
 * formatting test passes its own set of commands, so its result does not depend on what is
 * installed. The last two tests do read the file system through PATH; they change the variable for
 * the whole process and restore it before their checks.
 */
#include "DeveloperText.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Case does not matter, and short names such as "code" or "foot" count as whole names or as the
// last part of a desktop-file id, so "Barcode Reader" and "footnotes" stay out.
TEST(DeveloperText, RecognisesEditorsAndTerminalsByName)
{
    struct Case {
        QString name;
        bool developer;
    };
    const Case cases[] = {
        {{}, false},
        {u"Terminal"_s, true},
        {u"Notes"_s, false},
        {u"Visual Studio Code"_s, false}, // no keyword is a substring of it
        {u"VSCode"_s, true},
        {u"Cursor"_s, true},
        {u"iTerm2"_s, true},
        {u"jetbrains-pycharm"_s, true},
        // Linux names: whole names and the last part of desktop-file ids.
        {u"code"_s, true},
        {u"Code"_s, true},
        {u"com.visualstudio.code.desktop"_s, true},
        {u"org.kde.konsole"_s, true},
        {u"konsole"_s, true},
        {u"gnome-terminal-server"_s, true},
        {u"org.wezfurlong.wezterm"_s, true},
        {u"tilix"_s, true},
        {u"xterm"_s, true},
        {u"foot"_s, true},
        {u"emacs"_s, true},
        {u"gvim"_s, true},
        {u"clion"_s, true},
        // ...but never as a part of another word.
        {u"Barcode Reader"_s, false},
        {u"footnotes"_s, false},
        {u"org.gnome.Nautilus"_s, false},
        {u"firefox"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isDeveloperApp(c.name), c.developer) << c.name.toStdString();
}

// A narrower question than isDeveloperApp: "code" is a developer app there but no terminal here.
// Short names again need a boundary: "st-256color" matches, "steam" does not.
TEST(DeveloperText, RecognisesTerminalEmulators)
{
    // Desktop-file ids, executable names and window classes (WM_CLASS instance and class).
    const QString terminals[] = {
        u"gnome-terminal-server"_s, u"Gnome-terminal"_s, u"org.gnome.Terminal.desktop"_s,
        u"org.gnome.Console"_s, u"kgx"_s, u"konsole"_s, u"org.kde.konsole"_s, u"XTerm"_s,
        u"URxvt"_s, u"Alacritty"_s, u"kitty"_s, u"com.gexperts.Tilix"_s, u"Terminator"_s,
        u"Xfce4-terminal"_s, u"org.wezfurlong.wezterm"_s, u"foot"_s, u"st-256color"_s,
        u"com.mitchellh.ghostty"_s};
    for (const QString &id : terminals)
        EXPECT_TRUE(isTerminalEmulator(id)) << id.toStdString();
    // Editors are developer applications but paste with Ctrl+V; no terminal name inside a word.
    const QString others[] = {{}, u"code"_s, u"org.gnome.TextEditor"_s, u"firefox"_s,
                              u"steam"_s, u"footnotes"_s, u"orvella-test-window"_s};
    for (const QString &id : others)
        EXPECT_FALSE(isTerminalEmulator(id)) << id.toStdString();
}

// Works on the words alone, without a list of commands. "gitch comment dash m" shows three repairs
// in one line: gitch to git, comment to commit, and "dash m" to -m.
TEST(DeveloperText, FixesSpokenFlags)
{
    struct Case {
        QString spoken;
        QString fixed;
    };
    // In a flag only the first inner dot goes: "-l.a" becomes "-la", but "-a.b.c" becomes "-ab.c".
    // Spaces and tabs at the ends are trimmed, and a text of nothing but periods ends up empty.
    const Case cases[] = {
        {u"git commit dash m open quote fix the login page close quote"_s,
         u"git commit -m \"fix the login page \""_s},
        {u"Git status."_s, u"git status"_s},
        {u"ls, minus la!?."_s, u"ls -la"_s},
        {u"echo quote hello quote"_s, u"echo \"hello \""_s}, // the space before a closing quote stays
        {u"echo hi courts"_s, u"echo hi \""_s},
        {u"gitch comment dash m"_s, u"git commit -m"_s},
        {u"get check out main"_s, u"git checkout main"_s},
        {u"pseudo-elless"_s, u"sudo ls"_s},
        {u"make dear build"_s, u"mkdir build"_s},
        {u"ls -l.a -a.b.c"_s, u"ls -la -ab.c"_s},
        {u" \tsee dee src\t "_s, u"cd src"_s},
        {u"echo a\n"_s, u"echo a\n"_s}, // line breaks are not trimmed
        {u"..."_s, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fixSpokenFlags(c.spoken), c.fixed) << c.spoken.toStdString();
}

// An empty optional means that the text is not taken for a command line, which leaves the caller
// to treat it as prose; otherwise the value is the repaired line.
TEST(DeveloperText, FormatsCommandLinesAgainstKnownCommands)
{
    // "make" and "sudo" are left out on purpose for the rows below: the first must be rejected as
    // unknown, and after the second it is the following command, apt, that is looked up.
    const QSet<QString> commands = {u"git"_s, u"cd"_s, u"apt"_s, u"ls"_s, u"grep"_s, u"cat"_s, u"echo"_s};
    struct Case {
        const char *why;
        QString text;
        std::optional<QString> line;
    };
    // Several rows hinge on a common word such as "the": alone it marks prose ("ls the folder"),
    // but a flag, a shell operator or an assignment outweighs it. Without such a sign, six tokens
    // are still accepted and the row with eight is not. A question mark at the end rejects the
    // line even when it has a flag.
    const Case cases[] = {
        {"flag accepts despite a common word", u"git commit dash m open quote fix the login page close quote"_s,
         u"git commit -m \"fix the login page \""_s},
        {"lower-cased, final period gone", u"Git status."_s, u"git status"_s},
        {"repaired command", u"See dee projects"_s, u"cd projects"_s},
        {"sudo set aside", u"pseudo apt get install curl"_s, u"sudo apt get install curl"_s},
        {"prose", u"ls the folder"_s, std::nullopt},
        {"flag and home path", u"ls -la ~/projects"_s, u"ls -la ~/projects"_s},
        {"plain arguments", u"grep error log.txt"_s, u"grep error log.txt"_s},
        {"too many tokens", u"cat file one two three four five six"_s, std::nullopt},
        {"six tokens is the limit", u"cat one two three four five"_s, u"cat one two three four five"_s},
        {"question", u"ls -la?"_s, std::nullopt},
        {"question after trimming", u"git status? \n"_s, std::nullopt},
        {"path command", u"./build.sh"_s, u"./build.sh"_s},
        {"absolute path command", u"/usr/bin/env python3"_s, u"/usr/bin/env python3"_s},
        {"unknown command", u"make the build"_s, std::nullopt},
        {"shell operator", u"cat log | grep error"_s, u"cat log | grep error"_s},
        {"assignment", u"echo it is x=1"_s, u"echo it is x=1"_s},
        {"only sudo", u"sudo"_s, std::nullopt},
        {"blank", u" \n "_s, std::nullopt},
        {"long flag", u"git push --force-with-lease the branch"_s, u"git push --force-with-lease the branch"_s},
        {"four-letter flag is no flag", u"ls -abcd the"_s, std::nullopt},
        {"upper-case flag is lowered first", u"ls -LA the"_s, u"ls -la the"_s},
        {"flag before a line break", u"ls -la\n the"_s, u"ls -la\n the"_s},
        {"flag before CR LF", u"git commit -m\r\n fix it"_s, u"git commit -m\r\n fix it"_s},
        {"a line break inside is no flag", u"ls -l\na the"_s, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatCommandLine(c.text, commands), c.line) << c.why;
}

// Entries are taken by name alone: an empty file, a folder and a link whose target does not exist
// must all be found, so nothing may depend on an entry being executable.
TEST(DeveloperText, ScansEveryEntryOfThePathFolders)
{
    QTemporaryDir first;
    QTemporaryDir second;
    TestEnvironment::writeFile(first.filePath(u"MyTool"_s), "#!/bin/sh\n");
    TestEnvironment::writeFile(first.filePath(u".hidden-tool"_s), "");
    QDir(first.path()).mkdir(u"subfolder"_s);
    // The first argument is the target and the second the link to create, so "dangling" exists in
    // the folder while its target does not.
    QFile::link(u"/nonexistent/target"_s, second.filePath(u"dangling"_s));
    const QByteArray savedPath = qgetenv("PATH");
    // Two empty entries at the front and a missing folder in the middle must not stop the scan
    // before it reaches the second folder.
    qputenv("PATH", (u"::"_s + first.path() + u":/no/such/folder:"_s + second.path()).toUtf8());
    const QSet<QString> commands = scanInstalledCommands();
    // Restored before the checks, so a failure below cannot leave later tests with the temporary
    // folders in PATH.
    qputenv("PATH", savedPath);

    for (const QString &name : {u"mytool"_s, u".hidden-tool"_s, u"subfolder"_s, u"dangling"_s})
        EXPECT_TRUE(commands.contains(name)) << name.toStdString();
    // Names are stored in lower case, so a lookup has to be lowered first: MyTool is found as
    // "mytool".
    EXPECT_FALSE(commands.contains(u"MyTool"_s));
    EXPECT_TRUE(commands.contains(u"sh"_s)); // the fixed folders are always scanned
}

// Needs to make the first call of installedCommands in the process. After an earlier call the set
// would already be fixed, and early-tool would be missing from it.
TEST(DeveloperText, InstalledCommandsAreReadOncePerProcess)
{
    QTemporaryDir folder;
    TestEnvironment::writeFile(folder.filePath(u"early-tool"_s), "");
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", folder.path().toUtf8());
    const bool earlySeen = installedCommands().contains(u"early-tool"_s);
    // Created in a folder that is still in PATH, so a second scan would find it; its absence shows
    // that the first result is reused.
    TestEnvironment::writeFile(folder.filePath(u"late-tool"_s), "");
    const bool lateSeen = installedCommands().contains(u"late-tool"_s);
    qputenv("PATH", savedPath);

    EXPECT_TRUE(earlySeen);
    EXPECT_FALSE(lateSeen);
}

} // namespace
