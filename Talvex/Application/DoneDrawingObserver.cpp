#include <Talvex/Application/DoneDrawingObserver.h>

#include <Talvex/Application/QVProfiler.h>

DoneDrawingObserver& DoneDrawingObserver::sharedDoneDrawingObserver()
{
    static DoneDrawingObserver* observer = new DoneDrawingObserver;
    return *observer;
}

void DoneDrawingObserver::doneDrawing(const rt::Notification& /*notification*/)
{
    QVProfiler::stop("allDrawingDone");
}
