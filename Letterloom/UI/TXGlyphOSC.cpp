/*
 * Draws the handles, frame, move arrows and rotate rings of a text layer's focused glyph, and
 * turns drags on them into scale, offset, rotation and four-corner values in the glyphs' style
 * channels. A gesture runs through hitCheck, mouseDown, mouseDragged and mouseUp in that order:
 * hitCheck stores the part, the first drag opens one undo capture and snapshots the start values,
 * each drag writes new values, and mouseUp closes the capture. The start values sit in maps keyed
 * by GetGlyphMapIndexForTextObject; scale and rotate compute from them afresh at each step, while
 * translate adds each step to the stored offset. Parts of the 3D tools are renumbered from the
 * kit's ids to 101 to 105 and 201 to 204, and back again when the kit is called. Glyph objects are
 * made again by a layout, so code that lays out must fetch its glyphs afterwards.
 */
#include <Letterloom/UI/TXGlyphOSC.h>

#include <Letterloom/TXHelperFunctions.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/TXGlyphOSCObjectDelegate.h>
#include <Letterloom/UI/TXGlyphScale3D.h>
#include <Letterloom/UI/TXSequenceOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Undo/QVUndoAction.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKDrawing.h>
#include <handlewick/HKMove3DOSC.h>
#include <handlewick/HKMultiResTexture.h>
#include <handlewick/HKRotate3DOSC.h>
#include <handlewick/HKTransformInfo.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWVector4.h>

#include <paneline/QVUIComponents.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>

#include <ui/Event.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

// Callers test the result for null, so the control still works, unlisted, when the component is
// not found.
QVOnScreenControlComponent* txGlyphOSCComponent()
{
    // Looked up anew at each call rather than cached, so no pointer is held past the component's
    // life.
    return QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(TXGlyphOSC::getClassID());
}

/// The plane carried into the space M maps from: its equation times M.
KWPlane<double> txGlyphPlaneInObjectSpace(const KWPlane<double>& plane, const KWMatrix44Tmpl<double>& m)
{
    // With world = M · p, the plane e · world = 0 becomes (e M) · p = 0, so the equation is a row
    // vector multiplied from the left and no inverse of M is needed. Example: the plane z = 3 has
    // the equation (0, 0, 1, −3); under a move by 5 along z, out is (0, 0, 1, 5 − 3 = 2), the
    // plane z = −2, and the object point at −2 does land on 3.
    const KWVector4<double> e = plane.getEquation();
    const double in[4] = {e.x, e.y, e.z, e.w};
    // Sums over the row index i for each column j: the transpose of the product used for points in
    // txGlyphApply. Swapping the indices would carry the plane the wrong way.
    double out[4] = {};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            out[j] += m(i, j) * in[i];
    // The carried normal is not of unit length when M scales, which is why the point below divides
    // by its squared length.
    const KWVector3<double> n(out[0], out[1], out[2]);
    const double n2 = n.x * n.x + n.y * n.y + n.z * n.z;
    // −w · n / |n|² is the point of the plane nearest the origin, and with the normal it defines
    // the plane. For (0, 0, 2, −8) it gives 8 · 2 / 4 = 4 on z, and 2 · 4 − 8 is 0.
    if (!(n2 > -1e-24 && n2 < 1e-24)) // not within (−1e-24, 1e-24)
        return KWPlane<double>(KWVector3<double>(-out[3] * n.x / n2, -out[3] * n.y / n2, -out[3] * n.z / n2), n);
    // A normal that vanishes (M squashes the plane's direction away) gives no usable plane; the
    // caller then gets the one it passed in, still in its first space.
    return plane;
}

/// m applied to the point (x, y, z), with the homogeneous divide.
KWVector3<double> txGlyphApply(const KWMatrix44Tmpl<double>& m, double x, double y, double z)
{
    // Four rows are needed although a point comes back: the last one holds the perspective weight.
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = m(i, 0) * x + m(i, 1) * y + m(i, 2) * z + m(i, 3);
    // A weight of 1 needs no division, and 0 would divide by zero: that point comes back with its
    // undivided coordinates. Under a camera, (8, 4, 2) with weight 2 becomes (4, 2, 1).
    if (r[3] != 0 && r[3] != 1)
        return KWVector3<double>(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    return KWVector3<double>(r[0], r[1], r[2]);
}

/// Render parameters for a glyph-to-layer transform of element at state.
QVRenderParams txGlyphLayerParams(const QVElement& element, const QVRenderState& state)
{
    // Works on a copy, since the flag set next must not reach the caller's state.
    QVRenderState s(state);
    // Stops the transform at the layer, so that positions computed with these parameters compare
    // directly with the offset channel's values, as scale does.
    s.localTransformOnly = 1;
    QVRenderParams params(s);
    params.setWorkingColorSpace(element.getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(element.getBlendingGamma()));
    return params;
}

using TxGlyphLock = std::lock_guard<QVLockingGroupMutex>;

// Whether the layer's last layout made glyphs, asked under its lock: a render
// thread may be laying it out again.
bool txGlyphsLaidOut(TXTextLayout& layer)
{
    // The lock must still be held while the list is tested, so the answer is worked out in the
    // return statement, before the guard lets go.
    TxGlyphLock lock(layer.getGroupMutex());
    return !layer.getTextObjects().empty();
}

// A vector shorter than 1e-12 gives the zero vector instead of a division by nearly nothing.
// Callers use that as a sign: txGlyphViewRay reports failure and toolTransformInfo puts a plain
// axis in its place.
KWVector3<double> txGlyphUnit(const KWVector3<double>& v)
{
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 1e-12 ? KWVector3<double>(v.x / l, v.y / l, v.z / l) : KWVector3<double>(0, 0, 0);
}

/// The pointer's ray in the world, through the view.
bool txGlyphViewRay(HKHostDelegate* host, HKViewDelegate* view, const ui::Event& e, KWRay3<double>& ray)
{
    // On failure here ray is left as the caller had it.
    if (!host || !view)
        return false;
    // The pointer is taken as the film point at depth 0, and the view then works out the ray that
    // passes through it.
    const KWVector2<float> film = host->filmCoords2DForEvent(&e);
    const HKRay r = view->computeRay(KWVector3<double>(film.x, film.y, 0.0));
    ray = KWRay3<double>(r.origin, txGlyphUnit(r.direction));
    // A ray without a direction cannot be met with a plane, so it counts as no ray; by now ray has
    // been overwritten all the same.
    return ray.direction.x != 0 || ray.direction.y != 0 || ray.direction.z != 0;
}

/// The kit's move arrows at the focused glyph. The control follows their
/// drags itself (press, drag and release of the glyph control).
class TxGlyphMoveTool final : public HKMove3DOSC {
public:
    // Keeps a reference to the owner, so the tool must not outlive it; the owner holds it in
    // _pos3Dtool.
    TxGlyphMoveTool(TXGlyphOSC& owner, HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                    QVChannelBase* channel)
        : HKMove3DOSC(host, view, object, channel), _owner(owner)
    {
    }
    // The frame comes from the owner, so that the arrows, the rings and the drag maths agree on
    // one centre and one set of axes.
    bool getTransformInfo(HKTransformFrame& info) override { return _owner.toolTransformInfo(info); }
    // Uses the delegates the base class was given, the same ones the owner works with.
    bool getViewRay(const ui::Event& e, KWRay3<double>& ray) override
    {
        return txGlyphViewRay(_delegate, _viewDelegate, e, ray);
    }

private:
    // Not owned: the glyph control owns this tool, not the other way round.
    TXGlyphOSC& _owner;
};

/// The kit's rotate rings at the focused glyph; the control follows their
/// drags itself.
class TxGlyphRotateTool final : public HKRotate3DOSC {
public:
    TxGlyphRotateTool(TXGlyphOSC& owner, HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                      QVChannelBase* channel)
        : HKRotate3DOSC(host, view, object, channel), _owner(owner)
    {
    }
    // Same frame as the move tool's, from the owner's focused glyph.
    bool getTransformInfo(HKTransformFrame& info) override { return _owner.toolTransformInfo(info); }
    bool getViewRay(const ui::Event& e, KWRay3<double>& ray) override
    {
        return txGlyphViewRay(_delegate, _viewDelegate, e, ray);
    }

private:
    TXGlyphOSC& _owner;
};

/// The control's parts of the 3D tools from the kit's: the move tool's
/// arrows X, Y, Z are 103, 104, 105, its centre 101 and its plane squares
/// 102 (these two move nothing); the rotate tool's view ring is 201, its
/// X, Y, Z rings 202, 203, 204.
std::int32_t txGlyphPartFromKit(std::int32_t kit)
{
    // Ids that belong to neither tool pass through unchanged, so the frame handles and 0 for no
    // hit can be sent through here too. Two plane squares share 102, so the mapping loses which of
    // them was hit.
    switch (kit) {
    case HKMove3DOSC::kMoveFree: return 101;
    case HKMove3DOSC::kMoveXY:
    case HKMove3DOSC::kMoveZX: return 102;
    case HKMove3DOSC::kMoveX: return 103;
    case HKMove3DOSC::kMoveY: return 104;
    case HKMove3DOSC::kMoveZ: return 105;
    case HKRotate3DOSC::kRotateView: return 201;
    case HKRotate3DOSC::kRotateX: return 202;
    case HKRotate3DOSC::kRotateY: return 203;
    case HKRotate3DOSC::kRotateZ: return 204;
    default: return kit;
    }
}

/// The kit's part of a control part of the 3D tools (the other way).
std::int32_t txGlyphKitPart(std::int32_t part)
{
    // Not an exact inverse: 102 comes back as the XY square even when the ZX square was hit. Other
    // parts, such as the frame handles, pass through unchanged.
    switch (part) {
    case 101: return HKMove3DOSC::kMoveFree;
    case 102: return HKMove3DOSC::kMoveXY;
    case 103: return HKMove3DOSC::kMoveX;
    case 104: return HKMove3DOSC::kMoveY;
    case 105: return HKMove3DOSC::kMoveZ;
    case 201: return HKRotate3DOSC::kRotateView;
    case 202: return HKRotate3DOSC::kRotateX;
    case 203: return HKRotate3DOSC::kRotateY;
    case 204: return HKRotate3DOSC::kRotateZ;
    default: return part;
    }
}

constexpr double kTxGlyphPi = 3.141592653589793;

/// The depth of a glyph's front face in glyph space: the extruded face for
/// 3D text; 0 for 2D text, which is drawn flat on the layer's plane (its
/// style's bevel depths still give a front face that is never drawn, and a
/// frame projected there would spread from the view's centre under a
/// perspective camera).
double txGlyphFrontFace(const TXTextLayout& layer, const TXTextObject& glyph, const CMTime& t)
{
    if (!layer.is3D())
        return 0.0;
    double front = 0, back = 0;
    glyph.getFacePositionsInLocalSpace(t, &front, &back);
    return front;
}

/// floor(v + 0.5 + 1e-7) as an integer.
double txGlyphRound(double v) { return std::floor(v + 0.5 + 1e-7); }

/// Whether the style's drop shadow keeps its source fixed (at time zero).
bool txGlyphFixedSource(const TXTextStyle* style)
{
    // Each step of the look-up may fail, and a missing style, folder or channel counts as a shadow
    // without a fixed source.
    auto* root = style ? style->getRootChannel() : nullptr;
    auto* folder = root ? dynamic_cast<QVChannelFolder*>(root->getChildWithID(TXTextStyle::kDropShadowFolderID)) : nullptr;
    auto* fixed = folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(TXTextStyle::kDropShadowFixedSourceID)) : nullptr;
    // Read at time zero, so the answer does not depend on the frame being shown.
    return fixed && fixed->getValueAsInt(kCMTimeZero) != 0;
}

/// Render parameters of a state in the text layer's working colour space
/// and blending gamma.
QVRenderParams txGlyphLayerParams(const QVRenderState& state, TXTextLayout& layer)
{
    // Unlike the overload that takes the element first, this one keeps localTransformOnly as the
    // state has it; the order of the arguments decides which of the two runs.
    QVRenderParams params(state);
    params.setWorkingColorSpace(layer.getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(layer.getBlendingGamma()));
    return params;
}

QVRenderState txGlyphHostState(HKHostDelegate* host)
{
    // Hands back a copy, so callers may change flags on it without touching the host's state.
    // Without a host, or while the host has no state, it is a default state.
    QVRenderState state;
    if (QVRenderState* h = host ? host->renderState() : nullptr)
        state = *h;
    return state;
}

/// The glyph controls the viewer lists (the control itself among them, or
/// alone when the component keeps none).
std::vector<HKOnScreenControl*> txGlyphListedControls(TXGlyphOSC* self, HKViewDelegate* view)
{
    std::vector<HKOnScreenControl*> list;
    // A sequence control edits its behaviour alone.
    if (!self->isGlyphOSC())
        return {self};
    if (QVOnScreenControlComponent* c = txGlyphOSCComponent())
        c->getActiveControllers(dynamic_cast<QVGLViewer*>(view), list);
    // Drags are applied by walking this list, so a control missing from its own list would ignore
    // its own handles.
    if (std::find(list.begin(), list.end(), self) == list.end())
        list.push_back(self);
    return list;
}

/// The control's handle images (Round, Frame, Distort; Normal, Rollover,
/// Pressed), loaded once from the kit's bundle.
struct TxGlyphHandleImages {
    // First index: 0 Round, 1 Frame, 2 Distort. Second index: 0 Normal, 1 Rollover, 2 Pressed.
    // draw passes these numbers directly.
    std::shared_ptr<HKMultiResTexture> images[3][3];
};

const TxGlyphHandleImages& txGlyphHandleImages()
{
    // Loaded on first use, and just once even when two threads ask together, as a function's
    // static is. An image that failed to load stays null from then on; it is not tried again.
    static const TxGlyphHandleImages loaded = [] {
        TxGlyphHandleImages t;
        // The order here fixes the meaning of the first index and must match the kinds draw asks
        // for.
        const char* const* names[3] = {TXGlyphOSC::kHandleImageNames, TXGlyphOSC::kWarpHandleImageNames,
                                       TXGlyphOSC::kShearHandleImageNames};
        for (int kind = 0; kind < 3; ++kind)
            for (int state = 0; state < 3; ++state)
                t.images[kind][state] = HKMakeTextureFromAssetName(names[kind][state]);
        return t;
    }();
    return loaded;
}

/// A handle image the control needs; a missing one is the kit's null-pointer fault.
const HKMultiResTexture& txGlyphHandleImage(int kind, int state)
{
    const std::shared_ptr<HKMultiResTexture>& t = txGlyphHandleImages().images[kind][state];
    // Throwing here lets callers use the result as a reference without a test of their own.
    if (!t)
        throw_KWNullPointerException(false);
    return *t;
}

} // namespace

// The position in each of the three tables is the state index, so Normal must stay first and
// Pressed last: draw asks for 0 and 2.
const char* const TXGlyphOSC::kHandleImageNames[3] = {
    "Shared_OSC_Handle_Round_Normal", "Shared_OSC_Handle_Round_Rollover", "Shared_OSC_Handle_Round_Pressed"};
const char* const TXGlyphOSC::kWarpHandleImageNames[3] = {
    "Shared_OSC_Handle_Frame_Normal", "Shared_OSC_Handle_Frame_Rollover", "Shared_OSC_Handle_Frame_Pressed"};
const char* const TXGlyphOSC::kShearHandleImageNames[3] = {
    "Shared_OSC_Handle_Distort_Normal", "Shared_OSC_Handle_Distort_Rollover", "Shared_OSC_Handle_Distort_Pressed"};

const KWUUID& TXGlyphOSC::getClassID()
{
    // Identifies the control to the component list; txGlyphOSCComponent looks the component up by
    // it.
    static const KWUUID id{0x8361F597u, 0x8381471Du, 0xB5808984u, 0x780C607Eu};
    return id;
}

// Says whether the control may show for this channel. Tests run from the scene inwards: one
// selected node at most, then a text layer, then a layout it can work on, then glyphs that exist.
// A channel without an object, or whose object is not an element, passes.
bool TXGlyphOSC::validate(QVChannelBase* channel)
{
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    auto* node = dynamic_cast<QVSceneNode*>(object);
    if (QVScene* scene = node ? node->getScene() : nullptr) {
        // Counting stops at the second selected node, since more than one already rules the
        // control out.
        int selected = 0;
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            if (auto* n = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it)))
                if (n->isSelected() && ++selected > 1)
                    return false;
    }
    auto* element = dynamic_cast<QVElement*>(object);
    // Reached with a null channel too, because the casts carry the null through.
    if (!element)
        return true;
    auto* layer = dynamic_cast<TXTextLayout*>(element);
    if (!layer)
        return false;
    const int method = layer->getLayoutMethod();
    // Text laid out by these two methods moves past the viewer, and mouseDown, mouseDragged and
    // mouseUp turn method 3 away as well.
    if (method == 3 || method == 4) // scroll, crawl
        return false;
    // Asked last, as it takes the layer's lock; before a first layout there are no glyphs to put
    // handles on.
    return txGlyphsLaidOut(*layer);
}

