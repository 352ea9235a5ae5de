#include "MeetingTabServices.h"

#include "KeychainHelper.h"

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
    return services;
}
