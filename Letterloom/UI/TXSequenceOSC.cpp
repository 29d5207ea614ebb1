/*
 * Lets the user edit a sequence-text behaviour on the canvas by handing the behaviour's channels
 * to the glyph control it derives from. hitCheck settles the part under the pointer, mouseDown and
 * mouseUp act on that part, and the WillChange methods add a hidden channel to the behaviour
 * before its value is edited. draw() takes glyph geometry through world space to view pixels,
 * keeps the lines and quads in member lists, paints them and then lets the base class draw. The
 * behaviour and its layout are looked up anew on each use and may be null. The glyph description
 * at the end serves one glyph at one render state.
 */
#include <Letterloom/UI/TXSequenceOSC.h>

#include <Letterloom/UI/TXGlyphOSCObjectDelegate.h>

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWPlane.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScale3D.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <runtime/UndoManager.h>
#include <ui/Event.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

using TxSeqLock = std::lock_guard<QVLockingGroupMutex>;
using TxSeqChannels = TXSequenceChannels;

/// m applied to (x, y, z) with the homogeneous divide.
KWVector3<double> txSeqApply(const KWMatrix44Tmpl<double>& m, double x, double y, double z)
{
    // Column-vector convention: the translation sits in column 3, so in a product such as V * G
    // the right-hand matrix acts first.
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = m(i, 0) * x + m(i, 1) * y + m(i, 2) * z + m(i, 3);
    // The divide is skipped for w of 0, which has no finite point, and for 1, where it would
    // change nothing. For example, (4, 2, 0) with w = 2 becomes (2, 1, 0).
    if (r[3] != 0 && r[3] != 1)
        return KWVector3<double>(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    return KWVector3<double>(r[0], r[1], r[2]);
}

// Halves round upwards, also below zero: 2.5 gives 3 and -2.5 gives -2. The extra 1e-7 lifts
// values that arithmetic left just under a half, so 2.49999995 still gives 3 and an edge does not
// jump by a pixel between two nearly equal results.
double txSeqRound(double v) { return std::floor(v + 0.5 + 1e-7); }

/// A point of glyph space through m to whole view pixels.
KWVector2<double> txSeqToPixel(const KWMatrix44Tmpl<double>& m, double x, double y, double z)
{
    const KWVector3<double> p = txSeqApply(m, x, y, z);
    return KWVector2<double>(txSeqRound(p.x), txSeqRound(p.y));
}

/// Even-odd test of p against the closed polygon.
bool txSeqInside(const std::vector<KWVector2<double>>& polygon, const KWVector2<double>& p)
{
    bool inside = false;
    const std::size_t n = polygon.size();
    // j trails i by one corner and starts at the last, which closes the polygon. For an empty
    // polygon n - 1 wraps round, but the loop body never runs, so j is not used and the answer is
    // false.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const KWVector2<double>& a = polygon[i];
        const KWVector2<double>& b = polygon[j];
        // Counts the edges that cross the horizontal line through p to the right of it. The first
        // test is false for a horizontal edge, so b.y - a.y is never zero in the division. In the
        // square from (0, 0) to (10, 10), p = (5, 5) has the side x = 10 on its right and x = 0 on
        // its left: one toggle, so inside.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

QVRenderParams txSeqParams(const TXTextLayout& layer, const QVRenderState& state)
{
    // Starts from the render state, then takes colour space and blending gamma from the layer, so
    // that the matrices are asked for with the layer's own settings and not with defaults.
    QVRenderParams params(state);
    params.setWorkingColorSpace(layer.getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(layer.getBlendingGamma()));
    return params;
}

QVOnScreenControlComponent* txSeqComponent(const KWUUID& id)
{
    return QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(id);
}

QVOSCColor txSeqColor(double r, double g, double b, double a)
{
    return QVOSCColor{static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)};
}

// The canvas's interface colours for these lines.
const QVOSCColor kTxSeqMotionPathColor = txSeqColor(0.6549, 0.2627, 0.2627, 1.0);
const QVOSCColor kTxSeqSecondaryLineColor = txSeqColor(0.5, 0.5, 0.5, 1.0);

/// The canvas module of the window showing the layer's document.
QVCanvasModule* txSeqCanvasModule(TXTextLayout* layer)
{
    QVScene* scene = layer ? layer->getScene() : nullptr;
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document || !document->getObjCDocument())
        return nullptr;
    // A document can be open in several windows; the first one listed is used. Callers must accept
    // null, which comes back when the layer, scene, document or window is absent.
    const auto windows = QVProjectWindowController::controllersOfDocument(document->getObjCDocument());
    return windows.empty() ? nullptr : windows.front()->mainCanvasModule();
}

} // namespace

const KWUUID& TXSequenceOSC::getClassID()
{
    // A function-local static, so the returned reference stays valid and the id is ready even when
    // another static initialiser asks for it.
    static const KWUUID id{0x5B2E9C47u, 0x13D84F6Au, 0x9E07B1C3u, 0x4A68D025u};
    return id;
}

TXSequenceOSC::TXSequenceOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                             QVChannelBase* channel)
    : TXGlyphOSC(host, view, object, channel)
{
    _drawInFilmSpace = false;
    // The glyph control registered with the glyph controls' list; this one
    // belongs to its own component's list.
    if (QVOnScreenControlComponent* c = txSeqComponent(TXGlyphOSC::getClassID()))
        c->deregisterOSC(this);
    // The viewer passed here is null when the view is not a QVGLViewer. The destructor undoes this
    // registration under the same class id, so the two must stay in step.
    if (QVOnScreenControlComponent* c = txSeqComponent(getClassID()))
        c->registerOSC(this, dynamic_cast<QVGLViewer*>(view));
}