// Registers, then snapshots the selection and focus, then builds the tools. The tools come last
// because they are given this control as their owner.
TXGlyphOSC::TXGlyphOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    if (QVOnScreenControlComponent* c = txGlyphOSCComponent())
        c->registerOSC(this, dynamic_cast<QVGLViewer*>(view));
    if (channel && _delegate) {
        // Needs both a channel and a delegate; _observing remembers that it happened, so the
        // destructor removes just what was added.
        _delegate->addObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this));
        _observing = true;
    }
    // These maps hold one entry per selected glyph, filled by snapshotState at the first drag.
    // They exist from here on, so that the accessors need no null test.
    _textObjectStartTransformMatrix = std::make_unique<std::map<std::uint32_t, KWMatrix44Tmpl<double>>>();
    _startAnchor = std::make_unique<std::map<std::uint32_t, KWVector3<double>>>();
    _startPivotAnchor = std::make_unique<std::map<std::uint32_t, KWVector3<double>>>();
    _textObjectStartBounds = std::make_unique<std::map<std::uint32_t, KWRect<double>>>();
    _textObjectStartBox = std::make_unique<std::map<std::uint32_t, KWBox<double>>>();
    _startScale = std::make_unique<std::map<std::uint32_t, KWVector3<double>>>();
    _startRotation = std::make_unique<std::map<std::uint32_t, KWVector3<double>>>();
    _startOffset = std::make_unique<std::map<std::uint32_t, KWVector3<double>>>();
    // Negative width and height mark bounds that no snapshot has filled yet.
    _startBounds = std::make_unique<KWRect<double>>(0, 0, -1, -1);
    const double zeros[16] = {};
    _thisTextObjectStartTransformMatrix = std::make_unique<KWMatrix44Tmpl<double>>(zeros);

    if (TXTextLayout* layer = getElement()) {
        // Held for the whole block, since a render thread may lay the text out again and replace
        // the glyph objects read below.
        TxGlyphLock lock(layer->getGroupMutex());
        const auto focused = static_cast<std::uint32_t>(layer->getFocusedGlyph());
        if (!layer->getTextObjects().empty()) {
            // A layer with glyphs but nothing selected gets its focused glyph, so the control has
            // something to act on as soon as it appears.
            if (layer->getGlyphSelection().empty())
                layer->setFocusedGlyphSelection(focused);
            _curGlyphOffset = _focusedGlyphSelection = layer->getFocusedGlyph();
            // _glyphSelection is the control's own copy, the base that a box selection is worked
            // out from; it does not follow later changes of the layer's selection by itself.
            _glyphSelection.removeAll();
            for (std::uint32_t offset : layer->getGlyphSelection())
                _glyphSelection.addChar(offset);
        }
        if (std::shared_ptr<TXTextObject> glyph = layer->getTextObjectWithIndex(focused)) {
            KWRect<double> bounds = glyph->getTypographicBounds();
            if (scaleAffectsLayout() && glyph->styleRun) {
                if (QVChannelScale3D* scale = getScaleChannel(&glyph->styleRun->style)) {
                    double sx = 1, sy = 1, sz = 1;
                    scale->getValue(_delegate ? _delegate->getTime() : kCMTimeZero, sx, sy, sz);
                    bounds = KWRect<double>(bounds.x / sx, bounds.y / sy, bounds.width / sx, bounds.height / sy);
                }
            }
            (*_textObjectStartBounds)[GetGlyphMapIndexForTextObject(*glyph)] = bounds;
        } else if (!layer->getTextObjects().empty()) {
            // A focus past the glyphs goes to the first; a layer not laid out
            // yet keeps the focus it has.
            layer->setFocusedGlyphSelection(0);
        }
    }

    _pos3Dtool = std::make_unique<TxGlyphMoveTool>(*this, host, view, object, channel);
    _rot3Dtool = std::make_unique<TxGlyphRotateTool>(*this, host, view, object, channel);
    // The 3D scale control sees the focused glyph as its object.
    _glyphObjectDelegate = std::make_unique<TXGlyphOSCObjectDelegate>(channel, host, view);
    _glyphObjectDelegate->setGlyphOSC(this);
    _scale3D = std::make_shared<TXGlyphScale3D>(host, view, _glyphObjectDelegate.get(), channel);
}

// Order matters: first nobody can reach the control any more (component, observer), then an open
// undo step is closed, then the scale control goes before the delegate it uses.
TXGlyphOSC::~TXGlyphOSC()
{
    // Taken off the list first, so that a drag in another control can no longer find this one
    // through txGlyphListedControls.
    if (QVOnScreenControlComponent* c = txGlyphOSCComponent())
        c->deregisterOSC(this);
    if (_observing && _delegate)
        _delegate->removeObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(this));
    // A control removed mid-drag (the canvas rebuilds its controls) closes
    // the drag's undo step rather than leaving the capture open.
    if (_capturingModifiedChannels && _delegate) {
        _delegate->endCaptureModifiedChannels();
        _capturingModifiedChannels = false;
    }
    // The scale control keeps the glyph delegate: it goes first.
    _scale3D.reset();
    if (_glyphObjectDelegate)
        _glyphObjectDelegate->setGlyphOSC(nullptr);
}

// Null without an object delegate, or when the edited object is not a text layer. Callers treat
// that as nothing to do.
TXTextLayout* TXGlyphOSC::getElement() const
{
    return _objDelegate ? dynamic_cast<TXTextLayout*>(_objDelegate->getObjectManipulator()) : nullptr;
}

// Takes a pointer to the shared pointer, so a missing style and an empty one are both answered
// with null. The channel belongs to the style: the result is good just as long as the style lives.
// The channel getters below follow the same rule, and their callers test for null.
QVChannelPosition3D* TXGlyphOSC::getOffsetChannel(const std::shared_ptr<TXTextStyle>* style)
{
    return style && *style ? &(*style)->getOffsetChannel() : nullptr;
}

QVChannelScale3D* TXGlyphOSC::getScaleChannel(const std::shared_ptr<TXTextStyle>* style)
{
    return style && *style ? &(*style)->getScaleChannel() : nullptr;
}

QVChannelRotation3D* TXGlyphOSC::getRotationChannel(const std::shared_ptr<TXTextStyle>* style)
{
    return style && *style ? &(*style)->getRotation3DChannel() : nullptr;
}

QVChannelScale* TXGlyphOSC::getGlowScaleChannel(const std::shared_ptr<TXTextStyle>* style)
{
    return style && *style ? &(*style)->getGlowScaleChannel() : nullptr;
}

QVChannelPosition* TXGlyphOSC::getGlowOffsetChannel(const std::shared_ptr<TXTextStyle>* style)
{
    return style && *style ? &(*style)->getGlowOffsetChannel() : nullptr;
}

QVChannelScale* TXGlyphOSC::getDropShadowScaleChannel(const std::shared_ptr<TXTextStyle>* style)
{
    return style && *style ? &(*style)->getDropShadowScaleChannel() : nullptr;
}

QVChannelDouble* TXGlyphOSC::getDropShadowDistanceChannel(const std::shared_ptr<TXTextStyle>* style)
{
    return style && *style ? &(*style)->getDropShadowDistanceChannel() : nullptr;
}

QVChannelAngle* TXGlyphOSC::getDropShadowAngleChannel(const std::shared_ptr<TXTextStyle>* style)
{
    return style && *style ? &(*style)->getDropShadowAngleChannel() : nullptr;
}

QVChannelQuad* TXGlyphOSC::getFourCornerChannel(const std::shared_ptr<TXTextStyle>* style, unsigned attribute)
{
    if (!style || !*style)
        return nullptr;
    // Face is the starting choice, so an attribute that is none of the other three, the transform
    // mode included, ends up on the face's corners.
    int index = TXTextStyle::kFace;
    if (attribute == kFourCornerOutline)
        index = TXTextStyle::kOutline;
    else if (attribute == kFourCornerGlow)
        index = TXTextStyle::kGlow;
    else if (attribute == kFourCornerDropShadow)
        index = TXTextStyle::kDropShadow;
    return &(*style)->getFourCornerChannel(index);
}

void TXGlyphOSC::getTransformMatrix(KWMatrix44Tmpl<double>& m, const TXTextObject& glyph,
                                    const QVRenderParams& params, bool withCharScale)
{
    // withCharScale decides whether the glyph's own scale is part of the matrix. Callers that
    // multiply their points by the scale themselves, as draw does, must pass false, or the scale
    // would count twice.
    glyph.getTransformMatrix(m, params, withCharScale, true, 0, 0, nullptr);
}

// The caller owns the copy and may alter it, as currentGlyphToolFrame does with the flatten flag.
// Neither the glyph, which may be null, nor the flag changes the result here.
std::unique_ptr<QVRenderState> TXGlyphOSC::getRenderState(const QVRenderState& state, const TXTextObject*, bool)
{
    return std::make_unique<QVRenderState>(state);
}

unsigned TXGlyphOSC::getTransformScope() const
{
    return QVPreferenceManager::Instance()->getTransformScope();
}

std::uint32_t TXGlyphOSC::getOSCMode() const
{
    // The mode is kept in the scene's settings, so controls in one scene share it; without a layer
    // or a scene it is the transform mode.
    TXTextLayout* layer = getElement();
    QVScene* scene = layer ? layer->getScene() : nullptr;
    return scene ? scene->getSettings().getGlyphOSCMode() : kTransform;
}

bool TXGlyphOSC::scaleAffectsLayout() const
{
    TXTextLayout* layer = getElement();
    // When true, the glyph's typographic bounds already contain its scale: snapshotState then
    // divides it out, and draw does not multiply it in.
    return layer && layer->scaleAffectsLayout();
}

std::uint32_t TXGlyphOSC::getGlyphSelectionSize() const
{
    TXTextLayout* layer = _objDelegate ? dynamic_cast<TXTextLayout*>(_objDelegate->getObjectManipulator()) : nullptr;
    // Loops ask for this at each pass instead of keeping the number, so a selection that shrinks
    // under way ends the loop early.
    return layer ? static_cast<std::uint32_t>(layer->getGlyphSelection().size()) : 0;
}

void TXGlyphOSC::notify(std::uint32_t flags)
{
    // The bits are tested in this order, so when both are set 0x8 wins and the flag is cleared.
    if (flags & 0x8)
        _isChanDelta = false;
    else if (flags & 0x4)
        _isChanDelta = true;
}

KWVector3<double> TXGlyphOSC::getDraggingAxis() const
{
    // The arrow and the ring of one axis give the same vector: 103 and 202 both mean X. For other
    // parts the axis is whatever _pAxis holds.
    switch (_activePart) {
    case 103:
    case 202:
        return {1, 0, 0};
    case 104:
    case 203:
        return {0, 1, 0};
    case 105:
    case 204:
        return {0, 0, 1};
    default:
        return _pAxis;
    }
}

// Finds the point, in the glyph's own space, that must stay put while the pressed handle is
// dragged: the side or corner opposite. With bounds x 10, y 20, width 100, height 50, the top-left
// handle gives (110, 20), the bottom right, as y grows upwards. Reads _mActivePart, so the part
// must be set before this is called.
void TXGlyphOSC::getAnchor(double* x, double* y, double* z, TXTextObject& glyph, bool fixedAnchor)
{
    const std::uint32_t k = GetGlyphMapIndexForTextObject(glyph);
    // Parts from kPartBase up belong to the 3D scale control, which finds the opposite point in
    // the glyph's box instead of its flat bounds.
    if (_mActivePart < HKScale3DImpl::kPartBase) {
        // Uses the bounds of the drag's start, not the live ones, which change with each step. A
        // glyph without a snapshot gets the empty rectangle.
        const KWRect<double>& r =
            _textObjectStartBounds->try_emplace(k, KWRect<double>(0, 0, -1, -1)).first->second;
        switch (_mActivePart) {
        case kTopLeft:
        case kBottomLeft:
        case kLeft:
            *x = r.x + r.width;
            break;
        case kTopRight:
        case kRight:
        case kBottomRight:
            *x = r.x;
            break;
        // Dragging the top or bottom changes the height, so the glyph's x = 0 serves as the fixed
        // column.
        case kTop:
        case kBottom:
            *x = 0;
            break;
        // A part without a side leaves the value as it came in, which is why callers set their
        // variables to 0 first.
        default:
            break;
        }
        switch (_mActivePart) {
        case kTopLeft:
        case kTop:
        case kTopRight:
            *y = r.y;
            break;
        case kBottomRight:
        case kBottom:
        case kBottomLeft:
            *y = r.y + r.height;
            break;
        // The counterpart for the left and right handles: the line y = 0 is held.
        case kRight:
        case kLeft:
            *y = 0;
            break;
        default:
            break;
        }
    } else if (_scale3D) {
        _scale3D->getAnchor(x, y, z, glyph, &startBox(glyph));
    }
    // The pivot replaces whatever was found above, z included.
    if (fixedAnchor)
        glyph.getUnscaledPivot(x, y, z, _delegate ? _delegate->getTime() : kCMTimeZero);
}

KWMatrix44Tmpl<double>& TXGlyphOSC::startTransformMatrix(const TXTextObject& glyph)
{
    // Adds a default matrix when the glyph has none yet, so the reference is valid for a glyph the
    // snapshot skipped.
    return (*_textObjectStartTransformMatrix)[GetGlyphMapIndexForTextObject(glyph)];
}

KWVector3<double>& TXGlyphOSC::startPivot(const TXTextObject& glyph)
{
    // An entry that exists is kept; a missing one starts at the origin. The reference stays good
    // until the map is cleared at the next snapshot.
    return _startPivotAnchor->try_emplace(GetGlyphMapIndexForTextObject(glyph), 0, 0, 0).first->second;
}

KWVector3<double>& TXGlyphOSC::startAnchor(const TXTextObject& glyph)
{
    // Same rule as startPivot. The stored point is in the layer's space, not in the glyph's.
    return _startAnchor->try_emplace(GetGlyphMapIndexForTextObject(glyph), 0, 0, 0).first->second;
}

KWBox<double>& TXGlyphOSC::startBox(const TXTextObject& glyph)
{
    // A glyph without a snapshot gets a default box here.
    return (*_textObjectStartBox)[GetGlyphMapIndexForTextObject(glyph)];
}

// Output layout: edge i runs from point i to the next and fills edges[2i] and edges[2i + 1], with
// one visible bit each. draw relies on this when it joins lines to handles.
void TXGlyphOSC::clipOutline(const TXTextObject& glyph, const VxCamera* camera, const QVRenderState& state,
                             const KWVector2<double>* points, int count, std::vector<KWVector2<double>>& edges,
                             std::vector<bool>& visible)
{
    KWPlane<double> nearPlane;
    if (!camera || !camera->getNearClip(&nearPlane)) {
        // A count below zero is treated as none.
        const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
        visible.assign(n, true);
        edges.resize(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            edges[2 * i] = points[i];
            // The last edge closes the outline: with 8 points, edge 7 runs from point 7 back to
            // point 0.
            edges[2 * i + 1] = points[(i + 1) % n];
        }
        return;
    }
    KWMatrix44Tmpl<double> m;
    // Without the character scale, because the points arrive already multiplied by it.
    getTransformMatrix(m, glyph, QVRenderParams(state), false);
    // The plane is moved to the points instead of the points to the plane, so the cut edges come
    // out in glyph space and draw can project them like any other point.
    KWClipLinesToPlane2D(txGlyphPlaneInObjectSpace(nearPlane, m), points, count, edges, visible);
}

void TXGlyphOSC::clipPoints(const TXTextObject& glyph, const VxCamera* camera, const QVRenderState& state,
                            const std::vector<KWVector3<double>>& points, std::vector<bool>& visible)
{
    // Everything counts as visible until a near plane says otherwise; with no camera that is the
    // final answer.
    visible.assign(points.size(), true);
    KWPlane<double> nearPlane;
    if (!camera || !camera->getNearClip(&nearPlane))
        return;
    QVRenderState flat(state);
    // The near plane stands in the world, so the matrix has to be the whole one, past the layer.
    flat.localTransformOnly = 0;
    KWMatrix44Tmpl<double> m;
    getTransformMatrix(m, glyph, QVRenderParams(flat), false);
    // One transform of the plane serves all the points of the loop.
    const KWPlane<double> plane = txGlyphPlaneInObjectSpace(nearPlane, m);
    for (std::size_t i = 0; i < points.size(); ++i)
        visible[i] = KWClipPointToPlane(plane, points[i]);
}

