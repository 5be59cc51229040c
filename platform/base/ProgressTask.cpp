#include "platform/base/ProgressTask.h"

#include "platform/base/Thread.h"

namespace quen::platform {

ProgressTask::Outcome DirectTaskRunner::run(ProgressTask& task, const std::string&)
{
    ProgressTask::Outcome outcome = ProgressTask::Outcome::Failed;
    Thread worker([&] {
        try {
            outcome = task.run();
        } catch (...) {
            outcome = ProgressTask::Outcome::Failed;
        }
        return 0u;
    });
    worker.wait();
    return outcome;
}

} // namespace quen::platform
