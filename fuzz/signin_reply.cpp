// The sign-in flows' outside input: the token, user-info and Apple poll replies (bounded JSON
// objects and their text members) and the browser's request head at the loopback listener.
#include "AuthEncoding.h"
#include "FuzzSupport.h"
#include "LoopbackListener.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::privateHome();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto reply = AuthEncoding::parseObject(bytes)) {
        for (const char *key : {"access_token", "refresh_token", "email", "name", "picture", "status", "error"})
            (void)AuthEncoding::textMember(*reply, key);
    }
    const QString state = QStringLiteral("S1");
    (void)LoopbackListener::codeFromRequest(bytes, state);
    (void)LoopbackListener::errorFromRequest(bytes, state);
    return 0;
}
