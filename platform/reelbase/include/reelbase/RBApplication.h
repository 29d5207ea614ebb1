#pragma once

#include <reelbase/ReelbaseExport.h>

/// The application object's one question that engine code asks from worker
/// threads: is the application quitting? Work that would post results to the
/// interface stops when it is.
class RB_EXPORT RBApplication {
public:
    RBApplication() = delete;

    /// True once the application has begun to quit (setTerminating), or when
    /// the host application says it is quitting.
    static bool isTerminating();
    /// Called by the application shell when it starts to quit; safe from any
    /// thread.
    static void setTerminating(bool terminating);
};
