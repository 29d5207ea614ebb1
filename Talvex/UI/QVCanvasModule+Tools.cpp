#include <Talvex/UI/QVCanvasModule.h>

#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paneline/QVUIComponents.h>

#include <runtime/MainLoop.h>


void QVCanvasModule::setCurrentTool(std::shared_ptr<QVTool> tool, QVChannelBase*, bool notify)
{
    if (!tool)
        return;
    QVDocument* document = _activeView ? _activeView->getDocument() : nullptr;
    if (notify && _currentTool)
        _currentTool->endWithDocument(document);
    stopToolTimer();
    _currentTool = std::move(tool);
    _currentTool->beginWithDocument(document);
    if (_currentTool->getRefreshInterval() > 0.0)
        startToolTimer();
    for (QVGLViewer* viewer : viewers())
        viewer->invalidateCursorRects();
    if (notify && document)
        document->postNotification(0x40);
}

bool QVCanvasModule::setCurrentToolID(const KWUUID& classID, QVChannelBase* channel, bool notify)
{
    if (!_activeView)
        return false;
    auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(classID);
    if (!component)
        return false;
    std::shared_ptr<QVTool> tool = _activeView->makeTool(component, channel);
    if (!tool)
        return false;
    setCurrentTool(std::move(tool), channel, notify);
    return true;
}

void QVCanvasModule::startToolTimer()
{
    if (_toolTimer || !_currentTool)
        return;
    const double interval = _currentTool->getRefreshInterval();
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop || !(interval > 0.0))
        return;
    _toolTimer = rt::RunLoopTimer::create(interval, true, [this](rt::RunLoopTimer&) {
        if (_activeView)
            _activeView->postRedisplay(false);
    });
    loop->addTimer(_toolTimer, rt::kDefaultMode);
}

void QVCanvasModule::stopToolTimer()
{
    if (_toolTimer)
        _toolTimer->invalidate();
    _toolTimer.reset();
}
