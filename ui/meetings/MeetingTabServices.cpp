#include "MeetingTabServices.h"

#include "KeychainHelper.h"
#include "NotificationCenter.h"
#include "Tasks.h"

#include <QClipboard>
#include <QGuiApplication>

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

MeetingTabServices MeetingTabServices::withDefaults(MeetingTabServices services)
{
    if (!services.startMeeting)
        services.startMeeting = [] { return false; };
    if (!services.stopMeeting)
        services.stopMeeting = [] {};
    if (!services.now)
        services.now = [] { return QDateTime::currentDateTime(); };
    if (!services.random)
        services.random = [](double low, double high) { return low + QRandomGenerator::global()->generateDouble() * (high - low); };
    if (!services.accountEmail)
        services.accountEmail = [] { return KeychainHelper::load(u"google_user_email"_s); };
    if (!services.afterDelay) {
        services.afterDelay = [](int delayMs, const QObject *context, std::function<void()> work) {
            Tasks::afterDelay(delayMs, context, std::move(work));
        };
    }
    if (!services.setClipboardText)
        services.setClipboardText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    if (!services.post)
        services.post = [](const QString &name) { NotificationCenter::shared().post(name); };
    return services;
}
