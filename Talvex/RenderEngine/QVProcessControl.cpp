/*
 * Carries an abort request from the cancelling side to the rendering side through an atomic flag,
 * and passes it to an attached renderer as its status option. Both abort calls raise the two
 * together; aborted signals the waiter and resets only the option, so isAborted stays true.
 */
#include <Talvex/RenderEngine/QVProcessControl.h>

#include <Talvex/Application/QVUtilities.h>

#include <kernwell/KWMutex.h>
#include <kernwell/KWSemaphore.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRenderer.h>

#include <mutex>

QVProcessControl::QVProcessControl() : _mutex(new KWMutex()), _creationTime(QVGetTime()) {}

QVProcessControl::~QVProcessControl()
{
    delete _mutex;
}

void QVProcessControl::setNimbrelRenderer(NBRenderer* renderer)
{
    _nimbrelRenderer.store(renderer);
}

NBRenderer* QVProcessControl::getNimbrelRenderer() const
{
    return _nimbrelRenderer.load();
}

void QVProcessControl::setRendererAbortOption(int value)
{
    // Called with _mutex held: the renderer's own mutex comes second.
    if (NBRenderer* renderer = _nimbrelRenderer.load()) {
        std::lock_guard<std::recursive_mutex> rendererLock(renderer->GetMutex());
        renderer->SetOption(kNBOptionStatus, value);
    }
}

void QVProcessControl::abort()
{
    std::lock_guard<KWMutex> lock(*_mutex);
    // Unsigned difference: the millisecond clock wraps.
    const std::uint32_t age = QVGetTime() - _creationTime;
    // Created at 4294967290 and asked at 95, the age is 6 + 95 = 101 and the abort passes; at 94
    // it is dropped.
    if (age < kGracePeriodMs)
        return;
    _abortFlag.exchange(true);
    setRendererAbortOption(1);
}

bool QVProcessControl::abort(KWSemaphore* done)
{
    std::lock_guard<KWMutex> lock(*_mutex);
    _abortFlag.exchange(true);
    _semaphore = done;
    setRendererAbortOption(1);
    return true;
}

void QVProcessControl::aborted()
{
    _abortFlag.exchange(true);
    std::lock_guard<KWMutex> lock(*_mutex);
    // The pointer is not cleared here, so a repeated call signals again and the semaphore has to
    // outlive the last one.
    if (_semaphore)
        _semaphore->signal();
    setRendererAbortOption(0);
}

bool QVProcessControl::isAborted() const
{
    if (_abortFlag.load())
        return true;
    if (int (*handler)() = _progressHandler.load())
        return handler() != 0;
    return false;
}
