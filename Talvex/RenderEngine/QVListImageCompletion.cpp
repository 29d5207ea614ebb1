/*
 * Holds the mutex for each read and write of the time, since a CMTime has several fields and could
 * otherwise tear.
 */
#include <Talvex/RenderEngine/QVListImageCompletion.h>

#include <kernwell/KWImage.h>

QVListImageCompletion::QVListImageCompletion() = default;

QVListImageCompletion::~QVListImageCompletion() = default;

CMTime QVListImageCompletion::time() const
{
    std::lock_guard<std::mutex> lock(_timeLock);
    return _time;
}

void QVListImageCompletion::setTime(const CMTime& time)
{
    std::lock_guard<std::mutex> lock(_timeLock);
    _time = time;
}
