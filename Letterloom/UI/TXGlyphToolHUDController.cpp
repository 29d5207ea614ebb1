/*
 * Builds the panel of scrub buttons for glyphs and turns drags on a button into changes of the
 * selected styles' offset, rotation and scale channels. A press opens the undo capture and splits
 * the style runs; drag events then go through a shared handler to the button's own glyphDragged,
 * whose answer decides whether the start point moves on; the release closes the capture. The
 * buttons hold no axes or layer themselves but ask the controller on use, through a raw pointer
 * that the controller sets and clears. The controller keeps the axes in the preferences and the
 * mode in the scene's settings, so both are read back from there.
 */
#include <Letterloom/UI/TXGlyphToolHUDController.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/QVAutoTextInspectorController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Undo/QVUndoAction.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxCamera.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>

#include <runtime/Log.h>
#include <runtime/NotificationCenter.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <cmath>
#include <mutex>

namespace {

using TxHudLock = std::lock_guard<QVLockingGroupMutex>;
namespace txHudMath = QVTransform3DHUDMath;

/// The channel's fine step and its coarse one (one displayed unit).
void txHudSteps(const QVChannel& channel, double& fine, double& coarse)
{
    const QVChannelInfo* info = channel.getInfo();
    // Without channel info the steps fall back to 0.1 and 1. A display scale of 100 makes the
    // coarse step 0.01, which is one unit as displayed; a scale of 0 would divide by zero and
    // gives 1 instead.
    fine = info ? info->getFineStep() : 0.1;
    const double scale = info ? info->getDisplayScale() : 1;
    coarse = scale != 0 ? 1 / scale : 1;
}

/// The focused glyph's style, or null.
std::shared_ptr<TXTextStyle> txHudFocusedStyle(TXTextLayout& layer)
{
    // The result is null when there is no such glyph, or when the glyph has no style run or the
    // run no style, so callers need a single test.
    const std::shared_ptr<TXTextObject> g =
        layer.getTextObjectWithIndex(static_cast<unsigned>(layer.getFocusedGlyph()));
    return g && g->styleRun ? g->styleRun->style : nullptr;
}

/// The nib of the glyph tool HUD: the labels over the three groups of
/// buttons (move, rotate, scale), the axes and mode pop-ups with the mode's
/// label, and the two instruction lines.
void txHudBuildNib(TXGlyphToolHUDController& o)
{
    // The view is 260 by 118 points; the frames below are set by hand to fill it, so a row that is
    // added or made taller needs a new height here.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 260, 118));
    auto label = [&](double x, double y, double w, const std::string& text) {
        auto field = std::make_shared<WGTextField>(ui::Rect(x, y, w, 14));
        field->setEditable(false);
        field->setStringValue(text);
        view->addSubview(field);
        return field;
    };
    o._positionText = label(4, 0, 116, QVLocalizedString(KWString("Text Glyph HUD Position")).toUTF8());
    o._rotationText = label(124, 0, 60, QVLocalizedString(KWString("Text Glyph HUD Rotation")).toUTF8());
    o._scaleText = label(196, 0, 60, QVLocalizedString(KWString("Text Glyph HUD Scale")).toUTF8());
    o._zTransButton = std::make_shared<TXZTranslate3DHUDButton>();
    o._xyTransButton = std::make_shared<TXXYTranslate3DHUDButton>();
    o._xzTransButton = std::make_shared<TXXZTranslate3DHUDButton>();
    o._rotButton = std::make_shared<TXRotate3DHUDButton>();
    o._scaleButton = std::make_shared<TXScale3DHUDButton>();
    // Buttons are 36 wide. The three move buttons fill their label's span (4 to 120), and the
    // other two are centred under theirs: rotate at 136 + 18 = 154, the middle of 124 to 184,
    // scale at 208 + 18 = 226, the middle of 196 to 256.
    const std::pair<QVTransform3DHUDButton*, double> places[] = {
        {o._xyTransButton.get(), 4}, {o._xzTransButton.get(), 44}, {o._zTransButton.get(), 84},
        {o._rotButton.get(), 136},   {o._scaleButton.get(), 208}};
    for (const auto& [button, x] : places)
        button->setFrame(ui::Rect(x, 16, 36, 36));
    for (const std::shared_ptr<ui::View>& b : std::vector<std::shared_ptr<ui::View>>{
             o._xyTransButton, o._xzTransButton, o._zTransButton, o._rotButton, o._scaleButton})
        view->addSubview(b);
    o._axesPopUp = std::make_shared<WGPopUpButton>(ui::Rect(4, 54, 140, 18));
    // The item's index is the value stored as the transform scope: 0 local, 1 world, 2 view.
    // inAxes and the rotate button switch on these numbers, so the order can't change on its own.
    for (const char* key : {"Transform 3D HUD Axes Local", "Transform 3D HUD Axes World", "Transform 3D HUD Axes View"})
        o._axesPopUp->addItemWithTitle(QVLocalizedString(KWString(key)).toUTF8());
    view->addSubview(o._axesPopUp);
    o._oscPopUpTextField = label(4, 76, 60, QVLocalizedString(KWString("Text Glyph HUD Mode")).toUTF8());
    o._oscPopUp = std::make_shared<WGPopUpButton>(ui::Rect(66, 74, 190, 18));
    // A menu of its own: its items are enabled one by one (update).
    o._oscPopUp->setMenu(std::make_shared<ui::Menu>());
    // Here too the index is the stored value, the scene's glyph mode. update() lists its enabled
    // flags in the same order and falls back to index 1.
    for (const char* key : {"Text Glyph HUD Mode Transform", "Text Glyph HUD Mode Face", "Text Glyph HUD Mode Outline",
                            "Text Glyph HUD Mode Glow", "Text Glyph HUD Mode Drop Shadow"})
        o._oscPopUp->addItemWithTitle(QVLocalizedString(KWString(key)).toUTF8());
    view->addSubview(o._oscPopUp);
    o._instr1Text = label(4, 96, 252, "");
    // The label helper makes fields 14 high; the two instruction lines are cut to 11 so that they
    // end at 107 and 118, the second flush with the bottom of the view.
    o._instr1Text->setFrame(ui::Rect(4, 96, 252, 11));
    o._instr2Text = label(4, 107, 252, "");
    o._instr2Text->setFrame(ui::Rect(4, 107, 252, 11));
    o.setView(view);
}

} // namespace

