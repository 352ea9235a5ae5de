#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

#include <functional>
#include <vector>

// Who asks this process for the data of its clipboard or PRIMARY selection. Qt's clipboard
// answers every request itself; this only watches the requests go by (a native event filter
// on Qt's own X connection), so that a paste counts as delivered only when the application it
// was meant for fetched the text, and the user's clipboard comes back only after that.
//
// It can also keep requests from Qt for a while (hold()): a paste that waits for its application
// holds the other applications' requests, so that a clipboard manager, which reads every new
// copy and then takes the clipboard over with it, does so only once the application has fetched
// the text (or the wait is over): until then the application's requests come here, where they
// are seen, not to the manager.
//
// Main thread only: Qt handles its X events there, and the signal is emitted from inside that
// handling, before Qt answers the request.
class SelectionRequestWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // The process-wide watcher, installed on the application on first use.
    static SelectionRequestWatch &shared();

    // False when Qt does not run on X11 (offscreen, Wayland): no request can be seen.
    bool active() const { return active_; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // From now on the requests of each window `held` answers true for are kept from Qt,
    // unanswered, until releaseHeld(), which gives them back to Qt in their order (sent to this
    // program again through the X server), as they would have come. A new hold releases those
    // held before. `held` is asked from inside Qt's handling of the request.
    void hold(std::function<bool(unsigned long requestorWindow)> held);
    void releaseHeld();

Q_SIGNALS:
    // A request for the data of the CLIPBOARD or PRIMARY selection (any target but TARGETS and
    // TIMESTAMP, which only ask what is there), with the window that asked; `text` when it asks
    // for plain text in one of the forms Qt gives a text in (UTF8_STRING, STRING, TEXT,
    // text/plain, several at once with MULTIPLE). Qt refuses the other names of text that
    // toolkits try (GTK 3 asks for "text/plain;charset=utf-8" first, then UTF8_STRING; others
    // ask for COMPOUND_TEXT): such a request fetches nothing.
    void dataRequested(unsigned long requestorWindow, bool primary, bool text);

private:
    SelectionRequestWatch();

    struct HeldRequest {
        unsigned char bytes[32];
    };
    bool active_ = false;
    void *connection_ = nullptr; // Qt's xcb_connection_t
    std::function<bool(unsigned long)> hold_;
    std::vector<HeldRequest> held_;
    unsigned long clipboardAtom_ = 0;
    unsigned long targetsAtom_ = 0;
    unsigned long timestampAtom_ = 0;
    QList<unsigned long> textAtoms_;
};