TXSequenceOSC::~TXSequenceOSC()
{
    if (QVOnScreenControlComponent* c = txSeqComponent(getClassID()))
        c->deregisterOSC(this);
}

TXSequenceBehavior* TXSequenceOSC::getSequenceBehavior() const
{
    // Not cached: the object delegate may have no manipulator, or one of another kind, and both
    // give null. The rest of the class relies on that null to mean that there is nothing to edit.
    return _objDelegate ? dynamic_cast<TXSequenceBehavior*>(_objDelegate->getObjectManipulator()) : nullptr;
}

TXTextLayout* TXSequenceOSC::getElement() const
{
    TXSequenceBehavior* b = getSequenceBehavior();
    return b ? b->getTextLayout() : nullptr;
}

std::uint32_t TXSequenceOSC::getGlyphSelectionSize() const
{
    // The loops read the selection's first entry: none to read, none visited.
    TXTextLayout* layer = getElement();
    // At most 1 however many glyphs are selected. The edited channels belong to the behaviour and
    // not to a glyph, so visiting a second glyph would reach the same channels again.
    return layer && !layer->getGlyphSelection().empty() ? 1 : 0;
}

namespace {

template <class Channel>
Channel* txSeqChannel(const TXSequenceOSC& control, std::uint32_t id)
{
    // Null comes back in three cases: no behaviour, no channel with this id, or a channel whose
    // type is not the one asked for. The typed getters below pass that null on, so their callers
    // have to test it.
    TXSequenceBehavior* b = control.getSequenceBehavior();
    return b ? dynamic_cast<Channel*>(b->getSequenceChannels().findChannel(id, 0, 0)) : nullptr;
}

} // namespace

// The style argument of this getter and its siblings is ignored, since one channel of the
// behaviour serves every style. That is why other methods here can pass nullptr.
QVChannelPosition3D* TXSequenceOSC::getOffsetChannel(const std::shared_ptr<TXTextStyle>*)
{
    return txSeqChannel<QVChannelPosition3D>(*this, TxSeqChannels::kPositionID);
}

QVChannelScale3D* TXSequenceOSC::getScaleChannel(const std::shared_ptr<TXTextStyle>*)
{
    return txSeqChannel<QVChannelScale3D>(*this, TxSeqChannels::kScaleID);
}

QVChannelRotation3D* TXSequenceOSC::getRotationChannel(const std::shared_ptr<TXTextStyle>*)
{
    return txSeqChannel<QVChannelRotation3D>(*this, TxSeqChannels::kRotationID);
}

QVChannelScale* TXSequenceOSC::getGlowScaleChannel(const std::shared_ptr<TXTextStyle>*)
{
    return txSeqChannel<QVChannelScale>(*this, TxSeqChannels::kGlowScaleID);
}

QVChannelPosition* TXSequenceOSC::getGlowOffsetChannel(const std::shared_ptr<TXTextStyle>*)
{
    return txSeqChannel<QVChannelPosition>(*this, TxSeqChannels::kGlowOffsetID);
}

QVChannelDouble* TXSequenceOSC::getDropShadowDistanceChannel(const std::shared_ptr<TXTextStyle>*)
{
    return txSeqChannel<QVChannelDouble>(*this, TxSeqChannels::kDropShadowDistanceID);
}

QVChannelAngle* TXSequenceOSC::getDropShadowAngleChannel(const std::shared_ptr<TXTextStyle>*)
{
    return txSeqChannel<QVChannelAngle>(*this, TxSeqChannels::kDropShadowAngleID);
}

QVChannelScale* TXSequenceOSC::getDropShadowScaleChannel(const std::shared_ptr<TXTextStyle>*)
{
    return txSeqChannel<QVChannelScale>(*this, TxSeqChannels::kDropShadowScaleID);
}

QVChannelQuad* TXSequenceOSC::getFourCornerChannel(const std::shared_ptr<TXTextStyle>*, unsigned attribute)
{
    // Face is the fallback, so an attribute outside the three tested below also yields the face
    // channel. fourCornerWillChange differs: it adds no channel for a mode it does not list.
    std::uint32_t id = TxSeqChannels::kFaceFourCornerID;
    if (attribute == kFourCornerOutline)
        id = TxSeqChannels::kOutlineFourCornerID;
    else if (attribute == kFourCornerGlow)
        id = TxSeqChannels::kGlowFourCornerID;
    else if (attribute == kFourCornerDropShadow)
        id = TxSeqChannels::kDropShadowFourCornerID;
    return txSeqChannel<QVChannelQuad>(*this, id);
}