// --- Selection and hit testing --------------------------------------------------------------

std::int32_t TXGlyphOSC::hitCheck(const ui::Event& e)
{
    // Finds the part under the pointer in up to three passes: the drawn parts, the frame handles
    // alone when a 3D tool was hit, and the glyphs themselves when nothing was. The result is
    // stored for mouseDown and the drag, so a press must follow a hitCheck.
    std::int32_t part = txGlyphPartFromKit(HKOnScreenControl::hitCheck(e));
    // The frame's handles stand in front of the 3D tools: a handle under
    // the pointer wins over a tool's part there.
    if ((part > 100 && part < 106) || (part > 200 && part < 205)) {
        // draw leaves the arrows and rings out while this is set, so the second pass can meet
        // nothing but the handles. It has to be cleared right after, or the tools would vanish
        // from the canvas.
        _pickingWithoutTools = true;
        const std::int32_t under = HKOnScreenControl::hitCheck(e);
        _pickingWithoutTools = false;
        // When no handle lies there the tool's part from the first pass stands.
        if (under >= kTopLeft && under <= kLeft)
            part = under;
    }
    // With a text layer the answer is never 0 from here on: a glyph under the pointer gives
    // kOnGlyph, anything else kEmptyCanvas, which is where a box selection starts.
    if (part == 0) {
        if (TXTextLayout* layer = getElement()) {
            const KWVector2<float> point = _delegate ? _delegate->filmCoords2DForEvent(&e) : KWVector2<float>(0, 0);
            QVRenderState state;
            if (QVRenderState* host = _delegate ? _delegate->renderState() : nullptr)
                state = *host;
            // The call wants a place to put the hit point; it is not used afterwards.
            KWVector3<double> hit(0, 0, 0);
            const VxCamera* camera = _glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr;
            part = layer->hitCheckWithTransform(point, state, camera, hit, 0, layer->is3D(), nullptr) ? kOnGlyph
                                                                                                     : kEmptyCanvas;
        }
    }
    // Both fields start out equal; setMActivePart later changes just _mActivePart when another
    // control's press is passed on.
    _activePart = part;
    _mActivePart = part;
    if (_scale3D)
        _scale3D->setActivePart(part);
    return part;
}

void TXGlyphOSC::beginBoxSelection(bool toggle)
{
    // Sets up the sweep that updateSelection carries out. A plain sweep starts from nothing; with
    // toggle the present selection is the base, and glyphs under the box change sides. Example:
    // base {2, 3} and a box over 3 and 4 give {2, 4}.
    TXTextLayout* layer = getElement();
    if (!layer)
        return;
    if (!toggle)
        layer->clearGlyphSelection();
    // Exactly one of the two flags is set; the mouse code tests them together to know that a sweep
    // is running.
    _boxSelect = !toggle;
    _toggleBoxSelect = toggle;
    // This copy must be made before the layer's selection is cut down below, or the base would be
    // lost.
    _glyphSelection.removeAll();
    for (std::uint32_t offset : layer->getGlyphSelection())
        _glyphSelection.addChar(offset);
    // Remembered so that mouseUp can go back to it when the sweep ends with nothing selected.
    _focusedGlyphSelection = layer->getFocusedGlyph();
    TxGlyphLock lock(layer->getGroupMutex());
    if (!layer->getTextObjects().empty()) {
        // Until the first movement the layer shows just the focused glyph as selected.
        layer->clearGlyphSelection();
        layer->addToGlyphSelection(static_cast<std::uint32_t>(_focusedGlyphSelection));
    }
}

void TXGlyphOSC::initSelectionInOSC(void* object)
{
    TXTextLayout* layer = getElement();
    if (!layer)
        return;
    // Forgets the base and the layer's selection before the event is played as a fresh press.
    _glyphSelection.removeAll();
    layer->clearGlyphSelection();
    // The untyped argument is taken as an event. Null leaves the selection empty and starts
    // nothing.
    if (const auto* e = static_cast<const ui::Event*>(object)) {
        // Has to come before mouseDown, which reads the part this call stores.
        hitCheck(*e);
        mouseDown(*e);
    }
}

bool TXGlyphOSC::updateSelectionInOSC(void* object, double x, double y, double width, double height)
{
    _glyphSelection.removeAll();
    // Sweeps given from outside select plainly; the base was emptied above, so nothing is toggled
    // back.
    _boxSelect = true;
    double sx = 0, sy = 0, ex = 0, ey = 0;
    // The rectangle comes in view coordinates, and glyphs are tested on the film, so two opposite
    // corners are converted. Without a GL viewer the box collapses to a point at the origin.
    if (auto* view = dynamic_cast<QVGLViewer*>(_viewDelegate)) {
        const KWVector2<float> a = view->viewToFilmCoords(static_cast<float>(x), static_cast<float>(y));
        const KWVector2<float> b =
            view->viewToFilmCoords(static_cast<float>(x + width), static_cast<float>(y + height));
        sx = a.x, sy = a.y, ex = b.x, ey = b.y;
    }
    // updateSelection reads its box from these fields, as if the pointer had been dragged from one
    // corner to the other.
    _startX = sx, _startY = sy, _mouseX = ex, _mouseY = ey;
    updateSelection(static_cast<const ui::Event*>(object));
    return true;
}

void TXGlyphOSC::updateSelection(const ui::Event*)
{
    TXTextLayout* layer = getElement();
    if (!layer)
        return;
    // Each step starts again from the base selection, so a glyph the box has left goes back to
    // what it was.
    layer->clearGlyphSelection();
    for (std::uint32_t i = 0; i < _glyphSelection.size(); ++i)
        layer->addToGlyphSelection(_glyphSelection.getCharOffsetAt(i));
    // The old focus is put back as well; it moves below when a glyph lies in the box.
    layer->setFocusedGlyphSelection(static_cast<std::uint32_t>(_focusedGlyphSelection));

    // Makes the box the same whichever way it is pulled: a start at (100, 80) and a pointer at
    // (40, 20) give x 40, y 20, width 60 and height 60.
    const KWRect<double> box(std::min(_startX, _mouseX), std::min(_startY, _mouseY), std::abs(_mouseX - _startX),
                             std::abs(_mouseY - _startY));
    QVRenderState state;
    if (QVRenderState* host = _delegate ? _delegate->renderState() : nullptr)
        state = *host;
    const VxCamera* camera = _glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr;
    const TXTextObject* last = nullptr;
    // Taken for the walk over the glyph objects, which a layout on another thread could replace.
    TxGlyphLock lock(layer->getGroupMutex());
    for (const std::shared_ptr<TXTextObject>& glyph : layer->getTextObjects()) {
        if (!glyph || !glyph->hitCheck(box, state, camera))
            continue;
        const std::uint32_t k = GetGlyphMapIndexForTextObject(*glyph);
        // Toggling looks at the base copy, not at the layer's selection, so a glyph that stays
        // under the box does not flip back and forth from one step to the next.
        if (_boxSelect || !_glyphSelection.containsCharOffset(k))
            layer->addToGlyphSelection(k);
        else
            layer->removeFromGlyphSelection(k);
        // The last glyph hit, in the order of the layer's vector, decides the focus.
        last = glyph.get();
    }
    // An empty box leaves the base selection and the old focus in place.
    if (!last)
        return;
    const std::uint32_t k = GetGlyphMapIndexForTextObject(*last);
    if (_boxSelect) {
        layer->setFocusedGlyphSelection(k);
        _curGlyphOffset = k;
    } else if (_toggleBoxSelect) {
        const auto& selection = layer->getGlyphSelection();
        // The focus only has to move when the toggle took the focused glyph itself away.
        if (std::find(selection.begin(), selection.end(), static_cast<std::uint32_t>(_focusedGlyphSelection)) ==
            selection.end()) {
            // Focus the nearest glyph still selected; an emptied selection
            // keeps the focus where it is rather than selecting anew.
            if (!selection.empty())
                layer->setFocusedGlyphSelection(layer->findSelectedGlyphClosestToOffset(k));
            _curGlyphOffset = layer->getFocusedGlyph();
        }
    }
}

// Answers false when the edited object is not a text layer. The redraw has to be asked for here,
// as no drag follows to cause one.
bool TXGlyphOSC::selectAll(void*)
{
    QVElement* element = _objDelegate ? dynamic_cast<QVElement*>(_objDelegate->getObjectManipulator()) : nullptr;
    if (!element)
        return false;
    element->dirty();
    auto* layer = dynamic_cast<TXTextLayout*>(element);
    if (!layer)
        return false;
    layer->selectAllGlyphs();
    if (auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate))
        viewer->postRedisplay(false);
    return true;
}

// --- Start snapshot and scale -----------------------------------------------------------------

void TXGlyphOSC::snapshotState(const ui::Event*)
{
    // Records where each selected glyph starts, for the drag that follows. It runs once per drag,
    // after the undo capture is open and the part is known: the anchors depend on _mActivePart,
    // and the run splits belong to the undo step.
    TXTextLayout* layer = getElement();
    if (!layer)
        return;
    // Cleared as a whole, because an entry left from an earlier drag would be taken as this drag's
    // start for a glyph the loop below skips.
    _textObjectStartTransformMatrix->clear();
    _startAnchor->clear();
    _startPivotAnchor->clear();
    _textObjectStartBounds->clear();
    _textObjectStartBox->clear();
    _startScale->clear();
    _startRotation->clear();
    _startOffset->clear();
    if (layer->getGlyphSelection().empty())
        return;
    // Stays held through the split, the layout and the reading, so that no other layout can
    // replace the glyphs in between.
    TxGlyphLock lock(layer->getGroupMutex());
    // The motion path control rebuilds its paths on this flag.
    if (_delegate)
        _delegate->postNotification(0x200000);
    QVRenderState host;
    if (QVRenderState* h = _delegate ? _delegate->renderState() : nullptr)
        host = *h;
    if (isGlyphOSC()) {
        // Each selected glyph gets a style of its own, so that its writes
        // change it alone; the layout then hands the glyphs their new styles.
        // The runs as they were join the drag's open undo step, so that
        // undoing the drag joins them again and the layer is as before.
        layer->addToUndo(KWString(), kQVUndoState);
        // A copy, so that the loop does not walk the layer's own vector while the runs are being
        // split.
        const std::vector<std::uint32_t> selection = layer->getGlyphSelection();
        for (std::uint32_t offset : selection)
            if (std::shared_ptr<TXTextObject> g = layer->getTextObjectWithIndex(offset))
                layer->splitStyleRunsInRange(KWRange{g->charIndex, std::max<std::uint32_t>(g->charCount, 1)});
        // Once, after the last split. Glyph pointers from before this line are out of date, which
        // is why the loop below fetches each glyph again.
        layer->doLayout(host);
    }
    const std::uint32_t mode = getOSCMode();
    for (std::uint32_t i = 0; i < getGlyphSelectionSize(); ++i) {
        const std::uint32_t offset = layer->getGlyphSelection().at(i);
        const std::shared_ptr<TXTextObject> g = layer->getTextObjectWithIndex(offset);
        if (!g)
            continue;
        // The key for every map of this snapshot; later steps must build it the same way to find
        // the values.
        const std::uint32_t k = GetGlyphMapIndexForTextObject(*g);
        const std::shared_ptr<TXTextStyle> style = g->styleRun ? g->styleRun->style : nullptr;
        const std::unique_ptr<QVRenderState> S = getRenderState(host, g.get(), true);
        // Values are read at the state's own time, the same source scale and rotate write at.
        const CMTime t = S->getTime();
        const QVRenderParams P = txGlyphLayerParams(*layer, *S);

        // What a glyph without a style or channel is taken to have: natural size, no turn, no
        // offset.
        KWVector3<double> scale(1, 1, 1), rotation(0, 0, 0), offsetValue(0, 0, 0);
        if (QVChannelScale3D* c = getScaleChannel(&style))
            c->getValue(t, scale.x, scale.y, scale.z);
        if (QVChannelRotation3D* c = getRotationChannel(&style))
            c->getValue(t, rotation.x, rotation.y, rotation.z);
        QVChannelDouble* distance = getDropShadowDistanceChannel(&style);
        QVChannelAngle* angle = getDropShadowAngleChannel(&style);
        // The shadow is stored as distance and angle but dragged in x and y, so it is turned into
        // a vector here and back again in translate. Distance 10 at a quarter turn gives (0, 10).
        if (mode == kFourCornerDropShadow) {
            const double d = distance ? distance->getValueAsDouble(t) : 0;
            const double a = angle ? angle->getValueAsDouble(t) : 0;
            offsetValue = KWVector3<double>(d * std::cos(a), d * std::sin(a), 0);
        } else if (mode == kFourCornerGlow) {
            if (QVChannelPosition* c = getGlowOffsetChannel(&style))
                c->getValue(t, offsetValue.x, offsetValue.y);
        } else {
            if (QVChannelPosition3D* c = getOffsetChannel(&style))
                c->getValue(t, offsetValue.x, offsetValue.y, offsetValue.z);
        }
        (*_startScale)[k] = scale;
        (*_startRotation)[k] = rotation;
        (*_startOffset)[k] = offsetValue;

        KWRect<double> bounds = g->getTypographicBounds();
        KWBox<double> box(1, -1, 1, -1, 1, -1);
        g->getBoundingVolumeForOSC(box, t);
        // Here the layout has already applied the scale to the bounds, yet the drag's factors are
        // multiplied by the start scale later. Dividing it out keeps it from counting twice: a
        // width of 150 at scale 1.5 is stored as 100.
        if (scaleAffectsLayout() && style) {
            double sx = 1, sy = 1, sz = 1;
            style->getScaleChannel().getValue(t, sx, sy, sz);
            // A negative factor swaps the two ends, so they are sorted again: 2 to 6 by −2 gives
            // −1 and −3, stored as −3 to −1. A factor of 0 leaves the pair as it is.
            const auto unscale = [](double& lo, double& hi, double f) {
                if (f == 0)
                    return;
                const double a = lo / f, b = hi / f;
                lo = std::min(a, b);
                hi = std::max(a, b);
            };
            // A scale of 0 cannot be divided out; that axis keeps the laid-out bounds.
            if (sx != 0)
                bounds.x /= sx, bounds.width /= sx;
            if (sy != 0)
                bounds.y /= sy, bounds.height /= sy;
            // Dividing and sorting the ends of an empty box could make it look filled.
            if (!box.isEmpty()) {
                unscale(box.minX, box.maxX, sx);
                unscale(box.minY, box.maxY, sy);
                unscale(box.minZ, box.maxZ, sz);
            }
        }
        (*_textObjectStartBounds)[k] = bounds;
        (*_textObjectStartBox)[k] = box;

        KWMatrix44Tmpl<double> G;
        // Includes the character scale, so a point of the unscaled glyph lands where it is seen at
        // the start.
        getTransformMatrix(G, *g, P, true);
        (*_textObjectStartTransformMatrix)[k] = G;
        // Zeroed first because getAnchor leaves coordinates alone that the part does not decide.
        _anchorX = _anchorY = _anchorZ = 0;
        getAnchor(&_anchorX, &_anchorY, &_anchorZ, *g, false);
        (*_startAnchor)[k] = txGlyphApply(G, _anchorX, _anchorY, _anchorZ);
        _pivotAnchorX = _pivotAnchorY = _pivotAnchorZ = 0;
        // The same look-up for the pivot: scale compares against this point with Option held and
        // against the anchor otherwise. Taking both now lets the user press or release Option in
        // the middle of a drag.
        getAnchor(&_pivotAnchorX, &_pivotAnchorY, &_pivotAnchorZ, *g, true);
        (*_startPivotAnchor)[k] = txGlyphApply(G, _pivotAnchorX, _pivotAnchorY, _pivotAnchorZ);

        // The focused glyph's values go into plain members too: handleScaleFactors and
        // rotationHandleAngle measure the pointer against them.
        if (offset == layer->getFocusedGlyph()) {
            _startScaleX = scale.x;
            _startScaleY = scale.y;
            _startRotX = rotation.x;
            _startRotY = rotation.y;
            _startRotZ = rotation.z;
            g->getUnscaledPivot(&_startPivotX, &_startPivotY, &_startPivotZ, t);
            *_startBounds = bounds;
            *_thisTextObjectStartTransformMatrix = G;
        }
    }
    // The running angle starts at the glyph's own, so a first rotation step adds to it instead of
    // jumping to the pointer.
    _draggingRotZ = _startRotZ;
}

