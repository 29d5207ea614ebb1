#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWSingleton.h>

class KWThread;

/// The thread that notification managers treat as the main thread: the
/// thread that first asks for the instance. Made once, never replaced.
class QV_EXPORT QVCurrentThread : public KWSingleton {
public:
    /// The one instance, made on the first call (safe from any thread).
    static QVCurrentThread* getInstance();

    ~QVCurrentThread() override;

    KWThread* getThread() const { return _thread; }
    /// True when called on the thread the instance stands for.
    bool isCurrentThread() const;

private:
    QVCurrentThread();

    KWThread* _thread;
};
