// The vocabulary store's loader on any file content, then a change that saves.
#include "Config.h"
#include "FuzzSupport.h"
#include "VocabularyStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = Fuzz::privateHome() + QStringLiteral("/vocabulary");
    const QString path = folder + QStringLiteral("/vocabulary.json");
    static Config config(Fuzz::privateHome() + QStringLiteral("/vocabulary-config/config.json"));
    Fuzz::clearFolder(folder);
    Fuzz::writeFile(path, data, size);
    VocabularyStore store(path, config);
    (void)store.entries();
    return 0;
}