void TXGlyphOSC::scale(const ui::Event* e, std::int32_t, double sx, double sy, double sz)
{
    // Applies factors, counted from the start of the drag, to each selected glyph, and shifts its
    // offset so that the fixed point stays where it was. Values are rebuilt from the snapshot at
    // each step, so steps do not pile up and rounding does not grow.
    TXTextLayout* layer = getElement();
    // When a parent is selected as well, the glyphs are left alone.
    if (!layer || layer->isAnyParentSelected())
        return;
    layer->dirty();
    QVRenderState host;
    if (QVRenderState* h = _delegate ? _delegate->renderState() : nullptr)
        host = *h;
    QVRenderParams P = txGlyphLayerParams(*layer, host);
    // The event may be null, which means the plain, opposite-side behaviour.
    const bool aboutPivot = e && (e->modifierFlags & ui::kOptionKeyMask);
    {
        // Closed before the delegate is told of the change below, so that the notification runs
        // without this lock.
        TxGlyphLock lock(layer->getGroupMutex());
        for (std::uint32_t i = 0; i < getGlyphSelectionSize(); ++i) {
            const std::shared_ptr<TXTextObject> h = layer->getTextObjectWithIndex(layer->getGlyphSelection().at(i));
            if (!h)
                continue;
            const std::uint32_t k = GetGlyphMapIndexForTextObject(*h);
            const std::shared_ptr<TXTextStyle> style = h->styleRun ? h->styleRun->style : nullptr;
            const CMTime t = getRenderState(host, h.get(), false)->getTime();
            QVChannelScale3D* Sc = getScaleChannel(&style);
            QVChannelPosition3D* O = getOffsetChannel(&style);
            // Copies of the start values; translate, by contrast, takes a reference and changes
            // them.
            const KWVector3<double> a0 = startAnchor(*h), p0 = startPivot(*h);
            const KWVector3<double> s0 = _startScale->try_emplace(k, 1, 1, 1).first->second;
            const KWVector3<double> o0 = _startOffset->try_emplace(k, 0, 0, 0).first->second;
            const KWVector3<double> r0 = _startRotation->try_emplace(k, 0, 0, 0).first->second;
            // Relative to the start scale: a glyph at 1.5 pulled to twice its width is set to 3.
            const KWVector3<double> n(s0.x * sx, s0.y * sy, s0.z * sz);
            if (Sc)
                Sc->setValue(t, n.x, n.y, n.z);
            // Only the point that stays is needed: the pivot (a font glyph
            // look-up) is asked only with Option.
            double ax = 0, ay = 0, az = 0;
            getAnchor(&ax, &ay, &az, *h, aboutPivot);
            // The matrix the glyph would have with its new scale but its old offset and rotation.
            // It shows where the fixed point would drift to.
            const KWMatrix44Tmpl<double> M = h->getTransformWithParams(P, n.x, n.y, n.z, o0.x, o0.y, o0.z, r0.x, r0.y, r0.z);
            const KWVector3<double> fixed = txGlyphApply(M, ax, ay, az);
            const KWVector3<double>& start = aboutPivot ? p0 : a0;
            // Takes that drift off the offset. For an unturned glyph that scales about its x = 0,
            // with its anchor at 100 and a factor of 1.5, the anchor would move to 150, so the
            // offset goes from 0 to −50 and the right side stands still.
            if (scaleAffectsOffset() && O)
                O->setPosition(t, o0.x - (fixed.x - start.x), o0.y - (fixed.y - start.y), o0.z - (fixed.z - start.z));
        }
    }
    if (_delegate)
        _delegate->notifyChangeDelta();
}

void TXGlyphOSC::warp(const ui::Event* e, std::int32_t, double dx, double dy)
{
    // Works on the focused glyph alone, unlike scale. dx and dy are the movement since the
    // previous event, not since the press.
    TXTextLayout* layer = getElement();
    if (!layer)
        return;
    const KWVector2<float> f = _delegate && e ? _delegate->filmCoords2DForEvent(e) : KWVector2<float>(0, 0);
    layer->dirty();
    if (layer->getGlyphSelection().empty())
        return;
    // Held while the glyph and its style are read and changed.
    TxGlyphLock lock(layer->getGroupMutex());
    const std::shared_ptr<TXTextObject> g =
        layer->getTextObjectWithIndex(static_cast<std::uint32_t>(layer->getFocusedGlyph()));
    if (!g)
        return;
    QVRenderState host;
    if (QVRenderState* h = _delegate ? _delegate->renderState() : nullptr)
        host = *h;
    const std::unique_ptr<QVRenderState> S = getRenderState(host, g.get(), false);
    const std::shared_ptr<TXTextStyle> style = g->styleRun ? g->styleRun->style : nullptr;
    const std::uint32_t mode = getOSCMode();
    // In the transform mode there are no corners to pull, and the folder table below has entries
    // for just these four modes.
    if (mode < kFourCornerFace || mode > kFourCornerDropShadow)
        return;
    if (isGlyphOSC() && style) {
        // In the order of the modes, so that mode − 1 picks the folder: the face mode takes entry
        // 0, the drop shadow entry 3.
        constexpr std::uint32_t folders[4] = {TXTextStyle::kFaceFolderID, TXTextStyle::kOutlineFolderID,
                                              TXTextStyle::kGlowFolderID, TXTextStyle::kDropShadowFolderID};
        // Switches the attribute on, so that pulling the corners of, say, a glow that was off has
        // a visible effect.
        if (QVChannelBase* folder = style->getRootChannel()->getChildWithID(folders[mode - 1]))
            folder->enable(true, false);
    }
    QVChannelQuad* quad = getFourCornerChannel(&style, mode);
    if (!quad)
        return;
    // The glyph's own transform at time zero, for controls that do not
    // drag through the current sequence values.
    KWMatrix44Tmpl<double> T;
    // A default state stands for time zero here, not the host's time.
    getTransformMatrix(T, *g, txGlyphLayerParams(*layer, QVRenderState()), true);
    const VxCamera* camera = _glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr;
    // The glyph counts its attributes from 0, one below the mode.
    const unsigned attribute = mode - 1;
    const double fx = f.x, fy = f.y;
    // Corner handles move one corner of the quad; side handles shear it. Other parts change
    // nothing.
    switch (_activePart) {
    case kTopLeft:
    case kTopRight:
    case kBottomRight:
    case kBottomLeft:
        g->offsetFourCornerWarp(camera, *S, fx, fy, dx, dy, attribute, _activePart, *quad,
                                useCurrentSequenceValues() ? nullptr : &T);
        break;
    case kTop:
    case kRight:
    case kBottom:
    case kLeft:
        g->setFourCornerShear(camera, *S, fx, fy, dx, dy, attribute, _activePart, *quad);
        break;
    default:
        break;
    }
}

// --- Axes of the 3D tools ---------------------------------------------------------------------

void TXGlyphOSC::getCameraToWorldRotation(KWMatrix44Tmpl<double>& a)
{
    // Multiplies the camera's turn into a, which the caller must have set up; without a camera a
    // stays as it is.
    const VxCamera* camera = _glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr;
    if (!camera)
        return;
    KWQuat<double> q(1, 0, 0, 0);
    camera->getRotation(&q);
    // The camera's own turn comes first and the parent's Z, X and Y follow, each from the left, so
    // a ends as Y · X · Z · own · a. The order has to match the rotation order the angles were
    // taken in.
    a.leftRotate(q);
    KWMatrix44Parameters<double> params;
    params.rotationOrder = kRotationOrderZXY;
    // A parent transform that does not decompose is reported; its angles
    // stay 0.
    _kwCheckGetTransformation(camera->getParentTransform().getTransformation(params), "Text/TXGlyphOSC", __LINE__);
    a.leftRotate(params.rotationZ, KWMatrix44Tmpl<double>::kZAxis);
    a.leftRotate(params.rotationX, KWMatrix44Tmpl<double>::kXAxis);
    a.leftRotate(params.rotationY, KWMatrix44Tmpl<double>::kYAxis);
}

void TXGlyphOSC::getAxesToWorld(const TXTextObject& glyph, KWMatrix44Tmpl<double>& a, const QVRenderState& state)
{
    // Builds the frame of the 3D tools: axes according to the transform scope, origin at the
    // glyph's pivot in the world. The incoming matrix should be the identity, as the translation
    // and rotations are multiplied onto it.
    QVRenderState s(state);
    s.localTransformOnly = 0;
    KWMatrix44Tmpl<double> m;
    getTransformMatrix(m, glyph, QVRenderParams(s), false);
    double px = 0, py = 0, pz = 0;
    glyph.getPivot(&px, &py, &pz, state.getTime());
    // The pivot is found with the flags of the caller's state, flattening included, so the tool
    // stands where the glyph is drawn.
    const KWVector3<double> p = txGlyphApply(m, px, py, pz);
    switch (getTransformScope()) {
    case kWorld:
    case kView:
        // The rotate tool keeps no orientation of its own: the world's axes.
        if (getTransformScope() == kView)
            getCameraToWorldRotation(a);
        // Added from the left, after the turn, so the pivot's position is not itself turned.
        a.leftTranslate(p.x, p.y, p.z);
        break;
    case kLocal: {
        QVRenderState unflattened(s);
        // A flattened matrix has lost its depth axis and has no inverse; the axes are taken from
        // the glyph as it stands before flattening.
        unflattened.setIncludeFlattenTransform(false);
        KWMatrix44Tmpl<double> n;
        getTransformMatrix(n, glyph, QVRenderParams(unflattened), true);
        // Drops scale and skew, which leaves perpendicular axes of unit length.
        n.orthoNormalize();
        KWMatrix44Tmpl<double> inverse;
        // The identity stands in, so that local is then the world position itself.
        if (!inverse.invert(n, 0))
            inverse = KWMatrix44Tmpl<double>();
        const KWVector3<double> local = txGlyphApply(inverse, p.x, p.y, p.z);
        a = n;
        // Moves the frame along its own axes by the pivot as seen from it, which puts the origin
        // at the pivot: n applied to n⁻¹ · p is p.
        a.rightTranslate(local.x, local.y, local.z);
        break;
    }
    // An unknown scope leaves the matrix as it came.
    default:
        break;
    }
}

void TXGlyphOSC::getLocalToAxesOrientation(const KWMatrix44Tmpl<double>& local, KWMatrix44Tmpl<double>& o,
                                           const QVRenderState&)
{
    // In the local scope the tool's axes are the glyph's own, so the orientation stays as passed
    // in.
    const unsigned scope = getTransformScope();
    if (scope != kWorld && scope != kView)
        return;
    KWMatrix44Parameters<double> params;
    params.rotationOrder = kRotationOrderZXY;
    _kwCheckGetTransformation(local.getTransformation(params), "Text/TXGlyphOSC", __LINE__);
    // Right-hand multiplications in the order Y, X, Z build the same Y · X · Z product that
    // getCameraToWorldRotation builds from the left.
    o.rightRotate(params.rotationY, KWMatrix44Tmpl<double>::kYAxis);
    o.rightRotate(params.rotationX, KWMatrix44Tmpl<double>::kXAxis);
    o.rightRotate(params.rotationZ, KWMatrix44Tmpl<double>::kZAxis);
    if (scope == kView) {
        KWMatrix44Tmpl<double> c, inverse;
        getCameraToWorldRotation(c);
        // Seen from the camera: its rotation is undone on the left. If it cannot be inverted, the
        // world orientation is kept.
        if (inverse.invert(c, 0))
            o = inverse * o;
    }
}

KWMatrix44Tmpl<double> TXGlyphOSC::getWorldToViewMatrix()
{
    KWMatrix44Tmpl<double> m;
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    QVViewerState* state = viewer ? viewer->getViewerState() : nullptr;
    // Gives the identity when the view is not a GL viewer.
    if (!viewer)
        return m;
    // The setting belongs to the viewer and is on loan: it is switched on for this one matrix and
    // put back before returning, so drawing elsewhere is not affected.
    const bool was = state && state->getCompensateAspectRatio();
    if (state)
        state->setCompensateAspectRatio(true);
    viewer->getWorldToViewTransform(m);
    if (state)
        state->setCompensateAspectRatio(was);
    return m;
}

// --- Press, drag and release ----------------------------------------------------------------

namespace {

/// The layer a glyph control's mouse handling works on: a text layer that
/// does not scroll.
TXTextLayout* txGlyphMouseLayer(const TXGlyphOSC& control)
{
    TXTextLayout* layer = control.getElement();
    // Null is the sign for mouseDown, mouseDragged and mouseUp to do nothing.
    return layer && layer->getLayoutMethod() != 3 ? layer : nullptr;
}

// A linear search, as the selection is a plain list in the order glyphs were added.
bool txGlyphSelected(const TXTextLayout& layer, std::uint32_t offset)
{
    const auto& s = layer.getGlyphSelection();
    return std::find(s.begin(), s.end(), offset) != s.end();
}

} // namespace

void TXGlyphOSC::mouseDown(const ui::Event& e)
{
    // Settles what the gesture is about: hands over to the 3D scale control, starts a sweep,
    // prepares a 3D tool, or changes the glyph selection. Then it stores the start point. No
    // channel value is written here; that waits for the first drag.
    TXTextLayout* layer = txGlyphMouseLayer(*this);
    if (!layer)
        return;
    // Glyph objects are made again by the layout (after an undo their runs
    // are new): lay out before any is read.
    layer->doLayout(txGlyphHostState(_delegate));
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    // The whole gesture goes to the scale control: the drag and the release make the same test and
    // hand over too.
    if (layer->is3D() && _scale3D && _scale3D->hasFocus()) {
        _scale3D->mouseDown(e);
        return;
    }
    _mouseIsDown = true;
    _rotating = _activePart > 200 && _activePart < 205;
    const ui::ModifierFlags m = e.modifierFlags;
    const KWVector2<float> P = _delegate ? _delegate->filmCoords2DForEvent(&e) : KWVector2<float>(0, 0);
    // A sweep starts on bare canvas in the transform mode; Shift turns it into a toggling one. In
    // other cases both flags are cleared, so a sweep left over cannot turn this drag into a
    // selection.
    if (_mActivePart == kEmptyCanvas && getOSCMode() == kTransform)
        beginBoxSelection((m & ui::kShiftKeyMask) != 0);
    else
        _boxSelect = _toggleBoxSelect = false;
    // False comes back when a ring is pressed and the focused glyph has no object; the press then
    // ends without a start point.
    if (_mActivePart != kMove && _mActivePart != kOnGlyph && !prepare3DTools(*layer, e, P))
        return;

    if (_mActivePart == kMove || _mActivePart == kOnGlyph) {
        QVRenderState R = txGlyphHostState(_delegate);
        // hitCheck runs again and stores the part anew, so the part passed on to the other
        // controls below is the one from this call. Locked layers, and those not active at this
        // time, keep their selection.
        if (!layer->isLocked(true) && layer->isActiveAtTime(t, true, true, true) && hitCheck(e) != 0) {
            bool leading = false;
            auto* camera = const_cast<VxCamera*>(_glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr);
            const auto n = static_cast<std::uint32_t>(layer->getDirectOffset(P, R, &leading, camera, 5, nullptr));
            // Glyphs that together make up one composed character are selected together, such as a
            // letter and its accent.
            std::vector<std::uint32_t> cluster;
            if (layer->getTextObjectWithIndex(n))
                for (const auto& g : GetTextObjectsInGraphemeCluster(*layer, layer->getComposedCharacter(n)))
                    cluster.push_back(GetGlyphMapIndexForTextObject(*g));
            // Without a glyph object at the offset the offset stands for itself, so the code below
            // need not treat an empty cluster.
            if (cluster.empty())
                cluster.push_back(n);
            _curGlyphOffset = n;
            // In the four-corner modes a press replaces the selection, since warp works on one
            // glyph; with nothing selected there is nothing to extend.
            if (layer->getGlyphSelection().empty() || getOSCMode() != kTransform) {
                layer->clearGlyphSelection();
                layer->setFocusedGlyphSelection(n);
                for (std::uint32_t k : cluster)
                    layer->addToGlyphSelection(k);
            } else {
                const auto f = static_cast<std::uint32_t>(layer->getFocusedGlyph());
                if (m & ui::kCommandKeyMask) {
                    if (txGlyphSelected(*layer, n)) {
                        layer->removeFromGlyphSelection(n);
                        // Taking the focused glyph out hands the focus to the nearest one that is
                        // still selected.
                        if (n == f && !layer->getGlyphSelection().empty())
                            layer->setFocusedGlyphSelection(layer->findSelectedGlyphClosestToOffset(n));
                    } else {
                        layer->addToGlyphSelection(n);
                        layer->setFocusedGlyphSelection(n);
                    }
                } else if (m & ui::kShiftKeyMask) {
                    // Selects from the focus to the pressed glyph, both ends included, in either
                    // direction: focus 7 and a press on 4 add 4, 5, 6 and 7.
                    for (std::uint32_t i = std::min(f, n); i <= std::max(f, n); ++i)
                        layer->addToGlyphSelection(i);
                    layer->setFocusedGlyphSelection(n);
                } else if (!(m & 0x1E0000u)) {
                    // A press on glyphs that are already selected keeps the selection, so that
                    // several can be dragged together; otherwise the cluster replaces it.
                    if (std::any_of(cluster.begin(), cluster.end(), [&](std::uint32_t k) { return !txGlyphSelected(*layer, k); })) {
                        layer->clearGlyphSelection();
                        for (std::uint32_t k : cluster)
                            layer->addToGlyphSelection(k);
                    }
                    layer->setFocusedGlyphSelection(n);
                }
                // The focused glyph has to be part of the selection. This also means that a
                // Command press on the one selected glyph leaves it selected: it is taken out
                // above, the focus stays, and it is added again here.
                if (!txGlyphSelected(*layer, static_cast<std::uint32_t>(layer->getFocusedGlyph())))
                    layer->addToGlyphSelection(static_cast<std::uint32_t>(layer->getFocusedGlyph()));
                // Comes after the single-press handling, so the word or line grows from the glyph
                // just focused.
                if (e.clickCount == 2)
                    layer->glyphSelectWord(n, false);
                else if (e.clickCount == 3)
                    layer->glyphSelectLine(n, false);
            }
            // Tells listeners such as the motion paths that the glyph selection may have changed.
            if (_delegate)
                _delegate->postNotification(0x200000);
        }
    }
    const KWVector2<float> v = _delegate ? _delegate->viewCoords2DForEvent(&e) : KWVector2<float>(0, 0);
    // Two sets of coordinates are kept: view ones, in which the sweep rectangle is drawn, and film
    // ones, in which glyphs are tested and moved.
    _startViewX = _mouseViewX = v.x;
    _startViewY = _mouseViewY = v.y;
    _startX = _mouseX = P.x;
    _startY = _mouseY = P.y;
    if (_viewDelegate)
        _viewDelegate->startSnappingWithSelectedOnly(false);
    // The drag will call scale on the listed controls too, and their anchors depend on
    // _mActivePart, so they have to know which handle is held.
    for (HKOnScreenControl* c : txGlyphListedControls(this, _viewDelegate))
        if (auto* glyphControl = dynamic_cast<TXGlyphOSC*>(c))
            glyphControl->setMActivePart(_activePart);
    showPressReadout(*layer, t);
}

