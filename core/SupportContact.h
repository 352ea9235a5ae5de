#pragma once

#include <QString>

// The address users write to for help: shown by the tray's help item, the Account section and
// the dashboard's footer, so it is kept in this one place.
namespace SupportContact {

inline QString emailAddress()
{
    return QStringLiteral("support@orvella.app");
}

} // namespace SupportContact