void TXSequenceOSC::addParamToSequenceBH(std::uint32_t id)
{
    TXSequenceBehavior* b = getSequenceBehavior();
    QVChannelBase* channel = b ? b->getSequenceChannels().findChannel(id, 0, 0) : nullptr;
    // The hidden flag marks a channel that has not been added yet. For a visible one the call ends
    // here, before it touches undo or notifies, so it can be made ahead of each change without
    // piling up undo steps.
    if (!channel || !channel->testFlag(kQVChannelFlagHidden))
        return;
    // The addition is an undo step of its own, apart from what the event
    // recorded before and from the drag's step that follows.
    TXTextLayout* layer = getElement();
    QVScene* scene = layer ? layer->getScene() : nullptr;
    rt::UndoManager* undo = scene && scene->getDocument() ? scene->getDocument()->getUndoManager() : nullptr;
    if (undo)
        undo->closeEventGroup();
    // The undo entry goes in before the channel is added, between the two group closings. Moving
    // it after arAddChannel would record the behaviour with the channel already there.
    b->arAddToUndo(QVLocalizedString(KWString("Undo Add Parameter To Custom Behavior")), 0);
    b->arAddChannel(channel);
    if (undo)
        undo->closeEventGroup();
    // The notification would rebuild the canvas's controls under the
    // running drag: the canvas keeps them until the release.
    if (QVCanvasModule* canvas = txSeqCanvasModule(getElement()))
        canvas->setInhibitOSCUpdate(true);
    // 0x8000C is 0x80000 with 8 and 4, the bits which the inspector pages treat as a rebuild and
    // as changed values. It has to follow setInhibitOSCUpdate above, and mouseUp lifts that hold
    // again.
    if (_delegate)
        _delegate->postNotification(0x8000C);
}

namespace {

void txSeqBoundsStale(TXTextLayout* layer)
{
    if (layer)
        layer->invalidateCachedOriginalBounds();
}

} // namespace

void TXSequenceOSC::offsetWillChange()
{
    const std::uint32_t mode = getOSCMode();
    // The mode decides which offset is being dragged. A drop shadow stores its offset as distance
    // and angle, so both channels are needed, and that makes two additions. Face, outline and
    // transform modes all move the glyph itself through the position channel.
    if (mode == kFourCornerDropShadow) {
        addParamToSequenceBH(TxSeqChannels::kDropShadowDistanceID);
        addParamToSequenceBH(TxSeqChannels::kDropShadowAngleID);
    } else if (mode == kFourCornerGlow) {
        addParamToSequenceBH(TxSeqChannels::kGlowOffsetID);
    } else {
        addParamToSequenceBH(TxSeqChannels::kPositionID);
    }
    // Done even when no channel had to be added, because the value is about to change either way
    // and bounds cached from the old value would be wrong.
    txSeqBoundsStale(getElement());
}

void TXSequenceOSC::scaleWillChange()
{
    addParamToSequenceBH(TxSeqChannels::kScaleID);
    txSeqBoundsStale(getElement());
}

void TXSequenceOSC::rotationWillChange()
{
    addParamToSequenceBH(TxSeqChannels::kRotationID);
    txSeqBoundsStale(getElement());
}

void TXSequenceOSC::fourCornerWillChange()
{
    // The transform mode has no corners to edit, so it falls to the default and adds nothing; the
    // bounds are still invalidated below.
    switch (getOSCMode()) {
    case kFourCornerFace: addParamToSequenceBH(TxSeqChannels::kFaceFourCornerID); break;
    case kFourCornerOutline: addParamToSequenceBH(TxSeqChannels::kOutlineFourCornerID); break;
    case kFourCornerGlow: addParamToSequenceBH(TxSeqChannels::kGlowFourCornerID); break;
    case kFourCornerDropShadow: addParamToSequenceBH(TxSeqChannels::kDropShadowFourCornerID); break;
    default: break;
    }
    txSeqBoundsStale(getElement());
}

void TXSequenceOSC::getTransformMatrix(KWMatrix44Tmpl<double>& m, const TXTextObject& glyph,
                                       const QVRenderParams& params, bool withCharScale)
{
    const CMTime t = params.getTime();
    // Neutral values: no offset, no rotation, scale 1. A channel that is missing or not enabled in
    // the behaviour leaves its own at neutral, so without a behaviour the glyph is placed as if
    // the sequence did nothing.
    double ox = 0, oy = 0, oz = 0, rx = 0, ry = 0, rz = 0, sx = 1, sy = 1;
    if (TXSequenceBehavior* b = getSequenceBehavior()) {
        if (b->isTextSequenceChannelEnabled(TxSeqChannels::kPositionID, 0, 0))
            if (QVChannelPosition3D* c = getOffsetChannel(nullptr)) {
                c->getValue(t, ox, oy, oz);
                if (scalePositionByFontSize())
                    if (auto* input = dynamic_cast<TXTextInput*>(getElement())) {
                        // The factor depends on the character, so one channel value moves glyphs
                        // of different sizes by different amounts: an offset of 10 with a factor
                        // of 2 becomes 20. The same factor applies to x, y and z.
                        const double f = input->getSeqPosScaleForChar(glyph.charIndex, t);
                        ox *= f, oy *= f, oz *= f;
                    }
            }
        if (b->isTextSequenceChannelEnabled(TxSeqChannels::kRotationID, 0, 0))
            if (QVChannelRotation3D* c = getRotationChannel(nullptr))
                c->getValue(t, rx, ry, rz);
        if (b->isTextSequenceChannelEnabled(TxSeqChannels::kScaleID, 0, 0))
            if (QVChannelScale3D* c = getScaleChannel(nullptr)) {
                double sz = 1;
                c->getValue(t, sx, sy, sz);
            }
    }
    // The channels' full values go in, not weighted by the behaviour's influence at this time. The
    // depth scale is fixed at 1, so the z read from the scale channel has no effect here.
    glyph.getTransformMatrixWithSequenceValues(m, params, withCharScale, ox, oy, oz, rx, ry, rz, sx, sy, 1.0);
}

