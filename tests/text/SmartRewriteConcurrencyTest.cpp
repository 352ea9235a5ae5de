/*
 * Lets six threads use one SmartRewrite object at the same time, half of them rewriting dictations
 * and half running recall commands, and checks that each call succeeds and reaches the server
 * once. The delayed reply makes the calls overlap. The key comes from the environment, since the
 * backend and secret callbacks give nothing.
 */
#include "SmartRewrite.h"

#include "Config.h"
#include "FakeHttpServer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Dictations and commands may overlap (a dictation still being rewritten when the next one
// ends): every caller gets its own answer and the key cache stays consistent.
TEST(SmartRewriteConcurrencyTest, OverlappingCallsShareTheKeyCache)
{
    FakeHttpServer server;
    server.reply("POST", "/openai/v1/chat/completions",
                 {.body = R"({"choices":[{"message":{"content":"Done."}}]})", .delay = std::chrono::milliseconds(20)});
    qputenv("GROQ_API_KEY", "groq-key");
    Config::shared().setSmartRewriteModel(u"groq"_s);

    SmartRewrite::Params params;
    params.groqOrigin = QString::fromStdString(server.origin());
    params.fetchConfig = [] { return std::optional<nlohmann::json>(); };
    params.loadSecret = [](const QString &) { return std::optional<QString>(); };
    // A recall command with no history sends no request, so this entry is needed for the total of
    // 18 requests, 6 threads with 3 calls each.
    params.memoryContext = [](const QString &, int) { return std::optional<QString>(u"1. an entry"_s); };
    SmartRewrite rewrite(params);

    constexpr int kThreads = 6;
    // Each thread writes only its own int, and the values are read after the joins, so no lock is
    // needed. With a vector of bool, neighbouring threads would write to the same byte.
    std::vector<int> rewritten(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop changes t while earlier threads are
        // still running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                if (t % 2 == 0)
                    rewritten[t] += rewrite.rewrite(u"done"_s, {}, u"auto"_s).rewritten ? 1 : 0;
                else
                    rewritten[t] += rewrite.runCommand(u"what did I say"_s, {}) == u"Done."_s ? 1 : 0;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(rewritten[t], 3) << "thread " << t;
    EXPECT_EQ(server.requests().size(), std::size_t(kThreads * 3));
    qunsetenv("GROQ_API_KEY");
}

} // namespace
