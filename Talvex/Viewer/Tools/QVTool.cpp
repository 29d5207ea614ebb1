/*
 * Supplies neutral answers to the viewer's questions and turns pointer events into change
 * notifications for the host delegate. A press records two positions: the start in view
 * coordinates, kept for the whole gesture, and the window position, which moves on with each drag
 * and feeds getDeltaX and getDeltaY. A subclass can override performMouseDragAction alone and read
 * those deltas inside it.
 */
#include <Talvex/Viewer/Tools/QVTool.h>

#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <ui/Event.h>
#include <widgetry/WGCursor.h>

QVTransform3DToolState::QVTransform3DToolState()
    : xAxisColor{1, 0, 0, 1}, yAxisColor{0, 1, 0, 1}, zAxisColor{0, 0, 1, 1}, selectedColor{1, 1, 0, 1},
      planeColor{1, 1, 0.5f, 0.4f}, lineWidth(4.0f), pickWidth(1.0f), arrowWidth(2.0f), mode(1), reserved1(0),
      reserved2(0), handleSize(2.0f), sphereRadius(90.0f), arrowLength(10.0f), snapAngle(15.0f), planeSize(5.0f),
      coneLength(8.0f), coneRadius(6.0f), showPlanes(true), showRings(true), scale(1.0f)
{
}

QVTool::QVTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase*)
    : HKOnScreenControl(host, view, object, nullptr)
{
    _drawInFilmSpace = true;
}

QVTool::~QVTool() = default;

std::string QVTool::getName() const { return {}; }
std::string QVTool::getTooltip() const { return {}; }
std::string QVTool::getDefaultCursor() { return WGCursor::arrowCursor(); }
bool QVTool::handlesMousingInOnScreenControls() { return false; }
bool QVTool::displayDefaultOnScreenControls() { return false; }
bool QVTool::updateOnScreenControls(std::vector<HKOnScreenControl*>&) { return false; }

void QVTool::beginWithDocument(QVDocument* document)
{
    _mutex.lock();
    _doc = document;
    _mutex.unlock();
}

void QVTool::endWithDocument(QVDocument*)
{
    _mutex.lock();
    _doc = nullptr;
    _mutex.unlock();
}

double QVTool::getRefreshInterval() { return 0.0; }
void QVTool::iconDoubleClick() {}
void QVTool::doubleClick(QVSceneNode*) {}
void QVTool::mouseDownWithNode(const ui::Event&, QVSceneNode*) {}
bool QVTool::isOneShotTool() { return false; }
void QVTool::reset() {}
void QVTool::focusLost() {}
void QVTool::mouseMoved(const ui::Event&) {}

void QVTool::trackPointer(const ui::Event& e)
{
    _lastWindowX = e.locationInWindow.x;
    _lastWindowY = e.locationInWindow.y;
    _tracking = true;
}

void QVTool::mouseDown(const ui::Event& e)
{
    HKOnScreenControl::mouseDown(e);
    _hit = true;
    trackPointer(e);
    if (_delegate) {
        const KWVector2<float> at = _delegate->viewCoords2DForEvent(&e);
        _startX = at.x;
        _startY = at.y;
    } else {
        _startX = _startY = 0.0;
    }
}

void QVTool::mouseDragged(const ui::Event& e)
{
    if (!_hit)
        return;
    // The action must run before trackPointer: the deltas it reads are measured from the previous
    // event and would be 0 afterwards. Tracking moves on even when nothing changed, so the
    // movement of a refused step is not added to the next one.
    const bool changed = performMouseDragAction(e);
    trackPointer(e);
    if (!changed)
        return;
    HKOnScreenControl::mouseDragged(e);
    if (_delegate)
        _delegate->notifyChangeDelta();
}

void QVTool::mouseUp(const ui::Event& e)
{
    _hit = false;
    _tracking = false;
    HKOnScreenControl::mouseUp(e);
    if (_delegate)
        _delegate->notifyChangeDone();
}

bool QVTool::performMouseDragAction(const ui::Event&) { return true; }

double QVTool::getDeltaX(const ui::Event& e) const
{
    // One non-zero component selects the event's own deltas for both axes, so an event with deltas
    // (0, 5) gives x 0 here and y -5 in getDeltaY, whatever the window position says.
    if (e.deltaX != 0.0 || e.deltaY != 0.0)
        return e.deltaX;
    return _tracking ? e.locationInWindow.x - _lastWindowX : 0.0;
}

double QVTool::getDeltaY(const ui::Event& e) const
{
    if (e.deltaX != 0.0 || e.deltaY != 0.0)
        return -e.deltaY;
    // Window y grows downwards.
    return _tracking ? -(e.locationInWindow.y - _lastWindowY) : 0.0;
}

char32_t QVTool::firstCharacterOf(const ui::Event& e)
{
    const std::string& utf8 = e.characters;
    if (utf8.empty())
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    if (s[0] < 0x80)
        return s[0];
    // n is the number of continuation bytes, and the shifted mask strips the length marker from
    // the lead byte. For C3 A9, n is 1, the lead leaves 3, and 3 << 6 | 0x29 gives U+00E9. The
    // loop also stops at the end of the string, so a sequence cut short is not read past its end.
    const int n = s[0] >= 0xF0 ? 3 : s[0] >= 0xE0 ? 2 : 1;
    char32_t c = s[0] & (0x3F >> n);
    for (int i = 1; i <= n && i < static_cast<int>(utf8.size()); ++i)
        c = (c << 6) | (s[i] & 0x3F);
    return c;
}

// Null without a delegate or when the delegate is another kind of host, so callers must test the
// result.
QVGLViewer* QVTool::viewer() const { return dynamic_cast<QVGLViewer*>(_delegate); }
