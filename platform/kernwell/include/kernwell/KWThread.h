#pragma once

#include <kernwell/KWString.h>
#include <kernwell/KernwellExport.h>

#include <cstdint>
#include <functional>
#include <pthread.h>

/// A named thread of the process.
///
/// Constructed with a body, it starts a new thread that names itself and runs
/// the body; constructed without, it stands for the thread that made it (it
/// neither starts nor joins anything). The body must not let an exception
/// escape: as with std::thread, that ends the process.
class KW_EXPORT KWThread {
public:
    /// Stands for the calling thread.
    KWThread();
    /// Starts a thread named name running body. The system shows at most 15
    /// bytes of the name.
    /// @throws KWSystemException when the thread cannot be started.
    KWThread(const KWString& name, std::function<void()> body);
    KWThread(const KWThread&) = delete;
    KWThread& operator=(const KWThread&) = delete;
    /// Joins a started thread that has not been joined yet.
    ~KWThread();

    /// Waits for a started thread to end; nothing for a joined thread or one
    /// that stands for an existing thread.
    /// @throws KWIllegalArgumentException when called on the thread itself.
    void join();
    bool joinable() const noexcept { return _joinable; }

    /// True when called on the thread this object stands for (never once a
    /// started thread has been joined).
    bool isSelf() const noexcept;

    const KWString& name() const noexcept { return _name; }

    /// The operating system's identifier of the calling thread.
    static std::uint64_t currentThreadID() noexcept;
    /// Names the calling thread (as shown by debuggers and the system).
    static void setCurrentThreadName(const KWString& name);

private:
    struct Start;
    static void* run(void* start);

    pthread_t _thread;
    KWString _name;
    bool _joinable = false;
    bool _started = false;
};
