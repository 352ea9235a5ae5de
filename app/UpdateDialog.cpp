#include "UpdateDialog.h"

#include "AutoUpdater.h"
#include "MessageWindow.h"

void UpdateDialog::show(const UpdateCheckResult &result)
{
    MessageWindow::show({.title = QStringLiteral("Check for Updates"), .text = result.message()});
}
