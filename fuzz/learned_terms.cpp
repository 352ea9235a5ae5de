// The learned-terms loader on any file content, then the operations that change and save it.
#include "FuzzSupport.h"
#include "LearnedTerms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = Fuzz::privateHome() + QStringLiteral("/learned");
    const QString path = folder + QStringLiteral("/learned_terms.json");
    Fuzz::clearFolder(folder);
    Fuzz::writeFile(path, data, size);
    LearnedTerms terms(path);
    (void)terms.topTerms(LearnedTerms::kAll);
    terms.recordSightings({QStringLiteral("Orvella"), QStringLiteral("Kubernetes")});
    terms.addTerm(QStringLiteral("Orvella"));
    return 0;
}