void TXGlyphOSC::showPressReadout(TXTextLayout& layer, const CMTime& t)
{
    // Nothing to show while the focused glyph has no glyph object.
    if (!layer.getGlyphSelection().empty() &&
        !TXHelperFunctions::GetTextObjectContainingCharIndex(layer, static_cast<std::uint64_t>(layer.getFocusedGlyph())))
        return;
    // The readout describes the focused glyph, while the references stored at the end belong to
    // the glyph that was pressed.
    const std::shared_ptr<TXTextObject> focused =
        TXHelperFunctions::GetTextObjectContainingCharIndex(layer, static_cast<std::uint64_t>(layer.getFocusedGlyph()));
    const std::shared_ptr<TXTextStyle> focusedStyle = focused && focused->styleRun ? focused->styleRun->style : nullptr;
    const std::uint32_t mode = getOSCMode();
    KWVector3<double> v(0, 0, 0);
    // The frame handles are the parts from kTopLeft to kLeft.
    if (_activePart >= kTopLeft && _activePart <= kLeft) {
        // The glyph's scale in percent; no change yet.
        double sx = 1, sy = 1, sz = 1;
        if (QVChannelScale3D* scale = getScaleChannel(&focusedStyle))
            scale->getValue(t, sx, sy, sz);
        updateInfoBarWithCornerScale(KWVector2<double>(sx * 100, sy * 100), KWVector2<double>(0, 0));
    } else if (mode == kTransform && _activePart >= 103 && _activePart <= 105 && !layer.getGlyphSelection().empty()) {
        if (QVChannelPosition3D* offset = getOffsetChannel(&focusedStyle))
            offset->getValue(t, v.x, v.y, v.z);
        updateInfoBarWithPosition(v, KWVector3<double>(0, 0, 0));
    } else if (mode == kTransform && _activePart > 200 && _activePart < 205) {
        if (QVChannelRotation3D* rotation = getRotationChannel(&focusedStyle))
            rotation->getValue(t, v.x, v.y, v.z);
        updateInfoBarWithRotation(v, KWVector3<double>(0, 0, 0));
    }
    // The references the drag's readouts show their change from.
    if (const std::shared_ptr<TXTextObject> g =
            TXHelperFunctions::GetTextObjectContainingCharIndex(layer, _curGlyphOffset)) {
        const std::shared_ptr<TXTextStyle> style = g->styleRun ? g->styleRun->style : nullptr;
        if (QVChannelRotation3D* r = getRotationChannel(&style))
            r->getValue(t, _OSCStartRot.x, _OSCStartRot.y, _OSCStartRot.z);
        if (QVChannelPosition3D* o = getOffsetChannel(&style))
            o->getValue(t, _OSCStartTrans.x, _OSCStartTrans.y, _OSCStartTrans.z);
        // In percent, as the info bar shows scales.
        _OSCStartScale = KWVector2<double>(_startScaleX * 100, _startScaleY * 100);
    }
}

void TXGlyphOSC::handleScaleFactors(TXTextObject& glyph, bool option, bool shift, double& sx, double& sy)
{
    // Works out how far the pressed handle has been pulled, as factors of the start scale. The
    // pointer is carried into the glyph's space with the matrix of the drag's start; with the live
    // matrix, the growing glyph would change its own measure.
    double mx = _mouseX, my = _mouseY, mz = 0;
    const QVRenderState R0 = txGlyphHostState(_delegate);
    const VxCamera* camera = _glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr;
    if (!glyph.projectPointToObject(camera, &mx, &my, &mz, R0, _thisTextObjectStartTransformMatrix.get()))
        std::fputs("ERROR: projectPointToObject failed.\n", stdout);
    const std::int32_t p = _mActivePart;
    const bool left = p == kTopLeft || p == kBottomLeft || p == kLeft;
    const bool right = p == kTopRight || p == kRight || p == kBottomRight;
    const bool top = p == kTopLeft || p == kTop || p == kTopRight;
    const bool bottom = p == kBottomRight || p == kBottom || p == kBottomLeft;
    const KWRect<double>& b = *_startBounds;
    double ax = 0, ay = 0, W = b.width, H = b.height;
    // Measures from the opposite side over the full size, or, with Option, from the pivot over the
    // distance between pivot and handle.
    if (!option && isGlyphOSC()) {
        ax = left ? b.x + b.width : right ? b.x : 0;
        ay = top ? b.y : bottom ? b.y + b.height : 0;
    } else {
        ax = _startPivotX, ay = _startPivotY;
        // With bounds from 0 to 100 and the pivot at 50, the right handle has a reach of 50, so a
        // pointer at 125 gives 75 / 50 = 1.5.
        W = left ? _startPivotX - b.x : right ? b.x + b.width - _startPivotX : b.width;
        H = top ? b.y + b.height - _startPivotY : bottom ? _startPivotY - b.y : b.height;
    }
    // Sides that are not pulled keep a factor of 1, and so does a glyph with no extent in that
    // direction, such as a space of no height, where the division would fail.
    sx = 1, sy = 1;
    if (std::abs(W) >= 1e-7)
        sx = left ? (ax - mx) / W : right ? (mx - ax) / W : 1;
    if (std::abs(H) >= 1e-7)
        sy = top ? (my - ay) / H : bottom ? (ay - my) / H : 1;
    if (shift && p >= kTopLeft && p <= kLeft) {
        // Shift keeps the proportions. A side handle passes its factor to the other axis; a corner
        // takes the larger size of the two, each axis keeping its sign: 1.2 and −1.5 become 1.5
        // and −1.5.
        if (p == kTop || p == kBottom)
            sx = sy;
        else if (p == kRight || p == kLeft)
            sy = sx;
        else if (std::abs(sx) > std::abs(sy))
            sy = sy < 0 ? -std::abs(sx) : std::abs(sx);
        else
            sx = sx < 0 ? -std::abs(sy) : std::abs(sy);
    }
}

double TXGlyphOSC::rotationHandleAngle(TXTextObject& glyph, bool shift, bool control)
{
    // Gives the change from the start angle, in radians. Shift snaps the resulting angle to steps
    // of 45°; with Control as well it is the change that snaps.
    double px = 0, py = 0, pz = 0;
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    glyph.getUnscaledPivot(&px, &py, &pz, t);
    const QVRenderState R0 = txGlyphHostState(_delegate);
    TXTextLayout* layer = getElement();
    KWMatrix44Tmpl<double> T;
    if (layer) {
        const std::unique_ptr<QVRenderState> S = getRenderState(R0, &glyph, true);
        // The live matrix, turned by the drag so far; the running angle added further down makes
        // up for that.
        getTransformMatrix(T, glyph, txGlyphLayerParams(*layer, *S), true);
    }
    double mx = _mouseX, my = _mouseY, mz = 0;
    glyph.projectPointToObject(_glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr, &mx, &my, &mz, R0,
                               &T);
    // The glyph's space is unscaled and its pixels may not be square. Both are put back, so that
    // the angle is the one seen on the canvas.
    double x = (mx - px) * (_delegate ? _delegate->pixelAspectRatio() : 1.0);
    if (_startScaleX != 0)
        x *= _startScaleX;
    double y = my - py;
    if (_startScaleY != 0)
        y *= _startScaleY;
    // On the pivot itself there is no direction, so the angle is taken as 0.
    const double phi = (std::abs(x) < 1e-7 && std::abs(y) < 1e-7) ? 0 : std::atan2(y, x);
    // phi is measured in the frame that has already been turned. If the drag stands at 30° and the
    // pointer at 35°, phi is 5° and the sum 35°.
    double F = phi + _draggingRotZ;
    if (shift) {
        const double step = 45 * kTxGlyphPi / 180;
        // Start 10°, pointer at 60°: Shift alone gives 60 / 45 rounded to 1, so 45° and a change
        // of 35°.
        if (!control) {
            F = txGlyphRound(F * 180 / kTxGlyphPi / 45) * step;
        } else {
            // The same case with Control: the change of 50° rounds to 45°, so the glyph ends at
            // 55°, keeping its odd start angle.
            const double D = F - _startRotZ;
            F = F + txGlyphRound(D * 180 / kTxGlyphPi / 45) * step - D;
        }
    }
    return F - _startRotZ;
}

void TXGlyphOSC::mouseDragged(const ui::Event& e)
{
    // Handles one step of a drag: opens the undo capture and the snapshot if this is the first,
    // works out the step once from the glyph that was pressed, then applies it to the selection.
    // The order of capture, snapshot and writes must hold, or undo would miss part of the change.
    TXTextLayout* layer = txGlyphMouseLayer(*this);
    if (!layer)
        return;
    if (layer->is3D() && _scale3D && _scale3D->hasFocus()) {
        // The scale control keeps its own drag, so just the change announcement is made here, once
        // per drag.
        if (_firstDrag) {
            _firstDrag = false;
            scaleWillChange();
        }
        _scale3D->mouseDragged(e);
        return;
    }
    const std::uint32_t mode = getOSCMode();
    // One capture per drag, opened before the snapshot splits style runs:
    // undoing the drag then joins the runs again too.
    if (!_capturingModifiedChannels && _delegate) {
        const std::int32_t p = _mActivePart;
        const char* name = nullptr;
        // The kind of part picks the announcement and the name of the undo step. Frame handles are
        // the remaining case: scale in the transform mode, corners in the others.
        if (p == kRotateZ || (p > 200 && p < 205)) {
            rotationWillChange();
            name = "Transform On Screen Control Undo Rotation Change";
        } else if ((p >= kMove && p <= 12) || (p > 100 && p < 106)) {
            offsetWillChange();
            name = "Transform On Screen Control Undo Offset Change";
        } else if (mode == kTransform) {
            scaleWillChange();
            name = "Transform On Screen Control Undo Scale Change";
        } else {
            fourCornerWillChange();
            name = "Four Corner On Screen Control Undo";
        }
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(name)));
        // Makes later steps join this capture; mouseUp, or the destructor when the control goes
        // first, ends it.
        _capturingModifiedChannels = true;
    }
    if (_firstDrag) {
        // A box selection changes no glyph values: no runs are split for it.
        if (!_boxSelect && !_toggleBoxSelect)
            snapshotState(&e);
        // Set back to true by mouseUp, so the next drag takes a new snapshot.
        _firstDrag = false;
    }
    // Kept so that oscFlagsChanged can tell whether a key has changed since the last step.
    _shiftKeyDown = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    _cmdKeyDown = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    _altKeyDown = (e.modifierFlags & ui::kOptionKeyMask) != 0;
    // Fetched after the snapshot, whose layout made the glyph objects anew. A sweep may run
    // without a glyph.
    const std::shared_ptr<TXTextObject> g = TXHelperFunctions::GetTextObjectContainingCharIndex(*layer, _curGlyphOffset);
    if (!g && !_boxSelect && !_toggleBoxSelect)
        return;
    if (_delegate)
        _delegate->abort(false);
    // Taken before the pointer fields are overwritten: moves and warps work with the distance from
    // here to the new position.
    const KWVector3<double> prev(_mouseX, _mouseY, 0);
    const KWVector2<float> v = _delegate ? _delegate->viewCoords2DForEvent(&e) : KWVector2<float>(0, 0);
    const KWVector2<float> P = _delegate ? _delegate->filmCoords2DForEvent(&e) : KWVector2<float>(0, 0);
    _mouseViewX = v.x, _mouseViewY = v.y;
    _mouseX = P.x, _mouseY = P.y;
    const KWVector3<double> cur(_mouseX, _mouseY, 0);
    const QVRenderState R0 = txGlyphHostState(_delegate);
    const VxCamera* camera = _glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr;

    const std::int32_t part = _activePart;
    double sx = 1, sy = 1, angle = 0;
    KWVector3<double> d(0, 0, 0);
    if (g) {
        // Worked out once from the pressed glyph; the loop below gives the same factors to each
        // control.
        if (part >= kTopLeft && part <= kLeft && mode == kTransform) {
            handleScaleFactors(*g, _altKeyDown, _shiftKeyDown, sx, sy);
            // Shows the resulting scale and the change: a start scale of 1.5 and a factor of 1.2
            // read as 180% and 20%.
            updateInfoBarWithCornerScale(KWVector2<double>(_startScaleX * sx * 100, _startScaleY * sy * 100),
                                         KWVector2<double>((sx - 1) * 100, (sy - 1) * 100));
        }
        else if (part == kRotateZ)
            angle = rotationHandleAngle(*g, _shiftKeyDown, (e.modifierFlags & ui::kControlKeyMask) != 0);
        else if (part >= 103 && part <= 105 && !layer->getGlyphSelection().empty())
            d = move3DIncrement(*layer, prev, cur);
        else if (part >= kMove && part <= 12 && !layer->getGlyphSelection().empty()) {
            const TXTextStyle* style = g->styleRun ? g->styleRun->style.get() : nullptr;
            // Glows, and shadows that follow the glyph, move in the glyph's own plane; a shadow
            // with a fixed source moves with the canvas; the rest moves as seen through the
            // camera.
            if (mode == kFourCornerGlow || (mode == kFourCornerDropShadow && !txGlyphFixedSource(style)))
                g->calcTranslationRelativeToObject(prev, cur, camera, R0, &d);
            else if (mode == kFourCornerDropShadow)
                d = KWVector3<double>(cur.x - prev.x, cur.y - prev.y, 0);
            else
                g->calcTranslationRelativeToCamera(prev, cur, camera, R0, &d);
        }
    }
    if (g) {
        // The 3D tools' readouts show the values before this step's change.
        show3DToolReadout(*layer, *g);
        // A selected parent limits the rotation to this control; without one, the controls whose
        // own layers hang below a selected parent are left out.
        const bool parentSelected = layer->isAnyParentSelected();
        for (HKOnScreenControl* c : txGlyphListedControls(this, _viewDelegate)) {
            auto* glyphControl = dynamic_cast<TXGlyphOSC*>(c);
            if (!glyphControl)
                continue;
            if (part >= kTopLeft && part <= kLeft && mode == kTransform) {
                if (std::abs(sx - 1) >= 1e-7 || std::abs(sy - 1) >= 1e-7)
                    glyphControl->scale(&e, part, sx, sy, 1.0);
            } else if (part >= kTopLeft && part <= kLeft) {
                // Only once the pointer has left the press point; each step
                // warps by the movement since the previous event.
                if (std::abs(_mouseX - _startX) >= 1e-7 || std::abs(_mouseY - _startY) >= 1e-7)
                    glyphControl->warp(&e, part, cur.x - prev.x, cur.y - prev.y);
            } else if (part == kRotateZ) {
                TXTextLayout* other = glyphControl->getElement();
                const bool otherParentSelected = other && other->isAnyParentSelected();
                if (parentSelected ? glyphControl == this : !otherParentSelected)
                    glyphControl->rotate(&e, angle);
            }
        }
        // Moves and ring turns go to this control's layer alone, not to the listed controls.
        if (part > 200 && part < 205)
            updateRotation(&e, rotate3DChange(*layer, e));
        else if ((part >= kMove && part <= 12) || (part >= 103 && part <= 105))
            translate(&e, part, d.x, d.y, d.z, R0);
    }
    // Set even when nothing was moved; mouseUp uses it to tell a drag from a click.
    setIsMoving(true);
    if (_boxSelect || _toggleBoxSelect)
        updateSelection(&e);
    if (_delegate)
        _delegate->notifyChangeDelta();
}

