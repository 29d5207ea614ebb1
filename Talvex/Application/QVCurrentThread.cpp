#include <Talvex/Application/QVCurrentThread.h>

#include <kernwell/KWThread.h>

#include <mutex>

namespace {
// Torn down late: managers may still ask while other singletons go.
constexpr unsigned kTeardownOrder = 200;

QVCurrentThread* gInstance = nullptr;
std::once_flag gOnce;
} // namespace

QVCurrentThread* QVCurrentThread::getInstance()
{
    std::call_once(gOnce, [] { gInstance = new QVCurrentThread(); });
    return gInstance;
}

QVCurrentThread::QVCurrentThread() : KWSingleton(kTeardownOrder), _thread(new KWThread())
{
}

QVCurrentThread::~QVCurrentThread()
{
    delete _thread;
    if (gInstance == this)
        gInstance = nullptr;
}

bool QVCurrentThread::isCurrentThread() const
{
    return _thread->isSelf();
}
