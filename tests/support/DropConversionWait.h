#pragma once

// Files dropped from another program are read on the drag manager's own
// thread; until that conversion ends, and the main loop has handed its
// results over, nothing is offered. Tests wait on the conversion itself,
// never on a count of tries that a loaded machine may outrun.

#include <Talvex/Document/DragManager/QVDragManager.h>

#include <runtime/ManualLoop.h>

#include <thread>

namespace uitest {

/// Asks `taken` between passes of the loop for as long as a conversion
/// runs and for a few passes after the last one ended; answers whether it
/// said yes.
template <class Taken>
bool untilConverted(rt::ManualLoop& loop, Taken taken)
{
    const QVDragManager& manager = QVDragManager::dragManager();
    constexpr int kPassesAfter = 20;
    for (int after = 0; after < kPassesAfter;) {
        const bool converting = manager.isConvertingPasteboard();
        if (taken())
            return true;
        loop.runUntilIdle();
        if (converting)
            std::this_thread::yield();
        else
            ++after;
    }
    return false;
}

} // namespace uitest
