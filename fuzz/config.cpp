// The settings loader on any file content, followed by a save.
#include "Config.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = Fuzz::privateHome() + QStringLiteral("/config");
    const QString path = folder + QStringLiteral("/config.json");
    Fuzz::clearFolder(folder);
    Fuzz::writeFile(path, data, size);
    Config config(path);
    config.setLanguage(config.language() + QStringLiteral("x"));
    config.saveInBackground();
    config.flush();
    return 0;
}
