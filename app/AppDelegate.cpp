#include "AppDelegate.h"

#include "AppLog.h"
#include "Config.h"

void AppDelegate::applicationDidFinishLaunching()
{
    // Loading the settings creates ~/.murmo/config.json (and the device id) on a first run.
    Config::shared();
    appLog(QStringLiteral("[Murmo] Orvella started."));
}