std::unique_ptr<QVRenderState> TXSequenceOSC::getRenderState(const QVRenderState& state, const TXTextObject* glyph,
                                                             bool remapTime)
{
    // The caller owns the copy, and the state passed in is left alone. Outside custom sequencing,
    // or without a glyph, the copy keeps the original time.
    auto copy = std::make_unique<QVRenderState>(state);
    TXSequenceBehavior* b = getSequenceBehavior();
    if (!remapTime || !b || !glyph || b->getSequencingMode() != TXSequenceBehavior::kCustom)
        return copy;
    CMTime t = b->getCustomAnimationTime(state.getTime(), glyph->charIndex);
    CMTime k0 = kCMTimeZero, k1 = kCMTimeZero;
    b->getKeyframeExtent(k0, k1);
    // Keyframe times are relative to the start of the behaviour, so the start is added before
    // comparing. With a start of 2 s and keyframes from 1 s to 3 s, the time is held within 3 s to
    // 5 s: 6 s becomes 5 s. One keyframe or none gives an empty extent, and the time then stays
    // unclamped.
    if (CMTimeCompare(CMTimeSubtract(k1, k0), kCMTimeZero) > 0) {
        const CMTime s = b->getTimeExtent().start;
        const CMTime lo = CMTimeAdd(s, k0), hi = CMTimeAdd(s, k1);
        if (CMTimeCompare(t, lo) < 0)
            t = lo;
        else if (CMTimeCompare(t, hi) > 0)
            t = hi;
    }
    copy->setTime(t);
    return copy;
}

std::uint32_t TXSequenceOSC::getOSCMode() const
{
    TXSequenceBehavior* b = getSequenceBehavior();
    QVChannel* c = b ? b->getParameter(TXSequenceBehavior::kOSCModeID) : nullptr;
    const int mode = c ? c->getValueAsInt(kCMTimeZero) : 0;
    // Values outside 0 to 4 fall back to the transform mode, so callers can compare the result
    // with the mode constants without a range check of their own.
    return mode >= 0 && mode <= 4 ? static_cast<std::uint32_t>(mode) : kTransform;
}

bool TXSequenceOSC::scalePositionByFontSize() const
{
    TXSequenceBehavior* b = getSequenceBehavior();
    QVChannel* c = b ? b->getParameter(TXSequenceBehavior::kPositionOptionsID) : nullptr;
    return c && c->getValueAsInt(kCMTimeZero) == 1;
}

// --- Events ------------------------------------------------------------------------------------

std::int32_t TXSequenceOSC::hitCheck(const ui::Event& e)
{
    // The base class goes first, and its answer is replaced only when it reports a glyph or the
    // empty canvas. A hit on another part, such as a handle, is kept even where it lies over the
    // glyph box.
    std::int32_t r = TXGlyphOSC::hitCheck(e);
    TXTextLayout* layer = getElement();
    if ((r == kOnGlyph || r == kEmptyCanvas) && getSequenceBehavior() && layer && _viewDelegate) {
        // Held while the glyph is looked up and measured, so that the layout cannot be changed by
        // another holder of the group mutex in between.
        TxSeqLock lock(layer->getGroupMutex());
        const std::shared_ptr<TXTextObject> g =
            layer->getTextObjectWithIndex(static_cast<unsigned>(layer->getFocusedGlyph()));
        if (!g)
            return r;
        QVRenderState host;
        if (QVRenderState* h = _delegate ? _delegate->renderState() : nullptr)
            host = *h;
        // In custom sequencing the glyph is tested at its own remapped time, clamped to the
        // keyframes, and not at the time of the canvas.
        const std::unique_ptr<QVRenderState> S = getRenderState(host, g.get(), true);
        KWRect<double> b = g->getTypographicBounds();
        if (!scaleAffectsLayout())
            if (QVChannelScale3D* scale = getScaleChannel(nullptr)) {
                double sx = 1, sy = 1, sz = 1;
                scale->getValue(S->getTime(), sx, sy, sz);
                b = KWRect<double>(b.x * sx, b.y * sy, b.width * sx, b.height * sy);
            }
        KWMatrix44Tmpl<double> G, W;
        getTransformMatrix(G, *g, txSeqParams(*layer, *S), true);
        _viewDelegate->getWorldToView(W);
        const KWMatrix44Tmpl<double> M = W * G;
        // The first corner is repeated at the end. The inside test closes the polygon itself, and
        // the extra edge of zero length never toggles it, so the result is the same.
        const std::vector<KWVector2<double>> polygon = {
            txSeqToPixel(M, b.x, b.y + b.height, 0), txSeqToPixel(M, b.x + b.width, b.y + b.height, 0),
            txSeqToPixel(M, b.x + b.width, b.y, 0), txSeqToPixel(M, b.x, b.y, 0),
            txSeqToPixel(M, b.x, b.y + b.height, 0)};
        const KWVector2<float> v = _delegate ? _delegate->viewCoords2DForEvent(&e) : KWVector2<float>(0, 0);
        if (txSeqInside(polygon, KWVector2<double>(v.x, v.y)))
            r = kSequenceGlyph;
    }
    _activePart = r;
    // mouseDown and mouseUp read this field to tell a click on empty canvas, so it must hold the
    // replaced result and not that of the base class.
    _mActivePart = r;
    return r;
}

