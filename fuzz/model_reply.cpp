// Replies of the hosted language models that rewriting, AI commands and meeting notes talk to
// (Gemini's generateContent, Groq's chat completions), at the statuses a caller meets.
#include "FuzzSupport.h"
#include "ModelWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::privateHome();
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const int status : {0, 200, 429, 500}) {
        (void)ModelWire::geminiReply(status, body);
        (void)ModelWire::groqReply(status, body);
    }
    return 0;
}
