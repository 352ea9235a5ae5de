/*
 * Completes a services struct so that its users can call each function member without a null test.
 * withAbsentMembers takes the struct by value, gives each empty function a do-nothing or system
 * default and returns it; engine is left as given, so a null one stays null.
 */
#include "MeetingTabServices.h"

#include "Tasks.h"

#include <QRandomGenerator>

double MeetingTabServices::uniformRandom(double low, double high)
{
    // generateDouble lies in [0, 1), so low 2, high 4 and a draw of 0.25 give 2.5.
    return low + QRandomGenerator::global()->generateDouble() * (high - low);
}

MeetingTabServices MeetingTabServices::withAbsentMembers(MeetingTabServices services)
{
    if (!services.startMeeting)
        services.startMeeting = [] { return false; };
    if (!services.stopMeeting)
        services.stopMeeting = [] {};
    if (!services.now)
        services.now = &QDateTime::currentDateTime;
    if (!services.random)
        services.random = &uniformRandom;
    if (!services.accountEmail)
        services.accountEmail = [] { return std::optional<QString>(); };
    if (!services.setClipboardText)
        services.setClipboardText = [](const QString &) {};
    if (!services.clipboardText)
        services.clipboardText = [](bool) { return QString(); };
    if (!services.requestSignIn)
        services.requestSignIn = [] {};
    // Answers at once with an empty path, the cancelled case, so the caller's callback still runs.
    if (!services.chooseExportFile)
        services.chooseExportFile = [](const QString &, std::function<void(const QString &)> done) { done(QString()); };
    if (!services.afterDelay) {
        services.afterDelay = [](int delayMs, const QObject *context, std::function<void()> work) {
            Tasks::afterDelay(delayMs, context, std::move(work));
        };
    }
    if (!services.post)
        services.post = [](const QString &) {};
    return services;
}
