/*
 * Runs a function on a new pthread and ties that thread's lifetime to a KWThread object, or wraps
 * the calling thread when default-constructed. The new thread works from a heap-allocated Start
 * and not from the KWThread. _joinable records whether a join is still owed, and _started keeps a
 * joined thread apart from a wrapped one.
 */
#include <kernwell/KWThread.h>

#include <kernwell/KWException.h>

#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

struct KWThread::Start {
    KWString name;
    std::function<void()> body;
};

KWThread::KWThread() : _thread(pthread_self()) {}

KWThread::KWThread(const KWString& name, std::function<void()> body) : _name(name)
{
    auto start = std::make_unique<Start>(Start{name, std::move(body)});
    // pthread_create returns its error code and leaves errno alone. On failure, start still owns
    // the record and frees it during the throw.
    const int error = pthread_create(&_thread, nullptr, &KWThread::run, start.get());
    if (error != 0)
        KW_THROW(KWSystemException, KWString::ssprintf("pthread_create: %s", std::strerror(error)));
    start.release(); // the new thread owns it now
    _joinable = true;
    _started = true;
}

KWThread::~KWThread()
{
    // Waits for the body to finish. A thread destroying its own object cannot join itself, so it
    // detaches.
    if (_joinable && !isSelf())
        pthread_join(_thread, nullptr);
    else if (_joinable)
        pthread_detach(_thread);
}

void* KWThread::run(void* argument)
{
    std::unique_ptr<Start> start(static_cast<Start*>(argument));
    setCurrentThreadName(start->name);
    // The noexcept lambda makes an exception escaping the body end the process through
    // std::terminate.
    [&]() noexcept { start->body(); }();
    return nullptr;
}

void KWThread::join()
{
    if (!_joinable)
        return;
    if (isSelf())
        KW_THROW(KWIllegalArgumentException, "KWThread::join on its own thread");
    pthread_join(_thread, nullptr);
    _joinable = false;
}

bool KWThread::isSelf() const noexcept
{
    // A joined thread's identifier may already name another thread.
    if (_started && !_joinable)
        return false;
    return pthread_equal(_thread, pthread_self()) != 0;
}

std::uint64_t KWThread::currentThreadID() noexcept { return static_cast<std::uint64_t>(gettid()); }

void KWThread::setCurrentThreadName(const KWString& name)
{
    // The system keeps 15 bytes; cut at a character boundary.
    std::string utf8 = name.toUTF8();
    if (utf8.size() > 15) {
        std::size_t cut = 15;
        // utf8[cut] is the first byte dropped; while it is a continuation byte, the cut would
        // split a character.
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.resize(cut);
    }
    pthread_setname_np(pthread_self(), utf8.c_str());
}