void TXGlyphOSC::mouseUp(const ui::Event& e)
{
    // Reset before the early returns, so the next press starts a new drag even if this release
    // finds no layer to work on.
    _firstDrag = true;
    _mouseIsDown = false;
    TXTextLayout* layer = txGlyphMouseLayer(*this);
    if (!layer)
        return;
    if (layer->is3D() && _scale3D && _scale3D->hasFocus()) {
        _scale3D->mouseUp(e);
        if (_delegate)
            _delegate->notifyChangeDone();
        return;
    }
    _draggingRotZ = _startRotZ;
    if (_viewDelegate)
        _viewDelegate->endSnapping();
    // Remembered now, because the flags are needed for the notice further down.
    const bool box = _boxSelect || _toggleBoxSelect;
    if (box) {
        // A sweep that caught nothing goes back to the glyph that had the focus when it started.
        if (txGlyphsLaidOut(*layer) && layer->getGlyphSelection().empty())
            layer->setFocusedGlyphSelection(static_cast<std::uint32_t>(_focusedGlyphSelection));
        // The runs split for the selected glyphs join the box's undo step
        // while it is still open, so that undo takes them back. A click
        // without a drag opened none: it splits nothing (the next drag does,
        // inside its own step).
        if (_capturingModifiedChannels) {
            // Runs and selection are read and split under the lock, as in snapshotState.
            TxGlyphLock lock(layer->getGroupMutex());
            layer->addToUndo(KWString(), kQVUndoState);
            const std::vector<std::uint32_t> selection = layer->getGlyphSelection();
            for (std::uint32_t offset : selection)
                if (std::shared_ptr<TXTextObject> g = layer->getTextObjectWithIndex(offset))
                    layer->splitStyleRunsInRange(KWRange{g->charIndex, std::max<std::uint32_t>(g->charCount, 1)});
        }
    }
    // After the splits, so that they are still inside the step being closed.
    if (_capturingModifiedChannels && _delegate) {
        _delegate->endCaptureModifiedChannels();
        _capturingModifiedChannels = false;
    }
    if (_delegate)
        _delegate->notifyChangeDone();
    // A click on bare canvas, without a drag, drops the selection and leaves the earlier focused
    // glyph. It has to be tested before the moving flag is cleared below.
    if (!isMoving() && _activePart == kEmptyCanvas) {
        layer->clearGlyphSelection();
        if (txGlyphsLaidOut(*layer))
            layer->setFocusedGlyphSelection(static_cast<std::uint32_t>(_focusedGlyphSelection));
    }
    if (_rot3Dtool)
        _rot3Dtool->reset(KWVector3<double>(0, 0, 0), KWVector3<double>(0, 0, 0));
    setIsMoving(false);
    _rotating = false;
    // The selection has its final form by now, so listeners rebuild once for the whole sweep.
    if (box && _delegate)
        _delegate->postNotification(0x200000);
    _boxSelect = _toggleBoxSelect = false;
    if (_viewDelegate)
        _viewDelegate->hideInfoBarObjectStatus();
}

bool TXGlyphOSC::keyDownOSC(const ui::Event&)
{
    if (TXTextLayout* layer = getElement())
        layer->dirty();
    return false;
}

bool TXGlyphOSC::oscFlagsChanged(const ui::Event& e)
{
    const bool cmd = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    const bool alt = (e.modifierFlags & ui::kOptionKeyMask) != 0;
    const bool shift = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    // Other modifiers, such as Control, do not count here: a change of those alone is reported as
    // not handled.
    if (cmd == _cmdKeyDown && alt == _altKeyDown && shift == _shiftKeyDown)
        return false;
    _cmdKeyDown = cmd, _altKeyDown = alt, _shiftKeyDown = shift;
    if (isMoving()) {
        // The step again at the pointer's position under the new modifiers.
        const double x = _mouseX, y = _mouseY;
        ui::Event again = e;
        mouseDragged(again);
        _mouseX = x, _mouseY = y;
    } else if (auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate)) {
        // With no drag running a redraw is enough: the rings are drawn according to the Command
        // key.
        viewer->postRedisplay(false);
    }
    return true;
}

// --- Move and rotation --------------------------------------------------------------------------

void TXGlyphOSC::translate(const ui::Event*, std::int32_t, double dx, double dy, double dz, const QVRenderState& R)
{
    // Adds one step to the offset of each selected glyph, in the channel the mode stands for:
    // glow, drop shadow or the glyph itself. The step is added to the stored start value, which so
    // becomes the running value; that suits steps measured from the previous event.
    TXTextLayout* layer = getElement();
    if (!layer)
        return;
    layer->dirty();
    if (getGlyphSelectionSize() == 0)
        return;
    const std::shared_ptr<TXTextObject> current = layer->getTextObjectWithIndex(static_cast<unsigned>(_curGlyphOffset));
    // One time for the whole selection, taken from the pressed glyph's state, whichever glyph is
    // being written.
    const CMTime t1 = getRenderState(R, current.get(), false)->getTime();
    const std::uint32_t mode = getOSCMode();
    for (std::uint32_t i = 0; i < getGlyphSelectionSize(); ++i) {
        const std::shared_ptr<TXTextObject> h = layer->getTextObjectWithIndex(layer->getGlyphSelection().at(i));
        if (!h)
            continue;
        const std::uint32_t k = GetGlyphMapIndexForTextObject(*h);
        const std::shared_ptr<TXTextStyle> style = h->styleRun ? h->styleRun->style : nullptr;
        // A reference on purpose: the additions below must stay in the map for the next step.
        KWVector3<double>& start = _startOffset->try_emplace(k, 0, 0, 0).first->second;
        // Moving a glyph's glow, shadow or (in the face mode) face shows it.
        if (isGlyphOSC() && style && (mode == kFourCornerFace || mode == kFourCornerGlow || mode == kFourCornerDropShadow)) {
            const std::uint32_t folder = mode == kFourCornerFace   ? TXTextStyle::kFaceFolderID
                                         : mode == kFourCornerGlow ? TXTextStyle::kGlowFolderID
                                                                   : TXTextStyle::kDropShadowFolderID;
            if (QVChannelBase* f = style->getRootChannel()->getChildWithID(folder))
                f->enable(true, false);
        }
        if (mode == kFourCornerGlow) {
            const double f = scalePositionByFontSize() ? layer->getSeqPosScaleForChar(h->charIndex, t1) : 1.0;
            // The channel's value is multiplied by this factor when shown, so the step is divided
            // by it: 10 on the canvas at a factor of 2 is stored as 5. A factor of 0 is replaced
            // by 1.
            const double s = f != 0 ? f : 1.0;
            start.x += dx / s;
            start.y += dy / s;
            if (QVChannelPosition* O = getGlowOffsetChannel(&style))
                O->setPosition(t1, start.x, start.y, false);
        } else if (mode == kFourCornerDropShadow) {
            QVChannelDouble* D = getDropShadowDistanceChannel(&style);
            QVChannelAngle* A = getDropShadowAngleChannel(&style);
            // A shadow that follows the glyph is measured in the scene's pixels, so the x step is
            // corrected for their shape; a fixed source takes the canvas step as it is.
            const double q = txGlyphFixedSource(style.get()) ? 1.0 : layer->getScenePixelAspectRatio();
            start.x += q != 0 ? dx / q : dx;
            start.y += dy;
            if (D)
                D->setValue(t1, std::sqrt(start.x * start.x + start.y * start.y), false);
            if (A)
                A->setValue(t1, std::atan2(start.y, start.x), false);
        } else {
            // Same correction as for the glow, here with depth.
            const double f = scalePositionByFontSize() ? layer->getSeqPosScaleForChar(h->charIndex, t1) : 1.0;
            const double s = f != 0 ? f : 1.0;
            start.x += dx / s;
            start.y += dy / s;
            start.z += dz / s;
            if (QVChannelPosition3D* O = getOffsetChannel(&style))
                O->setPosition(t1, start.x, start.y, start.z);
        }
    }
}

void TXGlyphOSC::rotate(const ui::Event*, double angle)
{
    // angle is the whole change since the press, so each glyph is set to its own start value plus
    // angle; repeated calls do not add up.
    TXTextLayout* layer = getElement();
    if (!layer)
        return;
    layer->dirty();
    // rotationHandleAngle measures the pointer in the turned frame and needs the angle reached so
    // far.
    _draggingRotZ = _startRotZ + angle;
    const QVRenderState host = txGlyphHostState(_delegate);
    for (std::uint32_t i = 0; i < getGlyphSelectionSize(); ++i) {
        const std::shared_ptr<TXTextObject> h = layer->getTextObjectWithIndex(layer->getGlyphSelection().at(i));
        if (!h)
            continue;
        const std::uint32_t k = GetGlyphMapIndexForTextObject(*h);
        const std::shared_ptr<TXTextStyle> style = h->styleRun ? h->styleRun->style : nullptr;
        const CMTime t = getRenderState(host, h.get(), false)->getTime();
        const KWVector3<double> start = _startRotation->try_emplace(k, 0, 0, 0).first->second;
        // The angle shown: what behaviours add to the rotation is taken off.
        if (QVChannelRotation3D* r = getRotationChannel(&style))
            r->getZ().setValueOffsetByBehaviors(t, start.z + angle);
    }
}

void TXGlyphOSC::updateRotation(const ui::Event*, const KWQuat<double>& c)
{
    // Applies one small turn, given as a quaternion, to the rotation each glyph has now. Unlike
    // rotate it reads the live value, so the turn has to be the step since the last event and not
    // the total.
    TXTextLayout* layer = getElement();
    if (!layer || getGlyphSelectionSize() == 0)
        return;
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    for (std::uint32_t i = 0; i < getGlyphSelectionSize(); ++i) {
        const std::shared_ptr<TXTextObject> h = layer->getTextObjectWithIndex(layer->getGlyphSelection().at(i));
        if (!h)
            continue;
        const std::shared_ptr<TXTextStyle> style = h->styleRun ? h->styleRun->style : nullptr;
        QVChannelRotation3D* channel = getRotationChannel(&style);
        if (!channel)
            continue;
        double rx = 0, ry = 0, rz = 0;
        channel->getValue(t, rx, ry, rz);
        double n[3] = {rx, ry, rz};
        // Zero when the glyph is turned about X by 0, 90, 180 degrees and so on.
        const double g = std::fmod(std::abs(rx), kTxGlyphPi / 2);
        // At a quarter turn about X, the middle angle of this order, the Y and Z angles turn about
        // the same line and can no longer be told apart from the quaternion. Adding the turn to Z
        // directly keeps Y from taking a share of it.
        if (std::abs(c.x) < 1e-7 && std::abs(c.y) < 1e-7 && std::abs(g) < 1e-7 && std::abs(c.z) >= 1e-7) {
            // A pure turn about Z of a glyph turned about X by whole quarters.
            n[2] = rz + 2 * std::acos(std::clamp(c.w, -1.0, 1.0)) * (c.z < 0 ? -1 : 1);
        } else {
            KWQuat<double> q;
            q.setEulerAngles(rx, ry, rz, kRotationOrderZXY);
            // The order matters: quaternions do not commute, and the step goes on the right of the
            // present rotation.
            q = q * c;
            const double norm = std::sqrt(q.norm2());
            // Repeated products drift from unit length, and the angle formulas expect it. A length
            // of zero falls back to a default quaternion.
            q = norm > 0 ? KWQuat<double>(q.w / norm, q.x / norm, q.y / norm, q.z / norm) : KWQuat<double>();
            if (std::abs(c.y) < 1e-7 && std::abs(c.z) < 1e-7 && std::abs(ry) < 1e-7 && std::abs(rz) < 1e-7) {
                // A turn about X of a glyph turned only about X; the sine is
                // held to [−1, 1], which rounding would leave for a quarter turn.
                n[0] = std::atan2(2 * (q.w * q.x + q.y * q.z), q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z);
                n[1] = std::asin(std::clamp(2 * (q.w * q.y - q.x * q.z), -1.0, 1.0));
                n[2] = std::atan2(2 * (q.w * q.z + q.x * q.y), q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z);
            } else {
                q.getEulerAngles(&n[0], &n[1], &n[2], kRotationOrderZXY);
            }
        }
        // Each angle stays within half a turn of its old value.
        const double old[3] = {rx, ry, rz};
        for (int a = 0; a < 3; ++a)
            n[a] += 2 * kTxGlyphPi * txGlyphRound((old[a] - n[a]) / (2 * kTxGlyphPi));
        // One bad angle drops the step for this glyph; its channels keep their last values.
        if (std::isnan(n[0]) || std::isnan(n[1]) || std::isnan(n[2]))
            continue;
        channel->getX().setValueOffsetByBehaviors(t, n[0]);
        channel->getY().setValueOffsetByBehaviors(t, n[1]);
        channel->getZ().setValueOffsetByBehaviors(t, n[2]);
    }
}

// --- Info bar -----------------------------------------------------------------------------------

namespace {

/// The localised format of key when it takes exactly `count` integers (%d)
/// and nothing else but %%; else the fallback. The table is the
/// application's own, but a format that does not match its arguments must
/// never reach the formatter.
std::string txGlyphInfoFormat(const char* key, int count, const char* fallback)
{
    // The text may come from a translation, so it is checked before it is used as a format.
    const std::string format = QVLocalizedString(KWString(key)).toUTF8();
    int found = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        // Two characters are stepped over, so that the second % is not read as the start of a new
        // item.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
        } else if (i + 1 < format.size() && format[i + 1] == 'd') {
            ++found;
            ++i;
        } else {
            // Also the way out for a % at the very end, and for forms such as %5d or %s, which
            // would not fit plain integers.
            return fallback;
        }
    }
    // Too few or too many items are refused alike: a text with five %d where six are expected
    // gives the fallback.
    return found == count ? format : fallback;
}

// Halves go up: 2.5 gives 3 and −2.5 gives −2. The small addition in txGlyphRound catches values
// that rounding error has left just under a half.
int txGlyphWhole(double v) { return static_cast<int>(txGlyphRound(v)); }

} // namespace

std::string TXGlyphOSC::updateInfoBarWithPosition(const KWVector3<double>& p, const KWVector3<double>& c)
{
    // Six integers: the position and then its change. The text is returned as well, so it is
    // available without a view.
    const std::string format = txGlyphInfoFormat("Transform 3D On Screen Control Translation", 6,
                                                 "X: %d  Y: %d  Z: %d  (%d, %d, %d)");
    char text[256];
    // A translation longer than the buffer is cut off, not written past its end.
    std::snprintf(text, sizeof text, format.c_str(), txGlyphWhole(p.x), txGlyphWhole(p.y), txGlyphWhole(p.z),
                  txGlyphWhole(c.x), txGlyphWhole(c.y), txGlyphWhole(c.z));
    if (_viewDelegate)
        _viewDelegate->updateInfoBarObjectStatus(text);
    return text;
}

