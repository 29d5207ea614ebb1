#pragma once

#include <Talvex/TalvexExport.h>

#include <runtime/NotificationCenter.h>

/// Ends "allDrawingDone" when the drawing watcher reports that drawing ceased.
class QV_EXPORT DoneDrawingObserver {
public:
    static DoneDrawingObserver& sharedDoneDrawingObserver();
    void doneDrawing(const rt::Notification& notification);

private:
    DoneDrawingObserver() = default;
};
