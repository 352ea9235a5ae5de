#pragma once

struct UpdateCheckResult;

// The answer of an update check the user asked for, in the kit's message window ("Check for
// Updates", one "OK"). Kept apart from AutoUpdater, whose feed reading needs no window. Main
// thread only.
namespace UpdateDialog {

void show(const UpdateCheckResult &result);

} // namespace UpdateDialog
