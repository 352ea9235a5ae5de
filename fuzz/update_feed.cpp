// The release feed that "Check for Updates..." reads: RSS or appcast XML from the network, and
// the version text it carries compared with ours.
#include "AutoUpdater.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::privateHome();
    const QByteArray document(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    if (const auto item = AutoUpdater::parseFeed(document, &error))
        (void)AutoUpdater::compareVersions(item->version, QStringLiteral("1.9.0"));
    (void)AutoUpdater::compareVersions(QString::fromUtf8(document.left(256)), QStringLiteral("2.0.0-beta"));
    return 0;
}