void TXSequenceOSC::mouseDown(const ui::Event& e)
{
    TXTextLayout* layer = getElement();
    if (!getSequenceBehavior() || !layer || _mActivePart == kEmptyCanvas)
        return;
    const auto focused = static_cast<std::uint32_t>(layer->getFocusedGlyph());
    _curGlyphOffset = focused;
    const std::vector<std::uint32_t> selection = layer->getGlyphSelection();
    // A selection that already holds the focused glyph is kept whole; otherwise that glyph
    // replaces it. With 2 and 3 selected, a press on 3 keeps both, while a press on 5 leaves just
    // 5. This comes before the base class handles the press, so that it finds the final selection.
    if (std::find(selection.begin(), selection.end(), focused) == selection.end()) {
        layer->clearGlyphSelection();
        layer->addToGlyphSelection(focused);
    }
    TXGlyphOSC::mouseDown(e);
}

void TXSequenceOSC::mouseUp(const ui::Event& e)
{
    // Lifted before the early return below. If it came after, a release on empty canvas could
    // leave the canvas holding back updates of its controls.
    if (QVCanvasModule* canvas = txSeqCanvasModule(getElement()))
        canvas->setInhibitOSCUpdate(false);
    // A click beside the glyphs does nothing: its press did not start one.
    if (_mActivePart == kEmptyCanvas)
        return;
    TXGlyphOSC::mouseUp(e);
}

// --- Drawing -------------------------------------------------------------------------------------

void TXSequenceOSC::clipPath(const std::vector<KWVector3<double>>& points, std::vector<KWVector3<double>>& edges,
                             std::vector<bool>& visible)
{
    // Output layout: edges holds two points per segment and visible one flag per segment. Both are
    // emptied first, so an empty input gives empty lists.
    edges.clear();
    visible.clear();
    const int n = static_cast<int>(points.size());
    if (n == 0)
        return;
    HKPlane near;
    if (_viewDelegate && _viewDelegate->getNearClip(near)) {
        const KWVector3<double> normal(near.a, near.b, near.c);
        const double n2 = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
        // A normal of zero length describes no plane and would divide by zero below; such a plane
        // is treated like a missing one.
        if (n2 > 0) {
            // The point of the plane nearest to the origin, from a*x + b*y + c*z + d = 0. For (0,
            // 0, 2) and d = -10, n2 is 4 and the point is (0, 0, 5), which satisfies 2 * 5 - 10 =
            // 0.
            const KWVector3<double> on(-near.d * normal.x / n2, -near.d * normal.y / n2, -near.d * normal.z / n2);
            KWClipLinesToPlane3D(KWPlane<double>(on, normal), points.data(), n, edges, visible);
            return;
        }
    }
    // Without a near plane every segment is kept and the outline is closed by the modulo. Two
    // points a and b therefore give two segments, a to b and b to a.
    for (int i = 0; i < n; ++i) {
        edges.push_back(points[i]);
        edges.push_back(points[(i + 1) % n]);
        visible.push_back(true);
    }
}

void TXSequenceOSC::drawPath(const KWVector3<double>& a, const KWVector3<double>& b, const KWMatrix44Tmpl<double>& V,
                             const QVOSCColor& color, std::vector<Line>& out)
{
    std::vector<KWVector3<double>> edges;
    std::vector<bool> visible;
    // Clipping happens in world space, before V is applied: a point behind the eye would be
    // mirrored by the homogeneous divide and the line would run the wrong way.
    clipPath({a, b}, edges, visible);
    // Two points make a closed outline of two segments, there and back. Either one being visible
    // is enough, and only the first is drawn.
    if (edges.size() < 2 || visible.empty() || !(visible[0] || (visible.size() > 1 && visible[1])))
        return;
    const KWVector3<double> p = txSeqApply(V, edges[0].x, edges[0].y, edges[0].z);
    const KWVector3<double> q = txSeqApply(V, edges[1].x, edges[1].y, edges[1].z);
    // The line is recorded even during a selection pass, when nothing is painted, so the lists do
    // not depend on the kind of pass. The end points are not rounded to whole pixels, unlike the
    // glyph box.
    out.push_back({KWVector2<double>(p.x, p.y), KWVector2<double>(q.x, q.y)});
    if (!HKIsSelecting())
        QVGLOSCLine(p.x, p.y, q.x, q.y, color, std::nullopt);
}

void TXSequenceOSC::drawGlyphBox(const TXTextObject& g, const QVRenderState& state, const KWMatrix44Tmpl<double>& V)
{
    // The layer is used below without a null check, and no lock is taken here. Both callers have
    // tested the layer and hold its group mutex.
    TXTextLayout* layer = getElement();
    const KWRect<double> r = g.getTypographicBounds();
    const KWVector2<double> c[4] = {KWVector2<double>(r.x, r.y + r.height),
                                    KWVector2<double>(r.x + r.width, r.y + r.height),
                                    KWVector2<double>(r.x + r.width, r.y), KWVector2<double>(r.x, r.y)};
    std::vector<KWVector2<double>> edges;
    std::vector<bool> visible;
    clipOutline(g, _glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr, state, c, 4, edges, visible);
    KWMatrix44Tmpl<double> G;
    g.getTransformMatrix(G, txSeqParams(*layer, state), true, true, 0, 0, nullptr);
    const KWMatrix44Tmpl<double> M = V * G;
    KWVector2<double> p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = txSeqToPixel(M, c[i].x, c[i].y, 0);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // An edge is drawn when either of the two flags around it is set. Indices past the end of
        // visible count as not seen, so a shorter list from the clipping hides edges and is not
        // read out of range.
        const bool seen = (i < int(visible.size()) && visible[i]) || (j < int(visible.size()) && visible[j]);
        if (!seen)
            continue;
        _glyphBox.push_back({p[i], p[j]});
        if (!HKIsSelecting())
            QVGLOSCLine(p[i].x, p[i].y, p[j].x, p[j].y, kTxSeqSecondaryLineColor, std::nullopt);
    }
}