std::string TXGlyphOSC::updateInfoBarWithRotation(const KWVector3<double>& r, const KWVector3<double>& c)
{
    const std::string format = txGlyphInfoFormat("Transform 3D On Screen Control Rotation", 6,
                                                 "X: %d°  Y: %d°  Z: %d°  (%d°, %d°, %d°)");
    // The channels hold radians; the readout is in degrees, rounded to whole ones after the
    // conversion.
    const double k = 180 / kTxGlyphPi;
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), txGlyphWhole(r.x * k), txGlyphWhole(r.y * k),
                  txGlyphWhole(r.z * k), txGlyphWhole(c.x * k), txGlyphWhole(c.y * k), txGlyphWhole(c.z * k));
    if (_viewDelegate)
        _viewDelegate->updateInfoBarObjectStatus(text);
    return text;
}

std::string TXGlyphOSC::updateInfoBarWithSideScale(float scale, float change)
{
    // One scale and its change, both already in percent.
    const std::string format = txGlyphInfoFormat("Transform On Screen Control Scale Side", 2, "Scale: %d%%  (%d%%)");
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), txGlyphWhole(double(scale)), txGlyphWhole(double(change)));
    if (_viewDelegate)
        _viewDelegate->updateInfoBarObjectStatus(text);
    return text;
}

std::string TXGlyphOSC::updateInfoBarWithCornerScale(const KWVector2<double>& s, const KWVector2<double>& c)
{
    // The doubled signs print a single % each. Callers pass percentages, so nothing is multiplied
    // here.
    const std::string format = txGlyphInfoFormat("Transform On Screen Control Scale Corner", 4,
                                                 "Width: %d%%  Height: %d%%  (%d%%, %d%%)");
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), txGlyphWhole(s.x), txGlyphWhole(s.y), txGlyphWhole(c.x),
                  txGlyphWhole(c.y));
    if (_viewDelegate)
        _viewDelegate->updateInfoBarObjectStatus(text);
    return text;
}

// --- Drawing ------------------------------------------------------------------------------------

namespace {

/// p through m with the homogeneous divide, rounded to whole pixels.
KWVector2<double> txGlyphToView(const KWMatrix44Tmpl<double>& m, double x, double y, double z)
{
    // Rounding comes after the divide, on the final coordinates, so that handles and lines meet on
    // the same pixel.
    const KWVector3<double> v = txGlyphApply(m, x, y, z);
    return KWVector2<double>(txGlyphRound(v.x), txGlyphRound(v.y));
}

} // namespace

void TXGlyphOSC::drawBoxSelection()
{
    // The rectangle must not be found by hit testing, which runs the drawing code too.
    if (HKIsSelecting())
        return;
    const auto load = [](const ui::Color& c) {
        HKLoadColor(HKColor{static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                            static_cast<float>(c.alpha), true});
    };
    // Both colours are see-through: they blend over the canvas, which draws
    // its controls with blending off; the saved group gives its state back.
    Rasterine::GL gl;
    // Saves the colour along with the blend state, as both are changed below.
    gl.pushAttrib(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kCurrentBit);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha);
    load(ContextSpecificAdditions::qvTXGlyphOSCBoxSelectionColor());
    // The filled area first, then the outline on top, both from the press point to the pointer in
    // view coordinates.
    HKGLBox(_startViewX, _startViewY, _mouseViewX, _mouseViewY, true);
    load(ContextSpecificAdditions::qvTXGlyphOSCBoxSelectionOutlineColor());
    HKGLBox(_startViewX, _startViewY, _mouseViewX, _mouseViewY, false);
    gl.popAttrib();
}

void TXGlyphOSC::draw()
{
    // Draws in three stages: reads the focused glyph under the layer's lock, projects its eight
    // handles, then draws handles, frame, other outlines, tools and sweep. The same code serves
    // hit testing, where just the parts with names are drawn.
    TXTextLayout* layer = getElement();
    // Reset before the early returns, so that no handle counts as visible when nothing is drawn.
    _handlePoints.assign(8, KWVector2<double>(0, 0));
    _handleVisible.assign(8, false);
    if (!layer || !_viewDelegate)
        return;
    const bool is3D = layer->is3D();
    const QVRenderState host = txGlyphHostState(_delegate);
    // For 3D text the scale control draws the box and handles; the flat frame below is skipped for
    // it.
    if (is3D && _scale3D) {
        TxGlyphLock lock(layer->getGroupMutex());
        layer->doLayout(host);
        _scale3D->draw();
    }
    // Bit 1 lets the handles and 3D tools show, bit 4 the lines. Without a GL viewer to ask, both
    // are on.
    std::uint32_t flags = 1 | 4;
    if (auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate))
        flags = viewer->oscMode();
    // Scrolling text has neither bit: no handles, tools or outlines.
    if (layer->getLayoutMethod() == 3)
        flags = 2;
    const bool selecting = HKIsSelecting();
    KWMatrix44Tmpl<double> W;
    _viewDelegate->getWorldToView(W);
    // Device pixels per point; a view that reports 0 or less is treated as 1.
    const double b = _viewDelegate->backingScaleFactor() > 0 ? _viewDelegate->backingScaleFactor() : 1.0;
    const CMTime t = host.getTime();
    const std::uint32_t mode = getOSCMode();

    KWVector2<double> corners[4]; // BL, BR, TR, TL
    bool frameValid = true;
    KWVector2<double> shadowShift(0, 0);
    KWMatrix44Tmpl<double> G;
    double zf = 0;
    std::shared_ptr<TXTextObject> g;
    {
        // The layout and the reading of its glyph share one lock, so the glyph, its matrix and its
        // corners belong together. The slower GL work below runs without it.
        TxGlyphLock lock(layer->getGroupMutex());
        layer->doLayout(host);
        g = layer->getTextObjectWithIndex(static_cast<unsigned>(layer->getFocusedGlyph()));
        if (!g)
            return;
        if (getGlyphSelectionSize() != 0) {
            // The last argument tells whether the control is at rest.
            const std::unique_ptr<QVRenderState> S = getRenderState(host, g.get(), !isMoving());
            const std::shared_ptr<TXTextStyle> style = g->styleRun ? g->styleRun->style : nullptr;
            double sx = 1, sy = 1, sz = 1;
            if (style)
                style->getScaleChannel().getValue(S->getTime(), sx, sy, sz);
            if (mode >= kFourCornerFace && mode <= kFourCornerDropShadow) {
                const CMTime st = S->getTime();
                double ox = 0, oy = 0, kx = 1, ky = 1;
                const bool current = useCurrentSequenceValues();
                // When the current sequence values are used, the glyph works out the attribute's
                // offset and scale itself; otherwise they are gathered here and passed in.
                if (!current && mode == kFourCornerGlow) {
                    if (QVChannelPosition* o = getGlowOffsetChannel(&style))
                        o->getValue(st, ox, oy);
                    if (scalePositionByFontSize()) {
                        // Multiplied here and divided in translate, so the frame follows the
                        // pointer at any font size.
                        const double f = layer->getSeqPosScaleForChar(g->charIndex, st);
                        ox *= f, oy *= f;
                    }
                    if (QVChannelScale* k = getGlowScaleChannel(&style))
                        k->getValue(st, kx, ky);
                } else if (!current && mode == kFourCornerDropShadow) {
                    QVChannelDouble* distance = getDropShadowDistanceChannel(&style);
                    QVChannelAngle* angle = getDropShadowAngleChannel(&style);
                    const double d = distance ? distance->getValueAsDouble(st) : 0;
                    const double a = angle ? angle->getValueAsDouble(st) : 0;
                    ox = d * std::cos(a), oy = d * std::sin(a);
                    if (QVChannelScale* k = getDropShadowScaleChannel(&style))
                        k->getValue(st, kx, ky);
                }
                KWVector2<double> pinned[4];
                g->getFourCornerPointsInObjectSpaceForAttribute(host, pinned, mode - 1, true, current, ox, oy, kx,
                                                                ky);
                // The quad channel holds how far each corner has been pulled from its place; the
                // pull is scaled with the attribute before it is added.
                if (!current)
                    if (QVChannelQuad* q = getFourCornerChannel(&style, mode))
                        for (std::uint32_t k = 0; k < 4; ++k) {
                            double cx = 0, cy = 0;
                            q->getCorner(k, st, cx, cy);
                            pinned[k].x += cx * kx;
                            pinned[k].y += cy * ky;
                        }
                // The matrix G leaves the character scale out, so it is applied to the corners
                // here.
                for (int k = 0; k < 4; ++k)
                    corners[k] = KWVector2<double>(pinned[k].x * sx, pinned[k].y * sy);
            }
            if (mode == kTransform) {
                KWRect<double> r = g->getTypographicBounds();
                // Bounds that the layout has already scaled are used as they are. Otherwise a
                // width of 80 at scale 1.5, with a margin scale of 1, is drawn 120 wide.
                if (!scaleAffectsLayout()) {
                    const double kx = sx * layer->getXMarginScale(), ky = sy * layer->getYMarginScale();
                    r = KWRect<double>(r.x * kx, r.y * ky, r.width * kx, r.height * ky);
                }
                // In the order bottom left, bottom right, top right, top left, the same as the
                // four-corner points above.
                corners[0] = KWVector2<double>(r.x, r.y);
                corners[1] = KWVector2<double>(r.x + r.width, r.y);
                corners[2] = KWVector2<double>(r.x + r.width, r.y + r.height);
                corners[3] = KWVector2<double>(r.x, r.y + r.height);
            }
            // The glyph's whole matrix (transform depth 0), without the character scale.
            QVRenderState whole(*S);
            whole.localTransformOnly = 0;
            QVRenderParams params(whole);
            params.setWorkingColorSpace(layer->getWorkingColorSpace());
            params.setBlendingGamma(static_cast<float>(layer->getBlendingGamma()));
            getTransformMatrix(G, *g, params, false);
            if (mode != kTransform) {
                KWMatrix44Tmpl<double> pinning;
                // Just the verdict counts; the matrix itself is dropped. False turns the frame red
                // below.
                frameValid = g->getFourCornerMatrixForAttribute(&pinning, *S, mode - 1);
            }
            if (mode == kFourCornerDropShadow && txGlyphFixedSource(style.get())) {
                // A fixed-source shadow stands off the glyph by its distance
                // in view units.
                QVChannelDouble* distance = getDropShadowDistanceChannel(&style);
                QVChannelAngle* angle = getDropShadowAngleChannel(&style);
                const double d = distance ? distance->getValueAsDouble(t) : 0;
                const double a = angle ? angle->getValueAsDouble(t) : 0;
                const auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
                const double z = viewer ? viewer->getZoom() : 1.0;
                // Already in view units, since the zoom is multiplied in, so it is added after the
                // projection and not to the glyph's points.
                shadowShift = KWVector2<double>(std::cos(a) * d * z, std::sin(a) * d * z);
            }
        }
        zf = txGlyphFrontFace(*layer, *g, t);
    }
    // Handles: TL, T, TR, R, BR, B, BL, L; handle i is hit part i + 1.
    const KWVector2<double>& BL = corners[0];
    const KWVector2<double>& BR = corners[1];
    const KWVector2<double>& TR = corners[2];
    const KWVector2<double>& TL = corners[3];
    const auto mid = [](const KWVector2<double>& a, const KWVector2<double>& c) {
        return KWVector2<double>((a.x + c.x) / 2, (a.y + c.y) / 2);
    };
    // Even places are corners and odd ones the middles of sides, which later picks the handle
    // image; the place plus one is the hit part.
    const KWVector2<double> points[8] = {TL, mid(TL, TR), TR, mid(TR, BR), BR, mid(BR, BL), BL, mid(TL, BL)};
    std::vector<KWVector2<double>> edges;
    std::vector<bool> visible;
    clipOutline(*g, _glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr, host, points, 8, edges,
                visible);
    KWMatrix44Tmpl<double> V = W * G;
    if (shadowShift.x != 0 || shadowShift.y != 0) {
        KWMatrix44Tmpl<double> shift;
        shift(0, 3) = shadowShift.x;
        shift(1, 3) = shadowShift.y;
        // From the left, so that the shift acts on the projected position and the camera does not
        // bend it.
        V = shift * V;
    }
    for (int i = 0; i < 8; ++i) {
        _handlePoints[i] = txGlyphToView(V, points[i].x, points[i].y, zf);
        // Guards the index, should the clipping have returned fewer bits than points.
        _handleVisible[i] = i < int(visible.size()) && visible[i];
    }
    // The handles' half size: the Round image's in the transform mode, the
    // Frame image's in the four-corner modes (both 9 points).
    const HKMultiResTexture& sizing = txGlyphHandleImage(mode == kTransform ? 0 : 1, 0);
    const double hw = sizing.width() * 0.5 * b, hh = sizing.height() * 0.5 * b;
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    // The handle positions are in view coordinates already, so the model matrix must add nothing.
    gl.loadIdentity();
    if ((flags & 1) && !is3D) {
        for (int i = 0; i < 8; ++i) {
            if (!_handleVisible[i])
                continue;
            const double X = _handlePoints[i].x, Y = _handlePoints[i].y - b;
            // The name is what hitCheck gets back: 1 for the top left, up to 8 for the left side.
            loadName(static_cast<unsigned>(i + 1));
            if (selecting) {
                // A plain square, a little smaller than the image, is what can be hit. At one
                // pixel per point with a half size of 4.5 it runs from X − 2.5 to X + 3.5.
                gl.begin(Rasterine::GLenums::kQuads);
                gl.vertex2d(X - hw + 2 * b, Y - hh + 2 * b);
                gl.vertex2d(X + hw - b, Y - hh + 2 * b);
                gl.vertex2d(X + hw - b, Y + hh - b);
                gl.vertex2d(X - hw + 2 * b, Y + hh - b);
                gl.end();
                continue;
            }
            // Normal, or Pressed for the handle held down (the Rollover
            // images are not drawn).
            const bool pressed = i == _mActivePart - 1 && _mouseIsDown;
            // Round handles in the transform mode; in the others, Frame images at the corners,
            // which warp, and Distort images at the sides, which shear.
            const int kind = mode == kTransform ? 0 : (i % 2 == 0 ? 1 : 2);
            txGlyphHandleImage(kind, pressed ? 2 : 0).draw(X - hw, Y - hh);
        }
        // Ends the naming, so that what is drawn next does not count as the last handle.
        loadName(0);
    }
    if (!selecting && (flags & 1) && (flags & 4) && !is3D) {
        std::vector<QVOSCSegment> lines;
        for (int i = 0; i < 8; ++i) {
            // An edge with one hidden end is still drawn, up to the point where the near plane
            // cuts it.
            if (!_handleVisible[i] && !_handleVisible[(i + 1) % 8])
                continue;
            if (edges.size() < std::size_t(2 * i + 2))
                break;
            const KWVector2<double> s0 = txGlyphToView(V, edges[2 * i].x, edges[2 * i].y, zf);
            const KWVector2<double> e0 = txGlyphToView(V, edges[2 * i + 1].x, edges[2 * i + 1].y, zf);
            const double dx = e0.x - s0.x, dy = e0.y - s0.y;
            const double a = (std::abs(dx) < 1e-7 && std::abs(dy) < 1e-7) ? 0 : std::atan2(dy, dx);
            // Both ends are pulled in by a handle's half size plus a point, so the line does not
            // run through the handles: a level edge from 0 to 100 with a half width of 4.5 is
            // drawn from 5.5 to 94.5.
            const double px = std::cos(a) * (hw + b), py = std::sin(a) * (hh + b);
            lines.push_back({{s0.x + px, s0.y + py}, {e0.x - px, e0.y - py}});
        }
        // White, or red when the four corners make no valid warp.
        QVGLOSCLines(lines, frameValid ? QVOSCColor{1.0f, 1.0f, 1.0f, 1.0f} : QVOSCColor{1.0f, 0.0f, 0.0f, 1.0f});
    }
    // The other selected glyphs' outlines.
    if (!selecting && (flags & 4) && drawMultipleSelectionBoxes() && getGlyphSelectionSize() != 0) {
        std::vector<QVOSCSegment> lines;
        for (std::uint32_t i = 0; i < getGlyphSelectionSize(); ++i) {
            const std::uint32_t offset = layer->getGlyphSelection().at(i);
            // The focused glyph already has its white frame; when handles are off it gets a grey
            // outline like the others.
            if ((flags & 1) && offset == layer->getFocusedGlyph())
                continue;
            const std::shared_ptr<TXTextObject> o = layer->getTextObjectWithIndex(offset);
            if (!o)
                continue;
            if (is3D) {
                // The 3D scale control's box round each other 3D glyph.
                if (_scale3D)
                    _scale3D->drawBoundingBox(*o);
                continue;
            }
            KWRect<double> r = o->getTypographicBounds();
            const std::shared_ptr<TXTextStyle> style = o->styleRun ? o->styleRun->style : nullptr;
            // As for the focused glyph: the scale is applied here unless the layout has done so.
            if (!scaleAffectsLayout())
                if (QVChannelScale3D* sc = getScaleChannel(&style)) {
                    double sx = 1, sy = 1, sz = 1;
                    sc->getValue(t, sx, sy, sz);
                    r = KWRect<double>(r.x * sx, r.y * sy, r.width * sx, r.height * sy);
                }
            const double front = txGlyphFrontFace(*layer, *o, t);
            QVRenderParams params(host);
            params.setWorkingColorSpace(layer->getWorkingColorSpace());
            params.setBlendingGamma(static_cast<float>(layer->getBlendingGamma()));
            KWMatrix44Tmpl<double> T;
            o->getTransformMatrix(T, params, false, true, 0, 0, nullptr);
            const KWMatrix44Tmpl<double> M = W * T;
            const KWVector2<double> c[4] = {txGlyphToView(M, r.x, r.y + r.height, front),
                                            txGlyphToView(M, r.x + r.width, r.y + r.height, front),
                                            txGlyphToView(M, r.x + r.width, r.y, front),
                                            txGlyphToView(M, r.x, r.y, front)};
            // The index wraps, so the fourth line closes the box.
            for (int k = 0; k < 4; ++k)
                lines.push_back({c[k], c[(k + 1) % 4]});
        }
        QVGLOSCLines(lines, QVOSCColor{0.5f, 0.5f, 0.5f, 1.0f});
    }
    // The 3D tools at the glyph's pivot, on flat and 3D text alike (the
    // rings first: the arrows win where they cross).
    if ((flags & 1) && mode == kTransform && !_pickingWithoutTools) {
        HKTransformFrame info;
        if (toolTransformInfo(info)) {
            KWVector2<double> centre;
            // No tool is drawn when its centre cannot be projected into the view.
            if (info.toView(info.centre, centre)) {
                // Both tools offer all three axes of the glyph.
                const std::int32_t active = txGlyphKitPart(_activePart);
                if (_rot3Dtool) {
                    _rot3Dtool->enableAxes(true, true, true);
                    _rot3Dtool->drawGeometry(info, _cmdKeyDown, _rotating, active);
                } else {
                    HKRotate3DOSC::drawRotateParts(info, active);
                }
                if (_pos3Dtool) {
                    _pos3Dtool->enableAxes(true, true, true);
                    _pos3Dtool->drawGeometry(info, active);
                } else {
                    HKMove3DOSC::drawMoveParts(info, active);
                }
            }
        }
        // The tools load names of their own; cleared so nothing after them can be picked by one.
        loadName(0);
    }
    if ((_boxSelect || _toggleBoxSelect) && !selecting)
        drawBoxSelection();
    // The mode is set again before the pop, so that it takes back the matrix pushed above even if
    // a tool has changed the mode. There is no return between the two.
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.popMatrix();
}

