// The snippet store's loader on any file content (both stored formats).
#include "FuzzSupport.h"
#include "SnippetStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = Fuzz::privateHome() + QStringLiteral("/snippets");
    const QString path = folder + QStringLiteral("/snippets.json");
    Fuzz::clearFolder(folder);
    Fuzz::writeFile(path, data, size);
    SnippetStore store(path);
    (void)store.snippets();
    return 0;
}