void TXSequenceOSC::drawSelectionRange(const QVRenderState& state, const KWMatrix44Tmpl<double>& V)
{
    // Cleared ahead of the checks, so that switching the option off leaves no quads from an
    // earlier draw.
    _selectionRange.clear();
    TXSequenceBehavior* b = getSequenceBehavior();
    TXTextLayout* layer = getElement();
    QVChannel* draw = b ? b->getParameter(TXSequenceBehavior::kDrawSelectionID) : nullptr;
    if (!layer || !draw || draw->getValueAsInt(kCMTimeZero) == 0)
        return;
    const QVRenderParams P = txSeqParams(*layer, state);
    TxSeqLock lock(layer->getGroupMutex());
    QVChannel* color = b->getParameter(TXSequenceBehavior::kSelectionColorID);
    const double o = color ? color->getValueAsDouble(kCMTimeZero) : 0.35;
    // The quads are see-through (the influence sets their alpha): they blend
    // over the canvas, which draws its controls with blending off.
    std::optional<Rasterine::GL> gl;
    // The GL state is touched only when there is something to paint. The optional also serves as
    // the flag further down: a selection pass still records the quads but skips painting them.
    if (!HKIsSelecting() && !layer->getTextObjects().empty()) {
        gl.emplace();
        gl->pushAttrib(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kCurrentBit);
        gl->enable(Rasterine::GLenums::kBlend);
        gl->blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    }
    for (const std::shared_ptr<TXTextObject>& g : layer->getTextObjects()) {
        if (!g)
            continue;
        const KWRect<double> r = g->getTypographicBounds();
        KWMatrix44Tmpl<double> G;
        // The qualified call bypasses this class's own version, which would place the glyph with
        // the full channel values of the behaviour.
        TXGlyphOSC::getTransformMatrix(G, *g, P, true);
        const KWMatrix44Tmpl<double> M = V * G;
        Quad q;
        q.corners[0] = txSeqToPixel(M, r.x, r.y + r.height, 0);
        q.corners[1] = txSeqToPixel(M, r.x + r.width, r.y + r.height, 0);
        q.corners[2] = txSeqToPixel(M, r.x + r.width, r.y, 0);
        q.corners[3] = txSeqToPixel(M, r.x, r.y, 0);
        // Opacity follows how strongly the sequence acts on this character now: an influence of
        // 0.5 with the fallback of 0.35 gives 0.175.
        q.alpha = static_cast<float>(b->getInfluence(state.getTime(), g->charIndex) * o);
        _selectionRange.push_back(q);
        if (!gl)
            continue;
        gl->color4f(1.0f, 1.0f, 1.0f, q.alpha);
        gl->begin(Rasterine::GLenums::kQuads);
        for (const KWVector2<double>& c : q.corners)
            gl->vertex2d(c.x, c.y);
        gl->end();
    }
    // Matches the pushAttrib above, restoring blending and the current colour for whatever the
    // canvas draws next.
    if (gl)
        gl->popAttrib();
}

void TXSequenceOSC::drawCustomPath(const QVRenderState& state, const KWMatrix44Tmpl<double>& V)
{
    _customPathSamples.clear();
    _customPath.clear();
    TXSequenceBehavior* b = getSequenceBehavior();
    TXTextLayout* layer = getElement();
    if (!b || !layer || b->getSequencingMode() != TXSequenceBehavior::kCustom)
        return;
    // draw() takes this mutex itself only after its custom branch has returned, and
    // drawSelectionRange has released it by now, so it is not locked twice.
    TxSeqLock lock(layer->getGroupMutex());
    const std::shared_ptr<TXTextObject> g =
        layer->getTextObjectWithIndex(static_cast<unsigned>(layer->getFocusedGlyph()));
    if (!g)
        return;
    const KWTimeRange extent = b->getTimeExtent();
    double px = 0, py = 0, pz = 0;
    g->getPivot(&px, &py, &pz, state.getTime());
    // A hundredth of the duration apart, each sample an exact fraction of
    // it from the start, so that no rounding adds or drops one at the end.
    if (CMTimeCompare(extent.duration, kCMTimeZero) > 0)
        for (std::int32_t i = 0; i < kCustomPathSamples; ++i) {
            QVRenderState at(state);
            at.setTime(CMTimeAdd(extent.start, CMTimeMultiplyByRatio(extent.duration, i, kCustomPathSamples)));
            KWMatrix44Tmpl<double> G;
            TXGlyphOSC::getTransformMatrix(G, *g, txSeqParams(*layer, at), true);
            const KWVector3<double> q = txSeqApply(G, px, py, pz);
            if (!_customPathSamples.empty())
                drawPath(_customPathSamples.back(), q, V, kTxSeqMotionPathColor, _customPath);
            _customPathSamples.push_back(q);
        }
    QVChannel* variance = b->getParameter(TXSequenceBehavior::kVarianceID);
    if (variance && variance->getValueAsDouble(state.getTime()) != 0)
        drawGlyphBox(*g, state, V);
}