// --- The 3D move and rotate tools ----------------------------------------------------------------

bool TXGlyphOSC::toolTransformInfo(HKTransformFrame& info)
{
    // Gathers what the kit's tools need: centre, axes, the eye's axes and the size of a pixel.
    // False, with info unchanged, without a layer, a view or a focused glyph.
    TXTextLayout* layer = getElement();
    if (!layer || !_viewDelegate)
        return false;
    const std::shared_ptr<TXTextObject> g = layer->getTextObjectWithIndex(static_cast<unsigned>(layer->getFocusedGlyph()));
    if (!g)
        return false;
    QVRenderState s2 = txGlyphHostState(_delegate);
    // The tools stand in the world, so the transform has to go past the layer.
    s2.localTransformOnly = 0;
    s2.setIncludeFlattenTransform(true);
    KWMatrix44Tmpl<double> a;
    getAxesToWorld(*g, a, s2);
    // The frame's last column is its origin, the pivot; the first three columns are its axes.
    info.centre = KWVector3<double>(a(0, 3), a(1, 3), a(2, 3));
    for (int k = 0; k < 3; ++k) {
        info.axes[k] = txGlyphUnit(KWVector3<double>(a(0, k), a(1, k), a(2, k)));
        // An axis that has collapsed to nothing is replaced by the world's own, so the arrow still
        // has a direction.
        if (info.axes[k].x == 0 && info.axes[k].y == 0 && info.axes[k].z == 0)
            info.axes[k] = KWVector3<double>(k == 0, k == 1, k == 2);
    }
    _viewDelegate->getWorldToView(info.worldToView);
    // The rotate tool's eye: the camera of the viewer the glyph's transform
    // information names (the view's own without one).
    KWMatrix44Tmpl<double> eyeToWorld;
    bool eyeFound = false;
    const TXGlyphTransformInfo glyphInfo = getGlyphTransformInfo(g, s2);
    if (glyphInfo.viewer()) {
        KWMatrix44Tmpl<double> worldToEye;
        glyphInfo.getWorldToEye(worldToEye);
        eyeFound = eyeToWorld.invert(worldToEye, 0);
    }
    if (!eyeFound)
        _viewDelegate->getEyeToWorld(eyeToWorld);
    // The columns of the eye's matrix are its right, up and depth directions in the world.
    for (int k = 0; k < 3; ++k)
        info.eyeAxes[k] = txGlyphUnit(KWVector3<double>(eyeToWorld(0, k), eyeToWorld(1, k), eyeToWorld(2, k)));
    KWVector2<double> p0, p1;
    const KWVector3<double>& r = info.eyeAxes[0];
    // One unit to the eye's right is projected and its length in the view measured: if it covers 4
    // pixels, a pixel is 0.25 units. The tools use this to keep their size on screen at any
    // distance. If the projection fails or is too short, 1 is used.
    info.pixelSize = 1.0;
    if (info.toView(info.centre, p0) &&
        info.toView(KWVector3<double>(info.centre.x + r.x, info.centre.y + r.y, info.centre.z + r.z), p1)) {
        const double l = std::hypot(p1.x - p0.x, p1.y - p0.y);
        if (l > 1e-9)
            info.pixelSize = 1.0 / l;
    }
    info.backingScale = _viewDelegate->backingScaleFactor() > 0 ? _viewDelegate->backingScaleFactor() : 1.0;
    return true;
}

TXGlyphTransformInfo TXGlyphOSC::getGlyphTransformInfo(std::shared_ptr<TXTextObject> glyph,
                                                       const QVRenderState& state)
{
    // The viewer is null when the view is not a GL viewer; toolTransformInfo checks for that and
    // uses the view's own eye.
    return TXGlyphTransformInfo(std::move(glyph), dynamic_cast<QVGLViewer*>(_viewDelegate), state, nullptr);
}

bool TXGlyphOSC::prepare3DTools(TXTextLayout& layer, const ui::Event& e, const KWVector2<float>& P)
{
    // Readies the kit's tool for the part that was pressed. Parts of neither tool need nothing and
    // return true.
    const VxCamera* camera = _glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr;
    if (_activePart > 100 && _activePart < 106 && _pos3Dtool) {
        // The move tool's frame in the eye's space, by transform scope.
        KWMatrix44Tmpl<double> M;
        // Without a camera the matrix stays the identity, as if the world were seen straight on.
        if (camera)
            M = camera->worldToLocalMatrix();
        const unsigned scope = getTransformScope();
        // Local axes are carried through the glyph's start matrix first, then into the eye's
        // space; in the view scope the axes are the eye's own, so nothing is left to transform.
        if (scope == kLocal)
            M = M * *_thisTextObjectStartTransformMatrix;
        else if (scope == kView)
            M = KWMatrix44Tmpl<double>();
        _pos3Dtool->setDragDirection(M, txGlyphKitPart(_activePart));
    } else if (_activePart > 200 && _activePart < 205 && _rot3Dtool) {
        // The turn starts on the rotate tool's sphere of 90 points about the
        // focused glyph's pivot: the point of the pressed ring's circle
        // towards where the pointer's ray meets the ring's plane.
        if (!TXHelperFunctions::GetTextObjectContainingCharIndex(layer, static_cast<std::uint64_t>(layer.getFocusedGlyph())))
            return false;
        HKTransformFrame info;
        KWRay3<double> ray;
        KWVector3<double> Q(0, 0, 0);
        // The tests run in this order because dragPoint needs both the frame and the ray. If one
        // fails, the turn starts from Q as it stands.
        if (toolTransformInfo(info) && txGlyphViewRay(_delegate, _viewDelegate, e, ray) &&
            HKRotate3DOSC::dragPoint(txGlyphKitPart(_activePart), info, ray, Q)) {
            const KWVector3<double> out = txGlyphUnit(KWVector3<double>(Q.x - info.centre.x, Q.y - info.centre.y,
                                                                        Q.z - info.centre.z));
            // The point is moved outwards from the centre to the sphere's surface, with the radius
            // converted from screen size to world units.
            const double r = info.worldLength(HKRotate3DOSC::kSphereRadius);
            Q = KWVector3<double>(info.centre.x + out.x * r, info.centre.y + out.y * r, info.centre.z + out.z * r);
        }
        _rot3Dtool->reset(KWVector3<double>(P.x, P.y, 0), Q);
    }
    return true;
}

std::shared_ptr<TXTextObject> TXGlyphOSC::currentGlyphToolFrame(TXTextLayout& layer, const QVRenderState& host,
                                                               std::unique_ptr<QVRenderState>& state,
                                                               KWMatrix44Tmpl<double>& transform)
{
    // Shared by the move and rotate steps: gives the pressed glyph, a state of its own and its
    // unit frame. With null both outputs are unchanged, so state may still be empty and callers
    // must return first.
    std::shared_ptr<TXTextObject> glyph = layer.getTextObjectWithIndex(static_cast<unsigned>(_curGlyphOffset));
    if (!glyph)
        return nullptr;
    state = getRenderState(host, glyph.get(), true);
    // A flattened glyph would lose its third axis, which the Z arrow and the X and Y rings need.
    state->setIncludeFlattenTransform(false);
    getTransformMatrix(transform, *glyph, txGlyphLayerParams(*state, layer), true);
    // A scaled glyph would otherwise stretch the step; the frame keeps just direction and place.
    transform.orthoNormalize();
    return glyph;
}

KWVector3<double> TXGlyphOSC::move3DIncrement(TXTextLayout& layer, const KWVector3<double>& prev,
                                              const KWVector3<double>& cur)
{
    // The plain canvas step, returned when there is no tool, no glyph or no known scope.
    const KWVector3<double> d0(cur.x - prev.x, cur.y - prev.y, 0);
    const VxCamera* camera = _glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr;
    if (!_pos3Dtool)
        return d0;
    const QVRenderState R0 = txGlyphHostState(_delegate);
    std::unique_ptr<QVRenderState> S;
    KWMatrix44Tmpl<double> N;
    const std::shared_ptr<TXTextObject> g2 = currentGlyphToolFrame(layer, R0, S, N);
    if (!g2)
        return d0;
    double px = 0, py = 0, pz = 0;
    g2->getPivot(&px, &py, &pz, _delegate ? _delegate->getTime() : kCMTimeZero);
    const KWVector3<double> p(px, py, pz);
    // Leaves the last column out: a step is a direction and must not pick up the matrix's
    // translation.
    const auto times3 = [](const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v) {
        return KWVector3<double>(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
                                 m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                                 m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
    };
    // Takes world directions into the layer's space, where the offset channel lives; without a
    // layout it stays the identity.
    KWMatrix44Tmpl<double> I;
    if (g2->layout)
        g2->layout->getInvTransformMatrix(&I, *S);
    switch (getTransformScope()) {
    case kLocal: {
        // Along the glyph's own axis, then into the layer's space.
        const KWRay3<double> r1 = g2->computeRay(prev, camera, *S, nullptr), r2 = g2->computeRay(cur, camera, *S, nullptr);
        // The step is the tool's answer for the two pointer rays and the pivot, all in the glyph's
        // own space.
        const KWVector3<double> d = _pos3Dtool->calcDelta(r1, r2, p);
        QVRenderState depth(*S);
        depth.localTransformOnly = 1;
        KWMatrix44Tmpl<double> L;
        // The character scale is left out, so that a glyph at twice its size does not move twice
        // as far.
        getTransformMatrix(L, *g2, txGlyphLayerParams(depth, layer), false);
        return times3(L, d);
    }
    case kWorld: {
        const KWVector3<double> q = txGlyphApply(N, p.x, p.y, p.z);
        // Without a camera the rays run straight into the canvas, parallel to each other.
        const KWRay3<double> r1 = camera ? camera->ray(prev) : KWRay3<double>(prev, KWVector3<double>(0, 0, -1));
        const KWRay3<double> r2 = camera ? camera->ray(cur) : KWRay3<double>(cur, KWVector3<double>(0, 0, -1));
        const KWVector3<double> d = _pos3Dtool->calcDelta(r1, r2, q);
        return g2->layout ? times3(I, d) : d;
    }
    case kView: {
        // The canvas increment on the axis; none along an axis that points
        // mostly along the view.
        const KWVector3<double> a = getDraggingAxis();
        // The larger of the axis's two canvas parts, compared with its depth. For X it is 1
        // against 0, so the step counts; for Z it is 0 against 1, and the step stays zero.
        const double aj = std::abs(a.x) < std::abs(a.y) ? a.y : a.x;
        KWVector3<double> d(0, 0, 0);
        if (std::abs(a.z) <= std::abs(aj)) {
            // Projects the step on the axis: a canvas step of (6, 3) with the X arrow moves by (6,
            // 0, 0).
            const double along = d0.x * a.x + d0.y * a.y + d0.z * a.z;
            d = KWVector3<double>(a.x * along, a.y * along, a.z * along);
        }
        // From the eye to the world and on to the layer, so the last factor has to go on the left.
        KWMatrix44Tmpl<double> M = camera ? camera->localToWorldMatrix() : KWMatrix44Tmpl<double>();
        if (g2->layout)
            M = I * M;
        return times3(M, d);
    }
    default:
        return d0;
    }
}

KWQuat<double> TXGlyphOSC::rotate3DChange(TXTextLayout& layer, const ui::Event& e)
{
    // w = 1 with no other part is no turn at all, the answer when there is no tool, delegate or
    // glyph.
    KWQuat<double> c(1, 0, 0, 0);
    if (!_rot3Dtool || !_delegate)
        return c;
    const QVRenderState R0 = txGlyphHostState(_delegate);
    std::unique_ptr<QVRenderState> S;
    KWMatrix44Tmpl<double> N, O;
    const std::shared_ptr<TXTextObject> g2 = currentGlyphToolFrame(layer, R0, S, N);
    if (!g2)
        return c;
    // Tells the tool how the glyph is turned against the axes the rings are drawn on; in the local
    // scope it stays the identity.
    getLocalToAxesOrientation(N, O, R0);
    // The tool follows the pointer's canvas point through the glyph's
    // transform information (the sequence values under a sequence control).
    const TXGlyphTransformInfo info = getGlyphTransformInfo(g2, *S);
    const KWVector2<float> P = _delegate->filmCoords2DForEvent(&e);
    // The film point goes in with depth 0, the same form prepare3DTools gave to reset. Shift is
    // passed on, and the result comes back in c.
    _rot3Dtool->calcDelta(KWVector3<double>(P.x, P.y, 0), info, O, _shiftKeyDown, txGlyphKitPart(_activePart), c);
    return c;
}

void TXGlyphOSC::show3DToolReadout(TXTextLayout&, const TXTextObject& g)
{
    // Shows the pressed glyph's present value and its change since the press, measured against the
    // references showPressReadout stored.
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    const std::shared_ptr<TXTextStyle> style = g.styleRun ? g.styleRun->style : nullptr;
    KWVector3<double> v(0, 0, 0);
    if (_activePart >= 103 && _activePart <= 105) {
        if (QVChannelPosition3D* offset = getOffsetChannel(&style)) {
            offset->getValue(t, v.x, v.y, v.z);
            updateInfoBarWithPosition(v, KWVector3<double>(v.x - _OSCStartTrans.x, v.y - _OSCStartTrans.y,
                                                           v.z - _OSCStartTrans.z));
        }
    } else if (_activePart > 200 && _activePart < 205) {
        // Angles are handed over in radians; updateInfoBarWithRotation converts them.
        if (QVChannelRotation3D* r = getRotationChannel(&style)) {
            r->getValue(t, v.x, v.y, v.z);
            updateInfoBarWithRotation(v, KWVector3<double>(v.x - _OSCStartRot.x, v.y - _OSCStartRot.y,
                                                           v.z - _OSCStartRot.z));
        }
    }
}
