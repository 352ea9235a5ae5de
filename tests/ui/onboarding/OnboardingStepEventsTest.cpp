// The step events: each step reported once per process, in the backend's names, after one
// registration. A process of its own: the set of reported steps is process-wide.
#include "OnboardingStepEvents.h"
#include "OnboardingTestBackend.h"

#include <gtest/gtest.h>

namespace {

TEST(OnboardingStepEventsTest, EachStepOncePerProcessAfterOneRegistration)
{
    OnboardingTestBackend backend;
    const auto send = [&backend](const QString &name) {
        backend.pending.push_back([&backend, name] { backend.client->sendEvent(name); });
    };
    for (int step : {0, 1, 2, 2, 7, 10, 11, -1, 9, 3, 1, 0})
        trackOnboardingStep(step, send);
    backend.runBackgroundWork();
    // A later window of the same process reports nothing already reported.
    for (int step : {0, 1, 2, 9})
        trackOnboardingStep(step, send);
    EXPECT_TRUE(backend.pending.empty());

    std::vector<std::string> sent;
    for (const auto &request : backend.server.requests())
        sent.push_back(request.path == "/api/v1/register" ? request.path : request.path + " " + request.body);
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "/api/v1/register",
                        R"(/api/v1/event {"event_type":"onboarding.login"})",
                        R"(/api/v1/event {"event_type":"onboarding.welcome"})",
                        R"(/api/v1/event {"event_type":"onboarding.profession"})",
                        R"(/api/v1/event {"event_type":"onboarding.done"})",
                        R"(/api/v1/event {"event_type":"onboarding.permissions"})",
                    }));
    for (const auto &request : backend.server.requests("POST", "/api/v1/event"))
        EXPECT_EQ(request.bearer(), "t1");
}

} // namespace
