#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Which installed application a running program is, from the freedesktop desktop entries
// (`applications/` below $XDG_DATA_HOME and every $XDG_DATA_DIRS folder).
//
// The identifier of an application is, across the program, its desktop-file id when one is
// known ("org.gnome.TextEditor", "firefox-esr"), else its executable name ("xterm"). Tables
// that match applications (developer tools, terminals, call applications, tones) match this
// identifier; call `appIdentifier()` to get it.
//
// Holds no X11 state, so it may be used from any thread: the index is built on first use,
// rebuilt when an applications folder changes, and guarded by a mutex.
class DesktopEntries
{
public:
    // What is known about a running program; any member may be empty (pid 0).
    struct Hints
    {
        qint64 pid = 0;
        QString executable; // the program's file name without its folder; read from /proc when empty
        QString wmInstance; // the two parts of WM_CLASS
        QString wmClass;
    };

    struct Identity
    {
        QString name;          // the entry's localized Name, else WM_CLASS's class, else the executable
        QString id;            // the desktop-file id, else the executable name (else WM_CLASS's instance)
        QString desktopFileId; // empty when no entry matched
    };

    // The entries below `dataDirs` (each holding an `applications/` folder), earlier folders
    // first; an empty list means the XDG folders of the environment.
    explicit DesktopEntries(QStringList dataDirs = {});
    ~DesktopEntries();
    DesktopEntries(const DesktopEntries &) = delete;
    DesktopEntries &operator=(const DesktopEntries &) = delete;

    // The process-wide index over the XDG folders.
    static DesktopEntries &shared();

    // Matches, in this order: StartupWMClass against WM_CLASS (class, then instance), the
    // desktop-file id against WM_CLASS, then the Exec (or TryExec) program against the
    // executable; among entries found by WM_CLASS, one whose program is the executable wins.
    // A NoDisplay or settings entry (Categories "Settings") is taken only when no other entry
    // matches. Hidden entries and entries that are not applications never match.
    Identity identify(const Hints &hints);

    // The application identifier of a running program (see above).
    static QString appIdentifier(const Hints &hints) { return shared().identify(hints).id; }

    // The file name of the program that process `pid` runs ("/proc/PID/exe", else its
    // "comm"), or empty when the process is gone or not ours to read.
    static QString executableOf(qint64 pid);

private:
    struct Index;
    std::unique_ptr<Index> index_;
};