// --- The buttons -----------------------------------------------------------------------------------

std::uint32_t TXGlyphTransform3DHUDButton::getGlyphSelectionSize() const
{
    // Counts the selection as the layer holds it, also offsets that have no text object; 0 without
    // a controller or a layer.
    TXTextLayout* layer = _txcontroller ? _txcontroller->getTextLayout() : nullptr;
    return layer ? static_cast<std::uint32_t>(layer->getGlyphSelection().size()) : 0;
}

QVChannelPosition3D* TXGlyphTransform3DHUDButton::getOffsetChannel(const std::shared_ptr<TXTextStyle>& style)
{
    // Null just when the style is null; the channel belongs to the style, so the caller keeps the
    // style alive while using the pointer.
    return style ? &style->getOffsetChannel() : nullptr;
}

QVChannelRotation3D* TXGlyphTransform3DHUDButton::getRotationChannel(const std::shared_ptr<TXTextStyle>& style)
{
    return style ? &style->getRotation3DChannel() : nullptr;
}

QVChannelScale3D* TXGlyphTransform3DHUDButton::getScaleChannel(const std::shared_ptr<TXTextStyle>& style)
{
    return style ? &style->getScaleChannel() : nullptr;
}

QVDocument* TXGlyphTransform3DHUDButton::document() const
{
    // The document is looked up on each call through controller, layer and scene, and is null as
    // soon as one of them is missing; callers then go without undo capture and notifications.
    TXTextLayout* layer = _txcontroller ? _txcontroller->getTextLayout() : nullptr;
    QVScene* scene = layer ? layer->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

std::vector<std::shared_ptr<TXTextStyle>> TXGlyphTransform3DHUDButton::selectedStyles() const
{
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    TXTextLayout* layer = _txcontroller ? _txcontroller->getTextLayout() : nullptr;
    if (!layer)
        return styles;
    // Styles are not made unique: two glyphs sharing a style would put it in twice, and a drag
    // step would be added to it twice. The split in mouseDown, which gives the glyphs runs of
    // their own, has to come before this is used for a drag. Offsets without a glyph, run or style
    // are skipped.
    for (std::uint32_t offset : layer->getGlyphSelection())
        if (const std::shared_ptr<TXTextObject> g = layer->getTextObjectWithIndex(offset))
            if (g->styleRun && g->styleRun->style)
                styles.push_back(g->styleRun->style);
    return styles;
}

bool TXGlyphTransform3DHUDButton::inAxes(const TXTextStyle& style, const KWVector3<double>& a,
                                         KWVector3<double>& out) const
{
    // Without a controller the axes count as world (1), which is why the view case can use
    // _txcontroller without a test.
    switch (_txcontroller ? _txcontroller->getAxes() : 1) {
    case 0: out = txHudMath::rotateVector(style.getRotation3DChannel().getValueAsQuatd(kCMTimeZero), a); return true;
    case 2: {
        QVTransform3DHUDCamera camera;
        // On false, out is left untouched, so callers must skip the glyph and not use the vector.
        if (!_txcontroller->viewerCamera(camera))
            return false;
        out = txHudMath::rotateVector(camera.rotation, a);
        return true;
    }
    default: out = a; return true;
    }
}

void TXGlyphTransform3DHUDButton::mouseDown(const ui::Event& e)
{
    if (!isEnabled())
        return;
    // Leaving here keeps _isSettingTransform false, so the drag and release that follow are
    // handled as those of a plain button.
    TXTextLayout* layer = _txcontroller ? _txcontroller->getTextLayout() : nullptr;
    if (!layer)
        return;
    // Paired with the false in mouseUp.
    if (QVHUDManager* manager = QVHUDManager::instance())
        manager->setIsMouseDown(true);
    // The drag's one undo step opens first: the style runs split below are
    // recorded in it, so that undoing the drag joins them again and the
    // layer is as it was before the press.
    if (QVDocument* d = document())
        d->startCaptureModifiedChannels(QVLocalizedString(KWString("Transform 3D HUD Undo Change")));
    {
        TxHudLock lock(layer->getGroupMutex());
        // The layer's state is recorded before the first split; recorded later, it would already
        // contain the split runs and undo could not join them.
        layer->addToUndo(KWString(), kQVUndoState);
        // A copy of the selection, so that the loop does not walk the layer's own list while the
        // layer is being changed.
        const std::vector<std::uint32_t> selection = layer->getGlyphSelection();
        // A glyph with a character count of 0 is still split over a range of one character, as an
        // empty range would cover nothing.
        for (std::uint32_t offset : selection)
            if (const std::shared_ptr<TXTextObject> g = layer->getTextObjectWithIndex(offset))
                layer->splitStyleRunsInRange(KWRange{g->charIndex, std::max<std::uint32_t>(g->charCount, 1)});
        // One layout after the last split, still under the lock and before a drag event reads the
        // glyphs' style runs. It is done for the scene's current time, or time zero without a
        // scene.
        layer->doLayout(QVRenderState(layer->getScene() ? layer->getScene()->getCurrentTime() : kCMTimeZero));
    }
    _startPoint = convertFromWindow(e.locationInWindow);
    checkModifiers(e);
    // Set once the capture is open and the runs are split; from here mouseDragged and mouseUp
    // treat the events as a scrub.
    _isSettingTransform = true;
    _constrainAxis = 0;
    setState(1);
}

void TXGlyphTransform3DHUDButton::mouseDragged(const ui::Event& e)
{
    if (!isEnabled())
        return;
    // Modifiers are read again for each event, so pressing or releasing a key in the middle of a
    // drag changes the step or the constraint at once.
    checkModifiers(e);
    const ui::Point L = convertFromWindow(e.locationInWindow);
    if (!_isSettingTransform) {
        WGButton::mouseDragged(e);
        return;
    }
    TXTextLayout* layer = _txcontroller ? _txcontroller->getTextLayout() : nullptr;
    if (!layer)
        return;
    QVDocument* d = document();
    const CMTime t = layer->getScene() ? layer->getScene()->getCurrentTime() : kCMTimeZero;
    const double dx = L.x - _startPoint.x, dy = L.y - _startPoint.y;
    const std::shared_ptr<TXTextStyle> focused = txHudFocusedStyle(*layer);
    // One step serves the whole selection, taken from the focused glyph's style. Without a focused
    // style it is 0, and the glyphs get a change of zero.
    const double f = focused ? stepFor(*focused) : 0;
    const Step step = glyphDragged(dx, dy, f, t);
    // Leaving before the start point is touched lets the distance build up over several small
    // events until the drag counts as started.
    if (step == Step::kNothing)
        return;
    // For buttons that add to the current value, the next event must measure from here. With
    // events at 3 and then 5 points, the changes are 3 and 2; from a fixed start they would be 3
    // and 5, giving 8.
    if (step == Step::kMoveStart)
        _startPoint = L;
    if (d)
        d->postNotification(4);
}

void TXGlyphTransform3DHUDButton::mouseUp(const ui::Event& e)
{
    if (!isEnabled())
        return;
    // The press did not start a scrub, so no capture is open and there is nothing to close.
    if (!_isSettingTransform) {
        WGButton::mouseUp(e);
        return;
    }
    if (QVHUDManager* manager = QVHUDManager::instance())
        manager->setIsMouseDown(false);
    _isSettingTransform = false;
    _constrainAxis = 0;
    // The modifier flags and the constrained axis belong to one drag and are cleared so that the
    // next press starts without them.
    _setFine = _setConstrain = _setCoarse = false;
    if (QVDocument* d = document()) {
        // The capture is closed before the notification goes out, so whoever hears it finds the
        // undo step complete.
        d->endCaptureModifiedChannels();
        d->postNotification(8);
    }
    setState(0);
}

// Steps: moves by the offset's Z, rotations by the rotation's X, scales by
// the scale's X, with Option (fine), none and Shift (coarse).

double TXZTranslate3DHUDButton::stepFor(const TXTextStyle& style) const
{
    double fine = 0, coarse = 0;
    txHudSteps(style.getOffsetChannel().getZ(), fine, coarse);
    // Fine wins when both flags are set. With a fine step of 0.01 and a display scale of 1, a
    // point of drag moves the glyph by 0.05, 1 or 4.
    return _setFine ? 5 * fine : (_setCoarse ? 4 * coarse : coarse);
}

double TXXYTranslate3DHUDButton::stepFor(const TXTextStyle& style) const
{
    double fine = 0, coarse = 0;
    // Both directions of the drag use the step of the Z offset, so one point of drag is the same
    // distance along X and Y.
    txHudSteps(style.getOffsetChannel().getZ(), fine, coarse);
    return _setFine ? 5 * fine : (_setCoarse ? 4 * coarse : coarse);
}

double TXXZTranslate3DHUDButton::stepFor(const TXTextStyle& style) const
{
    double fine = 0, coarse = 0;
    // As for XY, one step from the Z offset serves both axes.
    txHudSteps(style.getOffsetChannel().getZ(), fine, coarse);
    return _setFine ? 5 * fine : (_setCoarse ? 4 * coarse : coarse);
}

double TXRotate3DHUDButton::stepFor(const TXTextStyle& style) const
{
    double fine = 0, coarse = 0;
    txHudSteps(style.getRotation3DChannel().getX(), fine, coarse);
    // Unlike the other buttons, the fine step is used as it is, without the factor 5.
    return _setFine ? fine : (_setCoarse ? 10 * coarse : coarse);
}

double TXScale3DHUDButton::stepFor(const TXTextStyle& style) const
{
    double fine = 0, coarse = 0;
    txHudSteps(style.getScaleChannel().getX(), fine, coarse);
    // glyphDragged divides the drag by 10, so these are steps per ten points. At a display scale
    // of 100, ten points change the scale by 0.01, or by 0.1 with the coarse flag.
    return _setFine ? 5 * fine : (_setCoarse ? 10 * coarse : coarse);
}

TXGlyphTransform3DHUDButton::Step TXXYTranslate3DHUDButton::glyphDragged(double dx, double dy, double f,
                                                                          const CMTime& t)
{
    double ax = dx, ay = dy;
    // _constrainAxis is reset at press and release but not between events, so it carries over from
    // one event of a drag to the next.
    if (_setConstrain)
        txHudMath::constrain(ax, ay, _constrainAxis, 1, 2);
    // The vertical distance changes sign: dy = -10 with f = 1 moves the glyph by +10 along Y.
    const KWVector3<double> a(ax * f, -ay * f, 0);
    // The vector is turned anew for each style, because in local axes it depends on that glyph's
    // own rotation.
    for (const std::shared_ptr<TXTextStyle>& style : selectedStyles()) {
        KWVector3<double> d;
        if (inAxes(*style, a, d))
            style->getOffsetChannel().offsetPosition(d.x, d.y, d.z, t, true);
    }
    return Step::kMoveStart;
}

TXGlyphTransform3DHUDButton::Step TXXZTranslate3DHUDButton::glyphDragged(double dx, double dy, double f,
                                                                          const CMTime& t)
{
    double ax = dx, az = dy;
    if (_setConstrain)
        txHudMath::constrain(ax, az, _constrainAxis, 1, 3);
    // Here dy keeps its sign, unlike in the XY button: dy = 10 with f = 1 moves the glyph by +10
    // along Z.
    const KWVector3<double> a(ax * f, 0, az * f);
    for (const std::shared_ptr<TXTextStyle>& style : selectedStyles()) {
        KWVector3<double> d;
        if (inAxes(*style, a, d))
            style->getOffsetChannel().offsetPosition(d.x, d.y, d.z, t, true);
    }
    return Step::kMoveStart;
}

void TXZTranslate3DHUDButton::mouseDown(const ui::Event& e)
{
    // The two flags describe a single drag; clearing them at the press makes each drag pass the
    // dead zone again and choose anew which direction gives the sign.
    TXGlyphTransform3DHUDButton::mouseDown(e);
    _draggingSignFollowsY = false;
    _startedDragging = false;
}

TXGlyphTransform3DHUDButton::Step TXZTranslate3DHUDButton::glyphDragged(double dx, double dy, double f,
                                                                         const CMTime& t)
{
    // zDragDistance may set _startedDragging, so the old value is kept to compare. The event that
    // leaves the dead zone already moves the glyphs.
    const bool wasStarted = _startedDragging;
    const int n = txHudMath::zDragDistance(dx, dy, _startedDragging, _draggingSignFollowsY);
    if (!wasStarted && !_startedDragging)
        return Step::kNothing;
    const KWVector3<double> a(0, 0, n * f);
    QVTransform3DHUDCamera camera;
    // The camera is required in every axes setting, not just in view axes. Without one the glyphs
    // stay put, yet the start point moves on, so the distance is not made up later.
    if (!_txcontroller || !_txcontroller->viewerCamera(camera))
        return Step::kMoveStart;
    // With an angle of view near zero there is no perspective: distance does not change the size
    // on the screen, so the glyph is moved without scaling.
    const bool moveAndScale = _setConstrain && std::fabs(camera.angleOfView) >= 1e-7;
    // The inverse rotation takes vectors into the camera's axes, where z is the depth.
    const KWQuat<double> cinv = txHudMath::inverse(camera.rotation);
    for (const std::shared_ptr<TXTextStyle>& style : selectedStyles()) {
        KWVector3<double> d;
        if (!inAxes(*style, a, d))
            continue;
        QVChannelPosition3D& offset = style->getOffsetChannel();
        if (!moveAndScale) {
            offset.offsetPosition(d.x, d.y, d.z, t, true);
            continue;
        }
        // Farther away by z1 / z0, larger by as much: the glyph keeps its
        // size on the screen.
        KWVector3<double> P;
        offset.getValue(t, P.x, P.y, P.z);
        // Both depths come from the position read before anything is written. With z0 = -500 and a
        // move of -100 along the camera's z, z1 is -600 and the factor 1.2, so a scale of 1.0
        // becomes 1.2.
        const double z0 = txHudMath::rotateVector(cinv, P - camera.centreOfProjection).z;
        const double z1 = txHudMath::rotateVector(cinv, P + d - camera.centreOfProjection).z;
        if (std::fabs(z0) < 1e-12)
            continue; // in the camera's plane: no ratio keeps its size
        QVChannelScale3D& scale = style->getScaleChannel();
        double sx = 1, sy = 1, sz = 1;
        scale.getValue(t, sx, sy, sz);
        // Only X and Y are scaled, as they make up the size seen on the screen; sz is read because
        // getValue fills all three.
        scale.getX().setValue(t, sx * z1 / z0, false);
        scale.getY().setValue(t, sy * z1 / z0, false);
        // The new position is set absolutely from P, the same value the ratio was worked out from,
        // so scale and position agree.
        offset.setPosition(t, P.x + d.x, P.y + d.y, P.z + d.z, true);
    }
    return Step::kMoveStart;
}

TXGlyphTransform3DHUDButton::Step TXScale3DHUDButton::glyphDragged(double dx, double dy, double f, const CMTime& t)
{
    // dy is negated, so that dx > 0 and dy < 0 both enlarge.
    double sx = dx / 10, sy = -dy / 10;
    double cx = 0, cy = 0;
    if (_setConstrain) {
        txHudMath::constrain(sx, sy, _constrainAxis, 1, 2);
        cx = sx * f, cy = sy * f;
    } else {
        // Without the constraint the larger distance drives both axes, sign included. For dx = 30,
        // dy = -50, sx is 3 and sy 5, so with f = 0.01 X and Y both grow by 0.05.
        const double v = std::fabs(sx) < std::fabs(sy) ? sy : sx;
        cx = cy = v * f;
    }
    for (const std::shared_ptr<TXTextStyle>& style : selectedStyles()) {
        QVChannelScale3D& scale = style->getScaleChannel();
        double x = 1, y = 1, z = 1;
        // The change is added, not multiplied: glyphs at 1.0 and 2.0 both gain the same 0.05, so
        // their ratio shifts. Z keeps its value.
        scale.getValue(t, x, y, z);
        scale.getX().setValue(t, x + cx, false);
        scale.getY().setValue(t, y + cy, false);
    }
    return Step::kMoveStart;
}

void TXRotate3DHUDButton::mouseDown(const ui::Event& e)
{
    // A new drag has turned nothing yet; leftover angles would be taken back out of the rotation
    // at the first event.
    _storedRot = std::make_unique<KWVector3<double>>(0, 0, 0);
    TXGlyphTransform3DHUDButton::mouseDown(e);
}

void TXRotate3DHUDButton::mouseUp(const ui::Event& e)
{
    // This test must come before the base call, which clears _isSettingTransform.
    if (_isSettingTransform)
        _storedRot.reset();
    TXGlyphTransform3DHUDButton::mouseUp(e);
}

TXGlyphTransform3DHUDButton::Step TXRotate3DHUDButton::glyphDragged(double dx, double dy, double f, const CMTime& t)
{
    // dx and dy count from the press here, so these are the total angles of the drag: vertical
    // movement turns about X, horizontal about Y.
    KWVector3<double> angles(dy * f, dx * f, 0);
    // Constrained, the larger distance turns about Z alone: dx = 3, dy = -8 gives 8 * f.
    if (_setConstrain)
        angles = KWVector3<double>(0, 0, std::fabs(dx) < std::fabs(dy) ? -dy * f : dx * f);
    if (!_storedRot)
        _storedRot = std::make_unique<KWVector3<double>>(0, 0, 0);
    KWQuat<double> D, S;
    D.setEulerAngles(angles.x, angles.y, angles.z, static_cast<RotationOrder>(4));
    // S is built from the previous event's angles in the same rotation order as D; with different
    // orders, its inverse would not cancel what was applied before.
    S.setEulerAngles(_storedRot->x, _storedRot->y, _storedRot->z, static_cast<RotationOrder>(4));
    const KWQuat<double> Sinv = txHudMath::inverse(S);
    const int axes = _txcontroller ? _txcontroller->getAxes() : 1;
    QVTransform3DHUDCamera camera;
    const bool haveCamera = axes == 2 && _txcontroller && _txcontroller->viewerCamera(camera);
    for (const std::shared_ptr<TXTextStyle>& style : selectedStyles()) {
        QVChannelRotation3D& rotation = style->getRotation3DChannel();
        const KWQuat<double> R = rotation.getValueAsQuatd(t);
        KWQuat<double> turned;
        if (axes == 0) {
            // Multiplying on the right turns about the glyph's own axes. If the last event left R
            // = R0 * S, this gives R0 * D: the old turn is replaced by the new total, so nothing
            // accumulates, even when the step or constraint changes during the drag.
            turned = R * Sinv * D;
        } else if (axes == 2) {
            // In view axes without a camera the glyph keeps its rotation.
            if (!haveCamera)
                continue;
            turned = camera.rotation * Sinv * D * txHudMath::inverse(camera.rotation) * R;
        } else {
            // Multiplying on the left turns about the world's axes: from R = S * R0 this yields D
            // * R0.
            turned = D * Sinv * R;
        }
        rotation.setValueAsQuatd(t, turned, true);
    }
    *_storedRot = angles;
    // The start point stays at the press, because the angles are totals; moving it would make the
    // next D a small step while S still held the whole turn.
    return Step::kKeepStart;
}

// --- The controller ------------------------------------------------------------------------------------

TXGlyphToolHUDController::TXGlyphToolHUDController(QVChannelBase* channel, TXTextLayout* layer,
                                                   YNBuildContext* context)
    : QVViewControllerGroup(channel, context), _text(layer)
{
    // The list gets its one entry even without a layer, as a null; txHudDocumentOf copes with
    // that, since dynamic_cast of a null pointer is null.
    _pTNodes.push_back(layer ? static_cast<QVTransformNode*>(layer) : nullptr);
    // Registered by the first controller that is made; later ones find the builder under the same
    // name.
    if (!ui::NibRegistry::contains(kNibName))
        ui::NibRegistry::registerBuilder<TXGlyphToolHUDController>(kNibName, &txHudBuildNib);
    // Loading runs the builder, which fills the outlets and the view, so the box can be put around
    // it only afterwards. After a failure the outlets are null and construction goes on, hence the
    // tests on them below.
    if (ui::NibRegistry::load(kNibName, *this))
        encloseViewInBox();
    else
        rt::Log::error("Unable to load nib");
    struct Images {
        TXGlyphTransform3DHUDButton* button;
        const char *normal, *alt, *pressed, *altPressed;
    };
    // The alternate images differ from the normal ones where the constraint changes what the
    // button does, for Z (move and scale) and rotate (about Z); the other buttons repeat the
    // normal image.
    const Images images[] = {
        {_zTransButton.get(), "M_HUD_3DTransformScrubber-MoveZ_Normal", "M_HUD_3DTransformScrubber-MoveZAndScale_Normal",
         "M_HUD_3DTransformScrubber-MoveZ_Pressed", "M_HUD_3DTransformScrubber-MoveZAndScale_Pressed"},
        {_xyTransButton.get(), "M_HUD_3DTransformScrubber-MoveXY_Normal", "M_HUD_3DTransformScrubber-MoveXY_Normal",
         "M_HUD_3DTransformScrubber-MoveXY_Pressed", "M_HUD_3DTransformScrubber-MoveXY_Pressed"},
        {_xzTransButton.get(), "M_HUD_3DTransformScrubber-MoveXZ_Normal", "M_HUD_3DTransformScrubber-MoveXZ_Normal",
         "M_HUD_3DTransformScrubber-MoveXZ_Pressed", "M_HUD_3DTransformScrubber-MoveXZ_Pressed"},
        {_rotButton.get(), "M_HUD_3DTransformScrubber-RotateXY_Normal", "M_HUD_3DTransformScrubber-RotateZ_Normal",
         "M_HUD_3DTransformScrubber-RotateXY_Pressed", "M_HUD_3DTransformScrubber-RotateZ_Pressed"},
        {_scaleButton.get(), "M_HUD_3DTransformScrubber-ScaleXY_Normal", "M_HUD_3DTransformScrubber-ScaleXY_Normal",
         "M_HUD_3DTransformScrubber-ScaleXY_Pressed", "M_HUD_3DTransformScrubber-ScaleXY_Pressed"},
    };
    for (const Images& i : images) {
        if (!i.button)
            continue;
        i.button->setDefaultImage(i.normal);
        i.button->setAltActionImage(i.alt);
        i.button->setPressedImage(i.pressed);
        i.button->setAltPressedImage(i.altPressed);
    }
    for (const Images& i : images)
        if (i.button)
            i.button->setTXController(this);
    if (_instr1Text)
        _instr1Text->setStringValue(QVLocalizedString(KWString("Transform 3D HUD Instructions 1")).toUTF8());
    if (_instr2Text)
        _instr2Text->setStringValue(QVLocalizedString(KWString("Transform 3D HUD Instructions 2")).toUTF8());
    if (_axesPopUp) {
        // The current value is selected before the action is attached, so showing it cannot write
        // it back to the preferences.
        _axesPopUp->selectItemAtIndex(getAxes());
        _axesPopUp->setAction([this](WGPopUpButton& sender) { changeAxes(sender.indexOfSelectedItem()); });
    }
    if (_oscPopUp) {
        // Same order as above: select first, then attach, so that opening the HUD does not change
        // the scene's mode.
        _oscPopUp->selectItemAtIndex(static_cast<int>(getOSCMode()));
        _oscPopUp->setAction([this](WGPopUpButton& sender) { changeOSCMode(sender.indexOfSelectedItem()); });
    }
    _oscToken = rt::NotificationCenter::defaultCenter().addObserver(
        QVTransform3DHUDController::kTransformOSCFlagsChangedNotification, nullptr,
        [this](const rt::Notification&) { transformOSCFlagsChanged(); });
}

TXGlyphToolHUDController::~TXGlyphToolHUDController()
{
    // The observer's closure holds a bare this, so it has to go before the controller does.
    rt::NotificationCenter::defaultCenter().removeObserver(_oscToken);
    // The buttons are shared and may outlive the controller; with a null pointer they find no
    // layer and ignore presses.
    for (TXGlyphTransform3DHUDButton* b : std::initializer_list<TXGlyphTransform3DHUDButton*>{
             _zTransButton.get(), _xyTransButton.get(), _xzTransButton.get(), _rotButton.get(), _scaleButton.get()})
        if (b)
            b->setTXController(nullptr);
    // These actions captured this as well and are removed for the same reason.
    for (WGPopUpButton* p : {_axesPopUp.get(), _oscPopUp.get()})
        if (p)
            p->setAction(nullptr);
    _pTNodes.clear();
}

namespace {

QVDocument* txHudDocumentOf(const std::vector<QVTransformNode*>& nodes)
{
    auto* layer = nodes.empty() ? nullptr : dynamic_cast<TXTextLayout*>(nodes.front());
    QVScene* scene = layer ? layer->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

} // namespace

void TXGlyphToolHUDController::changeAxes(int index)
{
    // The axes are a preference, not a field, so a change reaches other controllers that read it
    // too; it is stored even when there is no document to notify.
    QVPreferenceManager::Instance()->setTransformScope(index);
    if (QVDocument* d = txHudDocumentOf(_pTNodes))
        d->postNotification(4);
}

void TXGlyphToolHUDController::changeOSCMode(int index)
{
    QVDocument* d = txHudDocumentOf(_pTNodes);
    // The mode lives in the scene, so without a document or scene the choice is dropped.
    if (!d || !d->getScene())
        return;
    d->getScene()->getSettings().setGlyphOSCMode(static_cast<std::uint32_t>(index));
    d->postNotification(4);
}

int TXGlyphToolHUDController::getAxes() const
{
    return static_cast<int>(QVPreferenceManager::Instance()->getTransformScope());
}

std::uint32_t TXGlyphToolHUDController::getOSCMode() const
{
    QVScene* scene = _text ? _text->getScene() : nullptr;
    // Without a scene the answer is 0, the first item of the mode pop-up (Transform).
    return scene ? scene->getSettings().getGlyphOSCMode() : 0;
}

void TXGlyphToolHUDController::transformOSCFlagsChanged()
{
    for (TXGlyphTransform3DHUDButton* b : std::initializer_list<TXGlyphTransform3DHUDButton*>{
             _zTransButton.get(), _xyTransButton.get(), _xzTransButton.get(), _rotButton.get(), _scaleButton.get()})
        if (b)
            b->swapImages();
}

void TXGlyphToolHUDController::updateEnableState()
{
    // The children are brought up to date first, then the group enables or disables itself from
    // its own state.
    for (const auto& child : controllers())
        if (child)
            child->updateEnableState();
    if (isEnabled())
        enable();
    else
        disable();
}

bool TXGlyphToolHUDController::viewerCamera(QVTransform3DHUDCamera& camera) const
{
    // A provider replaces the search entirely; when it answers false, the canvases are not tried.
    if (_cameraProvider)
        return _cameraProvider(camera);
    QVScene* scene = _text ? _text->getScene() : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVObjCDocument* objc = document ? document->getObjCDocument() : nullptr;
    if (!objc)
        return false;
    // The first window of the document whose active canvas view has a camera decides. Windows
    // without one are passed over, and camera is not written until one is found.
    for (QVProjectWindowController* controller : QVProjectWindowController::controllersOfDocument(objc)) {
        QVCanvasModule* canvas = controller->mainCanvasModule();
        QVGLViewer* viewer = canvas ? canvas->activeView() : nullptr;
        const VxCamera* vx = viewer ? viewer->getCamera() : nullptr;
        if (!vx)
            continue;
        camera.centreOfProjection = vx->getCenterOfProjection();
        vx->getRotation(&camera.rotation);
        camera.angleOfView = vx->getAngleOfView();
        return true;
    }
    return false;
}

void TXGlyphToolHUDController::update()
{
    if (!_text)
        return;
    TxHudLock lock(_text->getGroupMutex());
    // The pop-up's height is taken from its frame, 18 as the nib builds it, and is the amount by
    // which everything grows or shrinks.
    const double h = _oscPopUp ? _oscPopUp->frame().height() : 0;
    const bool threeD = _text->is3D();
    const bool shown = _oscPopUp && !_oscPopUp->isHidden();
    // True just when the visibility has to change: 3D text with the pop-up shown (-18) or flat
    // text with it hidden (+18). Repeated updates in the same state therefore do not resize again.
    if (_oscPopUp && threeD == shown) {
        // The mode pop-up is for flat text: without it the HUD, the HUD
        // around it and its window are shorter by its height, the window's
        // top edge in place (its frame's y runs down the screen).
        const double change = threeD ? -h : h;
        _oscPopUp->setHidden(threeD);
        if (_oscPopUpTextField)
            _oscPopUpTextField->setHidden(threeD);
        auto grow = [change](ui::View* v) {
            if (!v)
                return;
            ui::Rect r = v->frame();
            r.size.height += change;
            v->setFrame(r);
        };
        grow(view());
        QVViewController* parent = parentController();
        grow(parent ? parent->view() : nullptr);
        // The window is looked up through the parent's view if there is one, else through this
        // view, and resized once; going through both would change its height twice.
        ui::View* outer = parent && parent->view() ? parent->view() : view();
        if (ui::Window* window = outer ? outer->window() : nullptr) {
            ui::Rect r = window->frame();
            r.size.height += change;
            window->setFrame(r);
        }
    }
    const std::shared_ptr<TXTextStyle> style = txHudFocusedStyle(*_text);
    // With no focused style the links can't be read, so the mode items stay as they are and the
    // group's own update is not run.
    if (!style)
        return;
    const auto linked = [&](std::uint32_t id) {
        // A link channel that is absent or of another type counts as not linked, which leaves its
        // mode enabled.
        auto* c = dynamic_cast<QVChannel*>(TXChannelWithID(style->getRootChannel(), id));
        return c && c->getValueAsInt(kCMTimeZero) != 0;
    };
    if (_oscPopUp) {
        // In the order of the pop-up's items: Transform and Face are always available, while
        // Outline, Glow and Drop Shadow need their own four corners, not linked ones.
        const bool enabled[5] = {true, true, !linked(TXTextStyle::kLinkOutlineFourCornerID),
                                 !linked(TXTextStyle::kLinkGlowFourCornerID),
                                 !linked(TXTextStyle::kLinkDropShadowFourCornerID)};
        for (int i = 0; i < 5; ++i)
            if (ui::MenuItem* item = _oscPopUp->itemAtIndex(i))
                item->setEnabled(enabled[i]);
        const int selected = _oscPopUp->indexOfSelectedItem();
        // A selected mode that has just become unavailable gives way to Face. With Glow selected
        // (3) and its corners linked, enabled[3] is false, so item 1 is selected and also written
        // to the scene, keeping pop-up and setting equal. An index of -1, no selection, is left
        // alone.
        if (selected >= 0 && selected < 5 && !enabled[selected]) {
            _oscPopUp->selectItemAtIndex(1);
            changeOSCMode(1);
        }
    }
    QVViewControllerGroup::update();
}
