#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The extra addresses of a meeting's notes e-mail, as the review and a saved meeting's detail
// screen let the user add them.
namespace MeetingRecipients {

// The address that the typed text adds to `listed`: the text with spaces and tabs trimmed at
// both ends (inner characters and letter case as typed), when it holds an "@" and a "." and is
// neither an entry of `listed` nor the account's own address (`account`, empty when signed
// out); both comparisons are exact and case-sensitive. Nothing when the rule refuses it.
std::optional<QString> toAdd(const QString &typed, const QStringList &listed, const QString &account);

} // namespace MeetingRecipients
