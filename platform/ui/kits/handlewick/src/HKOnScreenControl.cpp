/*
 * Provides the base that on-screen controls build on, with shared state for drawing spaces, pick
 * mode and backing scale. Rendering runs the control's draw inside the space set up by HKPicking,
 * and hitCheck stores the picked part in _activePart for drawing and mouse handling to use. The
 * name calls tag geometry for picking and go to the running pass if there is one. Most event and
 * selection hooks are inert defaults, and accessibility queries are answered from the handle's
 * name and rectangle.
 */
#include <handlewick/HKOnScreenControl.h>

#include <handlewick/HKPicking.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/View.h>

#include <atomic>

namespace {

HKDrawingSpaceResolver gResolver = nullptr;
// Atomic, so the mode can be set and read from different threads.
std::atomic<HKPickMode> gPickMode{HKPickMode::automatic};

constexpr unsigned kControlRenderModeQuery = Rasterine::GLenums::kRenderMode; // GL_RENDER_MODE
constexpr int kControlSelectMode = Rasterine::GLenums::kSelect;          // GL_SELECT

} // namespace

HKDrawingSpace::~HKDrawingSpace() = default;

void HKSetDrawingSpaceResolver(HKDrawingSpaceResolver resolver) { gResolver = resolver; }

// Gives null for a null view or before a resolver is set, so callers have to check the result.
HKDrawingSpace* HKDrawingSpaceOf(HKViewDelegate* view) { return view && gResolver ? gResolver(view) : nullptr; }

void HKSetPickMode(HKPickMode mode) { gPickMode.store(mode); }
HKPickMode HKGetPickMode() { return gPickMode.load(); }

bool HKIsSelecting()
{
    // The query below needs a current context or an active recorder; with neither, nothing can be
    // selecting.
    if (!Rasterine::currentContext() && !HKPicking::cpuRecorderActive())
        return false;
    Rasterine::GL gl;
    // Starts at 0 so that the comparison has a defined value even if the query writes nothing.
    int mode = 0;
    gl.getIntegerv(kControlRenderModeQuery, &mode);
    return mode == kControlSelectMode;
}

// The scale lives with the GL layer, so that model code drawing into a
// canvas (a shape's outline) reads the same value.
float HKGetBackingScaleFactor() { return Rasterine::drawingBackingScale(); }
void HKSetBackingScaleFactor(float scale) { Rasterine::setDrawingBackingScale(scale); }

HKOnScreenControl::HKOnScreenControl(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                     QVChannelBase* channel)
    : _delegate(host), _viewDelegate(view), _objDelegate(object), _channel(channel)
{
    // Without a drawing space _viewer is not set here, and accessibilityAttributeValue checks it
    // before use.
    if (HKDrawingSpace* space = HKDrawingSpaceOf(view))
        _viewer = space->drawingView();
}

HKOnScreenControl::~HKOnScreenControl() = default;

void HKOnScreenControl::retainObject(std::shared_ptr<void> obj)
{
    // Shares ownership, so the object stays alive at least as long as its entry in _retained. Null
    // is ignored.
    if (obj)
        _retained.push_back(std::move(obj));
}

void HKOnScreenControl::renderWithDrawProperties(const HKDrawProperties*)
{
    // Passes draw as a callback, so that HKPicking can set up the space around it.
    HKPicking::renderInSpace(*this, [this] { draw(); });
}

std::int32_t HKOnScreenControl::hitCheck(const ui::Event& e)
{
    // The result is kept as well as returned. HKMove3DOSC, for one, starts a drag from
    // _activePart, so a hit check has to come before the press is handled.
    _activePart = HKPicking::pick(*this, e);
    return _activePart;
}