void TXSequenceOSC::draw()
{
    _glyphBox.clear();
    _offsetLine.clear();
    _varianceLine.clear();
    TXSequenceBehavior* b = getSequenceBehavior();
    TXTextLayout* layer = getElement();
    if (!b || !layer || !_viewDelegate)
        return;
    QVRenderState state;
    if (QVRenderState* h = _delegate ? _delegate->renderState() : nullptr)
        state = *h;
    KWMatrix44Tmpl<double> V;
    _viewDelegate->getWorldToView(V);
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    // The points are already in view pixels, so the model matrix has to be the identity. Each way
    // out of this method from here on must pop the matrix first.
    gl.loadIdentity();
    drawSelectionRange(state, V);
    const int sequencing = b->getSequencingMode();
    if (sequencing == TXSequenceBehavior::kCustom) {
        drawCustomPath(state, V);
        gl.popMatrix();
        // Reached with the matrix popped and no lock held here, as at the end of the method, so
        // the base class starts from the same conditions in both sequencing branches.
        TXGlyphOSC::draw();
        return;
    }
    {
        TxSeqLock lock(layer->getGroupMutex());
        const std::shared_ptr<TXTextObject> g =
            layer->getTextObjectWithIndex(static_cast<unsigned>(layer->getFocusedGlyph()));
        if (!g) {
            gl.popMatrix();
            return;
        }
        double px = 0, py = 0, pz = 0;
        g->getPivot(&px, &py, &pz, state.getTime());
        const QVRenderParams P = txSeqParams(*layer, state);
        drawGlyphBox(*g, state, V);

        KWMatrix44Tmpl<double> rest, placed;
        // The same glyph with a sequence that does nothing: zero offset and rotation, scale 1. The
        // line from A to B thus shows how far the behaviour's channels carry the pivot.
        g->getTransformMatrixWithSequenceValues(rest, P, false, 0, 0, 0, 0, 0, 0, 1, 1, 1);
        getTransformMatrix(placed, *g, P, true);
        const KWVector3<double> A = txSeqApply(rest, px, py, 0);
        const KWVector3<double> B = txSeqApply(placed, px, py, 0);
        drawPath(A, B, V, kTxSeqMotionPathColor, _offsetLine);

        QVChannel* variance = b->getParameter(TXSequenceBehavior::kVarianceID);
        if (variance && variance->getValueAsDouble(state.getTime()) != 0) {
            const KWTimeRange extent = b->getTimeExtent();
            // Sequencing from the values is read at the start of the behaviour, other modes at its
            // last frame, since start plus duration lies just past it. With a start of 2 s, 3 s
            // long and frames of 0.04 s, that is 4.96 s. Without a scene the frame counts as zero.
            CMTime T = extent.start;
            if (sequencing != TXSequenceBehavior::kFrom) {
                QVScene* scene = layer->getScene();
                const CMTime frame = scene ? scene->getFrameDuration() : kCMTimeZero;
                T = CMTimeSubtract(CMTimeAdd(extent.start, extent.duration), frame);
            }
            QVRenderState end(state);
            end.setTime(T);
            KWMatrix44Tmpl<double> G;
            {
                // A through sequence ends as its inverted form does: this
                // evaluation alone reads the other mode, nothing is written,
                // so neither the render threads nor the undo history see it.
                std::optional<TXSequenceBehavior::SequencingOverride> through;
                // The override lasts until this block closes, so the matrix has to be computed
                // inside it.
                if (sequencing == TXSequenceBehavior::kThrough)
                    through.emplace(*b, TXSequenceBehavior::kThroughInverted);
                g->getTransformMatrix(G, txSeqParams(*layer, end), true, true, 0, 0, nullptr);
            }
            _varianceEnd = txSeqApply(G, px, py, 0);
            drawPath(A, _varianceEnd, V, kTxSeqSecondaryLineColor, _varianceLine);
        }
    }
    gl.popMatrix();
    TXGlyphOSC::draw();
}

// --- The transform description of one glyph -------------------------------------------------------

TXGlyphTransformInfo::TXGlyphTransformInfo(std::shared_ptr<TXTextObject> glyph, QVGLViewer* viewer,
                                           const QVRenderState& state, TXSequenceOSC* sequence)
    : _textObject(std::move(glyph)), _viewer(viewer), _state(std::make_unique<QVRenderState>(state)),
      _sequence(sequence)
{
}

TXGlyphTransformInfo::~TXGlyphTransformInfo() = default;

// The render state is copied in depth, so changing one description's time cannot affect another.
// The glyph is shared, while the viewer and the sequence control are plain pointers that are not
// owned and must outlive the copies.
TXGlyphTransformInfo::TXGlyphTransformInfo(const TXGlyphTransformInfo& other)
    : _textObject(other._textObject), _viewer(other._viewer),
      _state(std::make_unique<QVRenderState>(*other._state)), _sequence(other._sequence)
{
}

TXGlyphTransformInfo& TXGlyphTransformInfo::operator=(const TXGlyphTransformInfo& other)
{
    if (this != &other) {
        _textObject = other._textObject;
        _viewer = other._viewer;
        _state = std::make_unique<QVRenderState>(*other._state);
        _sequence = other._sequence;
    }
    return *this;
}

namespace {

std::shared_ptr<TXTextStyle> txInfoStyle(const TXTextObject* g)
{
    return g && g->styleRun ? g->styleRun->style : nullptr;
}

} // namespace

KWVector3<double> TXGlyphTransformInfo::getPosition() const
{
    KWVector3<double> v(0, 0, 0);
    // This local keeps the style alive while its channel is read below.
    const std::shared_ptr<TXTextStyle> style = txInfoStyle(_textObject.get());
    // The sequence control's channel wins when there is one; otherwise the style's own is read.
    // With neither, the position stays zero. The raw channel value is returned, without the
    // font-size factor that getTransformMatrix may apply.
    QVChannelPosition3D* c = _sequence ? _sequence->getOffsetChannel(&style) : (style ? &style->getOffsetChannel() : nullptr);
    if (c)
        c->getValue(_state->getTime(), v.x, v.y, v.z);
    return v;
}

