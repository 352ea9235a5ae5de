/*
 * Turns a signal into a byte on a socket pair that a notifier reads in the event loop, so the
 * callback may do what a signal handler must not.
 */
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int wakeFds[2] = {-1, -1};

void onUnixSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe calls here.
    [[maybe_unused]] ssize_t written = ::write(wakeFds[0], &byte, 1);
}

} // namespace

namespace TerminationSignals {

void install(std::function<void()> onSignal)
{
    // A repeated call returns here and its callback is dropped.
    if (wakeFds[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal = std::move(onSignal)] {
        char byte = 0;
        // Takes one byte per activation: two signals leave two bytes, so onSignal runs twice.
        [[maybe_unused]] ssize_t got = ::read(wakeFds[1], &byte, 1);
        onSignal();
    });
    // Handlers come last, once the descriptors they write to exist.
    struct sigaction action = {};
    action.sa_handler = onUnixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

} // namespace TerminationSignals
