/*
 * Formats a job's state as one line of text and runs its optional callback with the job as
 * argument.
 */
#include <nimbrel/queue/NBUserJob.h>

#include <cstdio>

NBUserJob::NBUserJob() = default;
NBUserJob::~NBUserJob() = default;

std::string NBUserJob::DebugDescription() const
{
    char text[120];
    std::snprintf(text, sizeof text, "NBUserJob %p queue %u state %d priority %d", static_cast<const void*>(this),
                  _queueID, GetState(), _priority);
    return text;
}

void NBUserJob::Notify()
{
    if (!_notify)
        return;
    _notify(this);
}