// From here on come the defaults for a control that does not react: events are ignored, and
// questions are mostly answered with false, null or an empty value.
void HKOnScreenControl::draw() {}
void HKOnScreenControl::mouseDown(const ui::Event&) {}
void HKOnScreenControl::mouseDragged(const ui::Event&) {}
void HKOnScreenControl::mouseUp(const ui::Event&) {}
void HKOnScreenControl::mouseMoved(const ui::Event&) {}
void HKOnScreenControl::mouseEntered(const ui::Event&) {}
void HKOnScreenControl::mouseExited(const ui::Event&) {}
void HKOnScreenControl::rightMouseDown(const ui::Event&) {}
void HKOnScreenControl::rightMouseDragged(const ui::Event&) {}
void HKOnScreenControl::rightMouseUp(const ui::Event&) {}
bool HKOnScreenControl::needsRightMouseEvents() { return false; }
bool HKOnScreenControl::keyDownOSC(const ui::Event&) { return false; }
bool HKOnScreenControl::keyUpOSC(const ui::Event&) { return false; }
bool HKOnScreenControl::oscFlagsChanged(const ui::Event&) { return false; }
std::shared_ptr<ui::Menu> HKOnScreenControl::menuForEvent(const ui::Event&) { return nullptr; }
bool HKOnScreenControl::validateMenuItem(const ui::MenuItem&) { return false; }
bool HKOnScreenControl::activeOnFullCanvas(const ui::Event&) { return false; }
bool HKOnScreenControl::acceptPassiveEvent(const ui::Event&) { return false; }
std::string HKOnScreenControl::getCursorWithEvent(const ui::Event&) { return {}; }
std::string HKOnScreenControl::getDefaultCursor() { return {}; }
std::string HKOnScreenControl::getImageName() { return {}; }
ui::View* HKOnScreenControl::getOptionsView() { return nullptr; }
std::int32_t HKOnScreenControl::getActivePart() { return _activePart; }
HKOnScreenControl* HKOnScreenControl::getAssociatedOSC() { return nullptr; }
HKObjectDelegate* HKOnScreenControl::objectDelegate() { return _objDelegate; }
void HKOnScreenControl::setOutlineOnly(bool) {}
void HKOnScreenControl::setLocked(bool) {}
void HKOnScreenControl::setEffectSelected(bool) {}
bool HKOnScreenControl::showSelectedOSC() { return false; }
void HKOnScreenControl::updateTip() {}
void HKOnScreenControl::setDisplayOffsetX(double, double) {}
bool HKOnScreenControl::postRedisplayOnActivePartChange() { return false; }
// Unlike the other yes-or-no defaults, this one answers true.
bool HKOnScreenControl::isActivePartClosestObjectPicked() { return true; }
bool HKOnScreenControl::is3DOSC() { return false; }
bool HKOnScreenControl::handleRecordWhilePlayback() { return false; }
bool HKOnScreenControl::isDependentOnBounds() { return false; }
void HKOnScreenControl::willBeRemoved() {}
bool HKOnScreenControl::canEnableTransformPoints() { return false; }
void HKOnScreenControl::transformPointsWithTime(const CMTime&) {}
void HKOnScreenControl::select(const ui::Event&) {}

void HKOnScreenControl::mouseIsDownInEditTool(bool) {}
void HKOnScreenControl::initSelectionInOSC(void*) {}
bool HKOnScreenControl::respondsToClearSelection() { return false; }
void HKOnScreenControl::clearSelection() {}
bool HKOnScreenControl::selectAllInOSC() { return false; }
bool HKOnScreenControl::selectNoneInOSC() { return false; }
bool HKOnScreenControl::deleteInOSC() { return false; }
bool HKOnScreenControl::updateSelectionInOSC(void*, double, double, double, double) { return false; }

void HKOnScreenControl::loadName(unsigned name)
{
    // A running pick pass has its own GL object, and names must go there to be matched with the
    // geometry of that pass.
    if (Rasterine::GL* pass = HKPicking::passGL()) {
        pass->loadName(name);
        return;
    }
    // Outside a pass, naming does nothing unless there is a context or a recorder, so drawing code
    // can call this without checking first.
    if (!Rasterine::currentContext() && !HKPicking::cpuRecorderActive())
        return;
    Rasterine::GL gl;
    gl.loadName(name);
}

void HKOnScreenControl::pushName(unsigned name)
{
    // Chooses its target as loadName does. Each push needs a matching popName while the same
    // target is in use, or later names end up at the wrong depth of the stack.
    if (Rasterine::GL* pass = HKPicking::passGL()) {
        pass->pushName(name);
        return;
    }
    if (!Rasterine::currentContext() && !HKPicking::cpuRecorderActive())
        return;
    Rasterine::GL gl;
    gl.pushName(name);
}

