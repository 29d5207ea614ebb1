/*
 * Routes canvas events for a tracking behaviour to one of two controls, both built up front on the
 * same delegates. The choice is not stored: currentTracker() reads the behaviour's method channel
 * on each call, so a changed method takes effect at the next event. needsOSC() adds a test of the
 * source footage and gates drawing, hit checks and the edit menu commands, while the mouse, key
 * and context menu handlers need no more than a current control.
 */
#include "QVTrackerOnscreenControl.h"

#include "QVClassicTrackerOSC.h"
#include "QVQuenvarTrackerOSC.h"

#include <Behaviors/Tracking/QVMatchMoveBehavior.h>
#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/Tracking/QVTrackerBehavior.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKObjectDelegate.h>

#include <paramlink/QVChannelEnum.h>

#include <ui/Event.h>
#include <ui/Menu.h>

QV_REGISTER_CANVAS_CLASS(QVTrackerOnscreenControl);

namespace {

/// Whether the object is an image layer of moving footage (longer than one
/// frame of its scene).
bool isMovingImage(QVObjectManipulator* object, QVBehavior* behavior)
{
    // The cast gives null both for a null object and for one that is not an image, so callers may
    // pass an unset source.
    auto* element = dynamic_cast<QVImageElement*>(object);
    if (!element)
        return false;
    QVManipulatorScene* scene = behavior->getScene();
    // Without a scene, a thirtieth of a second stands in for the frame length. The comparison is
    // strict: at 30 frames a second a 1/30 s still fails and a 2/30 s clip passes.
    const CMTime frame = scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
    return CMTimeCompare(element->getNaturalDuration(), frame) > 0;
}

} // namespace

QVTrackerOnscreenControl::QVTrackerOnscreenControl(HKHostDelegate* host, HKViewDelegate* view,
                                                   HKObjectDelegate* object, QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel),
      _classicTrackerOSC(std::make_unique<QVClassicTrackerOSC>(host, view, object, channel)),
      _quenvarTrackerOSC(std::make_unique<QVQuenvarTrackerOSC>(host, view, object, channel))
{
    _drawInFilmSpace = true;
}

// Defaulted here and not in the header, where the two control classes are only forward declared:
// unique_ptr needs the complete types to delete them.
QVTrackerOnscreenControl::~QVTrackerOnscreenControl() = default;

QVTrackerOSCAPI* QVTrackerOnscreenControl::currentTracker()
{
    auto* tb = _objDelegate ? dynamic_cast<QVTrackerBehavior*>(_objDelegate->getObjectManipulator()) : nullptr;
    if (!tb || !tb->getMethodChannel())
        return nullptr;
    // The method is read at time zero, wherever the playhead is. A value other than 0 or 1 leaves
    // no control in charge, which callers must handle as null.
    switch (tb->getMethodChannel()->getValueAsInt(kCMTimeZero)) {
    case 1: return _classicTrackerOSC.get();
    case 0: return _quenvarTrackerOSC.get();
    default: return nullptr;
    }
}

bool QVTrackerOnscreenControl::needsOSC()
{
    auto* behavior = _objDelegate ? dynamic_cast<QVBehavior*>(_objDelegate->getObjectManipulator()) : nullptr;
    if (!behavior)
        return false;
    // The two match move behaviours can point at a source of their own, so it must be moving
    // footage before a control is offered. Other behaviours skip this test and go straight to the
    // tracker control's answer.
    if (auto* mm = dynamic_cast<QVMatchMoveBehavior*>(behavior)) {
        if (!isMovingImage(mm->getSourceObject(), behavior))
            return false;
    } else if (auto* mmp = dynamic_cast<QVMatchMovePositionBehavior*>(behavior)) {
        QVSceneNode* source = mmp->getSourceChannel() ? mmp->getSourceChannel()->getNode() : nullptr;
        if (!isMovingImage(source, behavior))
            return false;
    }
    QVTrackerOSCAPI* current = currentTracker();
    return current && current->needsOSC();
}

bool QVTrackerOnscreenControl::activeOnFullCanvas(const ui::Event&) { return needsOSC() && currentTracker(); }

std::int32_t QVTrackerOnscreenControl::hitCheck(const ui::Event& e)
{
    // Cleared before the early return, so a part hit earlier does not stay active once the control
    // is no longer needed.
    _activePart = 0;
    if (!needsOSC())
        return 0;
    QVTrackerOSCAPI* current = currentTracker();
    // The result of the inner hitCheck() serves just as a hit flag; the part number comes from
    // getActivePart().
    if (current && current->hitCheck(e) != 0)
        _activePart = std::int32_t(current->getActivePart());
    return _activePart;
}

void QVTrackerOnscreenControl::draw()
{
    // A control may want the canvas without a tracker control in charge
    // (shape Track Points for another behaviour): nothing to draw then.
    if (!needsOSC())
        return;
    if (QVTrackerOSCAPI* current = currentTracker())
        current->draw();
}

void QVTrackerOnscreenControl::mouseMoved(const ui::Event& e)
{
    // There is no needsOSC() test here or in the other mouse handlers, so a drag already begun
    // still reaches its control if the source stops qualifying.
    if (QVTrackerOSCAPI* current = currentTracker())
        current->mouseMoved(e);
}

void QVTrackerOnscreenControl::mouseDown(const ui::Event& e)
{
    if (QVTrackerOSCAPI* current = currentTracker())
        current->mouseDown(e);
}

void QVTrackerOnscreenControl::mouseDragged(const ui::Event& e)
{
    if (QVTrackerOSCAPI* current = currentTracker())
        current->mouseDragged(e);
}

void QVTrackerOnscreenControl::mouseUp(const ui::Event& e)
{
    if (QVTrackerOSCAPI* current = currentTracker())
        current->mouseUp(e);
}

bool QVTrackerOnscreenControl::keyDownOSC(const ui::Event& e)
{
    QVTrackerOSCAPI* current = currentTracker();
    return current && current->keyDownOSC(e);
}

bool QVTrackerOnscreenControl::keyUpOSC(const ui::Event& e)
{
    QVTrackerOSCAPI* current = currentTracker();
    return current && current->keyUpOSC(e);
}

std::shared_ptr<ui::Menu> QVTrackerOnscreenControl::menuForEvent(const ui::Event& e)
{
    QVTrackerOSCAPI* current = currentTracker();
    return current ? current->menuForEvent(e) : nullptr;
}

HKOnScreenControl* QVTrackerOnscreenControl::getAssociatedOSC() { return _classicTrackerOSC->getAssociatedOSC(); }

bool QVTrackerOnscreenControl::deleteSelection()
{
    QVTrackerOSCAPI* current = currentTracker();
    return current && current->deleteSelection();
}

bool QVTrackerOnscreenControl::selectAll()
{
    QVTrackerOSCAPI* current = currentTracker();
    return current && current->selectAll();
}

// needsOSC() is tested here because deleteSelection() itself checks for nothing but a current
// control.
bool QVTrackerOnscreenControl::deleteInOSC() { return needsOSC() && deleteSelection(); }

bool QVTrackerOnscreenControl::selectAllInOSC() { return needsOSC() && selectAll(); }
