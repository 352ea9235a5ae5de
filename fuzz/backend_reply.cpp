// Backend replies: the reply dictionary for a few statuses, the statistics wire entries built
// from it, and the statistics merge of an accepted reply.
#include "BackendClient.h"
#include "FuzzSupport.h"
#include "Stats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::privateHome();
    const QByteArrayView body(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const int status : {200, 201, 401, 500}) {
        const auto reply = BackendClient::parseReply(status, body);
        if (!reply)
            continue;
        const nlohmann::json copy = *reply;
        (void)copy.dump();
        if (const auto history = reply->find("history"); history != reply->end() && history->is_array()) {
            for (const auto &entry : *history)
                (void)BackendClient::statsEntryJSON(entry);
        }
        if (status == 200)
            Stats::mergeRemote(*reply);
    }
    return 0;
}
