/*
 * Decides whether a typed address may join a meeting's extra recipients, trimming it first so that
 * a padded copy of a listed address is still refused as a duplicate.
 */
#include "MeetingRecipients.h"

#include "SpacesAndTabs.h"

namespace MeetingRecipients {

std::optional<QString> toAdd(const QString &typed, const QStringList &listed, const QString &account)
{
    const QString address = trimSpacesAndTabs(typed);
    if (!address.contains(u'@') || !address.contains(u'.'))
        return std::nullopt;
    if (listed.contains(address, Qt::CaseSensitive))
        return std::nullopt;
    if (!account.isEmpty() && account == address)
        return std::nullopt; // the account gets the e-mail anyway
    return address;
}

} // namespace MeetingRecipients
