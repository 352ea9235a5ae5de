#include "ViewScheduler.h"

#include <QTimer>

namespace {

class QtTimers final : public ViewScheduler
{
public:
    void after(int delayMs, std::function<void()> work) override
    {
        QTimer::singleShot(delayMs, std::move(work));
    }
};

} // namespace

std::shared_ptr<ViewScheduler> ViewScheduler::qtTimers()
{
    return std::make_shared<QtTimers>();
}