KWVector3<double> TXGlyphTransformInfo::getRotation() const
{
    KWVector3<double> v(0, 0, 0);
    const std::shared_ptr<TXTextStyle> style = txInfoStyle(_textObject.get());
    QVChannelRotation3D* c =
        _sequence ? _sequence->getRotationChannel(&style) : (style ? &style->getRotation3DChannel() : nullptr);
    if (c)
        c->getValue(_state->getTime(), v.x, v.y, v.z);
    return v;
}

KWVector3<double> TXGlyphTransformInfo::getScale() const
{
    // Scale starts from 1 and not 0, so that a glyph without a channel keeps its size in x and y.
    double x = 1, y = 1, z = 1;
    const std::shared_ptr<TXTextStyle> style = txInfoStyle(_textObject.get());
    QVChannelScale3D* c = _sequence ? _sequence->getScaleChannel(&style) : (style ? &style->getScaleChannel() : nullptr);
    if (c)
        c->getValue(_state->getTime(), x, y, z);
    return KWVector3<double>(x, y, 0);
}

KWVector3<double> TXGlyphTransformInfo::getPivot() const
{
    KWVector3<double> p(0, 0, 0);
    if (_textObject)
        _textObject->getPivot(&p.x, &p.y, &p.z, _state->getTime());
    return p;
}

void TXGlyphTransformInfo::localMatrix(KWMatrix44Tmpl<double>& m, std::uint32_t extent) const
{
    // m is left as the caller passed it when there is no glyph, so callers should give it a
    // sensible value beforehand. The other matrix getters that need a glyph, layout or viewer do
    // the same.
    if (!_textObject)
        return;
    QVRenderState s(*_state);
    // Set on a copy, and before the params are built from it, so the stored state still describes
    // the full transform for later calls.
    s.localTransformOnly = extent;
    const QVRenderParams params(s);
    if (_sequence)
        _sequence->getTransformMatrix(m, *_textObject, params, true);
    else
        _textObject->getTransformMatrix(m, params, true, true, 0, 0, nullptr);
}

// The second argument goes into localTransformOnly: 0 takes the glyph to world space, 1 stops at
// its parent, the layout.
void TXGlyphTransformInfo::getLocalToWorld(KWMatrix44Tmpl<double>& m) const { localMatrix(m, 0); }
void TXGlyphTransformInfo::getLocalToParent(KWMatrix44Tmpl<double>& m) const { localMatrix(m, 1); }

void TXGlyphTransformInfo::getParentToWorld(KWMatrix44Tmpl<double>& m) const
{
    if (TXTextLayout* layer = _textObject ? _textObject->layout : nullptr)
        layer->getTransformMatrix(&m, *_state);
}

void TXGlyphTransformInfo::getWorldToParent(KWMatrix44Tmpl<double>& m) const
{
    if (TXTextLayout* layer = _textObject ? _textObject->layout : nullptr)
        layer->getInvTransformMatrix(&m, *_state);
}

void TXGlyphTransformInfo::getWorldToLocal(KWMatrix44Tmpl<double>& m) const
{
    if (_textObject)
        _textObject->getInvTransformMatrix(m, QVRenderParams(*_state), true);
}

void TXGlyphTransformInfo::getParentToLocal(KWMatrix44Tmpl<double>& m) const
{
    if (!_textObject)
        return;
    QVRenderState s(*_state);
    s.localTransformOnly = 1;
    _textObject->getInvTransformMatrix(m, QVRenderParams(s), true);
}

void TXGlyphTransformInfo::getWorldToFilm(KWMatrix44Tmpl<double>& m) const
{
    if (_viewer)
        _viewer->getWorldToFilm(m);
}

void TXGlyphTransformInfo::getFilmToView(KWMatrix44Tmpl<double>& m) const
{
    if (_viewer)
        _viewer->getFilmToView(m);
}

void TXGlyphTransformInfo::getWorldToView(KWMatrix44Tmpl<double>& m) const
{
    KWMatrix44Tmpl<double> film, view;
    getWorldToFilm(film);
    getFilmToView(view);
    // World to film acts first, then film to view, hence this order. Without a viewer both factors
    // keep their default-constructed values.
    m = view * film;
}

void TXGlyphTransformInfo::getWorldToEye(KWMatrix44Tmpl<double>& m) const
{
    if (_viewer)
        _viewer->getWorldToEye(m);
}

KWRay3<double> TXGlyphTransformInfo::getRay(const KWVector3<double>& point) const
{
    // Without a glyph there is nothing to aim the ray with, so it starts at the point and looks
    // straight along negative z.
    if (!_textObject)
        return KWRay3<double>(point, KWVector3<double>(0, 0, -1));
    return _textObject->computeRay(point, _viewer ? _viewer->getCamera() : nullptr, *_state, nullptr);
}

TXGlyphTransformInfo TXSequenceOSC::getGlyphTransformInfo(std::shared_ptr<TXTextObject> glyph,
                                                          const QVRenderState& state)
{
    // The description keeps a plain pointer to this control and must not outlive it. Its viewer is
    // null when the view delegate is not a QVGLViewer; the methods that use the viewer test for
    // that.
    return TXGlyphTransformInfo(std::move(glyph), dynamic_cast<QVGLViewer*>(_viewDelegate), state, this);
}
