// The update feed's fuzz target compiles AutoUpdater alone: the answer a user asked for is
// shown by the program's message window, which this target has no windows for. Nothing here
// is reached by the feed parser the target exercises.
#include "UpdateDialog.h"

void UpdateDialog::show(const UpdateCheckResult &) {}
