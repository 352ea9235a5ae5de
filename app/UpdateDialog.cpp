#include "UpdateDialog.h"

#include "AutoUpdater.h"
#include "MessageWindow.h"
#include "OwnWindowFocus.h"

void UpdateDialog::show(const UpdateCheckResult &result)
{
    // The answer comes after the network: the user may be at work, or speaking, elsewhere.
    MessageWindow::show({.title = QStringLiteral("Check for Updates"), .text = result.message()},
                        OwnWindowFocus::forWindowOpeningByItself());
}