void HKOnScreenControl::popName()
{
    if (Rasterine::GL* pass = HKPicking::passGL()) {
        pass->popName();
        return;
    }
    if (!Rasterine::currentContext() && !HKPicking::cpuRecorderActive())
        return;
    Rasterine::GL gl;
    gl.popName();
}

void HKOnScreenControl::pointerInViewPixels(const ui::Event& e, double& x, double& y)
{
    // Set first, so a view without a drawing space reports (0, 0) instead of leaving the caller's
    // variables unset.
    x = y = 0.0;
    if (HKDrawingSpace* space = HKDrawingSpaceOf(_viewDelegate))
        space->eventToViewPixels(e, x, y);
}

void HKSetContextAttributes()
{
    if (!Rasterine::currentContext() && !HKPicking::cpuRecorderActive())
        return;
    Rasterine::GL gl;
    gl.enable(Rasterine::GLenums::kBlend);
    // Blending for colours that are not premultiplied. HKMultiResTexture needs another blend
    // function and sets it between pushAttrib and popAttrib, so this one is back in force
    // afterwards.
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    // Without the depth test, whatever is drawn later lies on top, so the order of drawing decides
    // what is seen.
    gl.disable(Rasterine::GLenums::kDepthTest);
    gl.disable(Rasterine::GLenums::kLineSmooth);
    gl.disable(Rasterine::GLenums::kPointSmooth);
    gl.disable(Rasterine::GLenums::kTexture2D);
    // Line widths are in pixels; this makes the default line one point wide at any scale.
    gl.lineWidth(HKGetBackingScaleFactor());
}

int HKOnScreenControl::getDrawingOrder() { return 0; }

std::string HKOnScreenControl::accessibilityHandleName() const { return {}; }

KWRect<double> HKOnScreenControl::activeHandleRect() { return KWRect<double>(); }

ui::AccessibilityValue HKOnScreenControl::accessibilityAttributeValue(ui::AccessibilityAttribute attribute)
{
    using A = ui::AccessibilityAttribute;
    switch (attribute) {
    case A::role: return std::string(ui::kAccessibilityRoleHandle);
    case A::description: return accessibilityHandleName();
    case A::position:
    case A::size: {
        // The rectangle is in the view's pixels, y up from the bottom edge.
        const KWRect<double> r = activeHandleRect();
        // Stays at its default when there is no viewer or the handle's rectangle is empty, and
        // position and size are then read from that.
        ui::Rect screen;
        if (_viewer && !r.isEmpty()) {
            // Turns pixels into the view's points; a scale that is not positive counts as 1.
            const double s = _viewer->backingScale() > 0 ? _viewer->backingScale() : 1.0;
            const ui::Rect b = _viewer->bounds();
            const double w = r.width / s, h = r.height / s;
            // A flipped view counts y from the top, so the rectangle's upper edge is needed. At
            // scale 2 with bounds from 0 to 100, r.y = 20 and r.height = 40 give h = 20, and y is
            // 100 - (10 + 20) = 70 when flipped or 10 when not.
            const double y = _viewer->isFlipped() ? b.maxY() - (r.y / s + h) : b.minY() + r.y / s;
            screen = _viewer->convertRectToScreen(ui::Rect(b.minX() + r.x / s, y, w, h));
        }
        if (attribute == A::position)
            return screen.origin;
        return screen.size;
    }
    case A::enabled: return true;
    // The cast gives the value the type of an element pointer, the kind used for children as well,
    // rather than that of a view pointer.
    case A::parent: return static_cast<ui::AccessibilityElement*>(_viewer);
    case A::children: return std::vector<ui::AccessibilityElement*>();
    default: break;
    }
    // An attribute not handled above gets an empty value.
    return {};
}

// A control is hidden from accessibility until accessibilityHandleName returns a name; the default
// one is empty.
bool HKOnScreenControl::accessibilityIsIgnored() { return accessibilityHandleName().empty(); }
