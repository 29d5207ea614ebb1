#include <Letterloom/UI/TXGlyphOSC.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/TXGlyphOSCObjectDelegate.h>
#include <Letterloom/UI/TXGlyphScale3D.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKMove3DOSC.h>
#include <handlewick/HKRotate3DOSC.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWPlane.h>
#include <kernwell/KWVector4.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>

#include <ui/Event.h>

#include <cmath>
#include <mutex>

namespace {

QVOnScreenControlComponent* txGlyphOSCComponent()
{
    return QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(TXGlyphOSC::getClassID());
}

/// The plane carried into the space M maps from: its equation times M.
KWPlane<double> txGlyphPlaneInObjectSpace(const KWPlane<double>& plane, const KWMatrix44Tmpl<double>& m)
{
    const KWVector4<double> e = plane.getEquation();
    const double in[4] = {e.x, e.y, e.z, e.w};
    double out[4] = {};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            out[j] += m(i, j) * in[i];
    const KWVector3<double> n(out[0], out[1], out[2]);
    const double n2 = n.x * n.x + n.y * n.y + n.z * n.z;
    if (!(n2 > -1e-24 && n2 < 1e-24)) // not within (−1e-24, 1e-24)
        return KWPlane<double>(KWVector3<double>(-out[3] * n.x / n2, -out[3] * n.y / n2, -out[3] * n.z / n2), n);
    return plane;
}

/// m applied to the point (x, y, z), with the homogeneous divide.
KWVector3<double> txGlyphApply(const KWMatrix44Tmpl<double>& m, double x, double y, double z)
{
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = m(i, 0) * x + m(i, 1) * y + m(i, 2) * z + m(i, 3);
    if (r[3] != 0 && r[3] != 1)
        return KWVector3<double>(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    return KWVector3<double>(r[0], r[1], r[2]);
}

/// Render parameters for a glyph-to-layer transform of element at state.
QVRenderParams txGlyphLayerParams(const QVElement& element, const QVRenderState& state)
{
    QVRenderState s(state);
    s.localTransformOnly = 1;
    QVRenderParams params(s);
    params.setWorkingColorSpace(element.getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(element.getBlendingGamma()));
    return params;
}

using TxGlyphLock = std::lock_guard<QVLockingGroupMutex>;

} // namespace

const char* const TXGlyphOSC::kHandleImageNames[3] = {
    "Shared_OSC_Handle_Round_Normal", "Shared_OSC_Handle_Round_Rollover", "Shared_OSC_Handle_Round_Pressed"};
const char* const TXGlyphOSC::kWarpHandleImageNames[3] = {
    "Shared_OSC_Handle_Frame_Normal", "Shared_OSC_Handle_Frame_Rollover", "Shared_OSC_Handle_Frame_Pressed"};
const char* const TXGlyphOSC::kShearHandleImageNames[3] = {
    "Shared_OSC_Handle_Distort_Normal", "Shared_OSC_Handle_Distort_Rollover", "Shared_OSC_Handle_Distort_Pressed"};

const KWUUID& TXGlyphOSC::getClassID()
{
    static const KWUUID id{0x8361F597u, 0x8381471Du, 0xB5808984u, 0x780C607Eu};
    return id;
}

bool TXGlyphOSC::validate(QVChannelBase* channel)
{
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    auto* node = dynamic_cast<QVSceneNode*>(object);
    if (QVScene* scene = node ? node->getScene() : nullptr) {
        int selected = 0;
        for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
            if (auto* n = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it)))
                if (n->isSelected() && ++selected > 1)
                    return false;
    }
    auto* element = dynamic_cast<QVElement*>(object);
    if (!element)
        return true;
    auto* layer = dynamic_cast<TXTextLayout*>(element);
    if (!layer)
        return false;
    const int method = layer->getLayoutMethod();
    if (method == 3 || method == 4) // scroll, crawl
        return false;
    return !layer->getTextObjects().empty();
}

TXGlyphOSC::TXGlyphOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    if (QVOnScreenControlComponent* c = txGlyphOSCComponent())
        c->registerOSC(this, dynamic_cast<QVGLViewer*>(view));
    if (channel && _delegate) {
        _delegate->addObserver(this);
        _observing = true;
    }
    _textObjectStartTransformMatrix = std::make_unique<std::map<std::uint32_t, KWMatrix44Tmpl<double>>>();
    _startAnchor = std::make_unique<std::map<std::uint32_t, KWVector3<double>>>();
    _startPivotAnchor = std::make_unique<std::map<std::uint32_t, KWVector3<double>>>();
    _textObjectStartBounds = std::make_unique<std::map<std::uint32_t, KWRect<double>>>();
    _textObjectStartBox = std::make_unique<std::map<std::uint32_t, KWBox<double>>>();
    _startScale = std::make_unique<std::map<std::uint32_t, KWVector3<double>>>();
    _startRotation = std::make_unique<std::map<std::uint32_t, KWVector3<double>>>();
    _startOffset = std::make_unique<std::map<std::uint32_t, KWVector3<double>>>();
    _startBounds = std::make_unique<KWRect<double>>(0, 0, -1, -1);
    const double zeros[16] = {};
    _thisTextObjectStartTransformMatrix = std::make_unique<KWMatrix44Tmpl<double>>(zeros);

    if (TXTextLayout* layer = getElement()) {
        const auto focused = static_cast<std::uint32_t>(layer->getFocusedGlyph());
        if (!layer->getTextObjects().empty()) {
            if (layer->getGlyphSelection().empty())
                layer->setFocusedGlyphSelection(focused);
            _curGlyphOffset = _focusedGlyphSelection = layer->getFocusedGlyph();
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
        } else {
            layer->setFocusedGlyphSelection(0);
        }
    }

    _pos3Dtool = std::make_unique<HKMove3DOSC>(host, view, object, channel);
    _rot3Dtool = std::make_unique<HKRotate3DOSC>(host, view, object, channel);
    // The 3D scale control sees the focused glyph as its object.
    _glyphObjectDelegate = std::make_unique<TXGlyphOSCObjectDelegate>(channel, host, view);
    _glyphObjectDelegate->setGlyphOSC(this);
    _scale3D = std::make_shared<TXGlyphScale3D>(host, view, _glyphObjectDelegate.get(), channel);
}

TXGlyphOSC::~TXGlyphOSC()
{
    if (QVOnScreenControlComponent* c = txGlyphOSCComponent())
        c->deregisterOSC(this);
    if (_observing && _delegate)
        _delegate->removeObserver(this);
    // The scale control keeps the glyph delegate: it goes first.
    _scale3D.reset();
    if (_glyphObjectDelegate)
        _glyphObjectDelegate->setGlyphOSC(nullptr);
}

TXTextLayout* TXGlyphOSC::getElement() const
{
    return _objDelegate ? dynamic_cast<TXTextLayout*>(_objDelegate->getObjectManipulator()) : nullptr;
}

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
    glyph.getTransformMatrix(m, params, withCharScale, true, 0, 0, nullptr);
}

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
    TXTextLayout* layer = getElement();
    QVScene* scene = layer ? layer->getScene() : nullptr;
    return scene ? scene->getSettings().getGlyphOSCMode() : kTransform;
}

bool TXGlyphOSC::scaleAffectsLayout() const
{
    TXTextLayout* layer = _objDelegate ? dynamic_cast<TXTextLayout*>(_objDelegate->getObjectManipulator()) : nullptr;
    return layer && layer->scaleAffectsLayout();
}

std::uint32_t TXGlyphOSC::getGlyphSelectionSize() const
{
    TXTextLayout* layer = _objDelegate ? dynamic_cast<TXTextLayout*>(_objDelegate->getObjectManipulator()) : nullptr;
    return layer ? static_cast<std::uint32_t>(layer->getGlyphSelection().size()) : 0;
}

void TXGlyphOSC::notify(std::uint32_t flags)
{
    if (flags & 0x8)
        _isChanDelta = false;
    else if (flags & 0x4)
        _isChanDelta = true;
}

KWVector3<double> TXGlyphOSC::getDraggingAxis() const
{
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

void TXGlyphOSC::getAnchor(double* x, double* y, double* z, TXTextObject& glyph, bool fixedAnchor)
{
    const std::uint32_t k = GetGlyphMapIndexForTextObject(glyph);
    if (_mActivePart < HKScale3DImpl::kPartBase) {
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
        case kTop:
        case kBottom:
            *x = 0;
            break;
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
    if (fixedAnchor)
        glyph.getUnscaledPivot(x, y, z, _delegate ? _delegate->getTime() : kCMTimeZero);
}

KWMatrix44Tmpl<double>& TXGlyphOSC::startTransformMatrix(const TXTextObject& glyph)
{
    return (*_textObjectStartTransformMatrix)[GetGlyphMapIndexForTextObject(glyph)];
}

KWVector3<double>& TXGlyphOSC::startPivot(const TXTextObject& glyph)
{
    return _startPivotAnchor->try_emplace(GetGlyphMapIndexForTextObject(glyph), 0, 0, 0).first->second;
}

KWVector3<double>& TXGlyphOSC::startAnchor(const TXTextObject& glyph)
{
    return _startAnchor->try_emplace(GetGlyphMapIndexForTextObject(glyph), 0, 0, 0).first->second;
}

KWBox<double>& TXGlyphOSC::startBox(const TXTextObject& glyph)
{
    return (*_textObjectStartBox)[GetGlyphMapIndexForTextObject(glyph)];
}

void TXGlyphOSC::clipOutline(const TXTextObject& glyph, const VxCamera* camera, const QVRenderState& state,
                             const KWVector2<double>* points, int count, std::vector<KWVector2<double>>& edges,
                             std::vector<bool>& visible)
{
    KWPlane<double> nearPlane;
    if (!camera || !camera->getNearClip(&nearPlane)) {
        const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
        visible.assign(n, true);
        edges.resize(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            edges[2 * i] = points[i];
            edges[2 * i + 1] = points[(i + 1) % n];
        }
        return;
    }
    KWMatrix44Tmpl<double> m;
    getTransformMatrix(m, glyph, QVRenderParams(state), false);
    KWClipLinesToPlane2D(txGlyphPlaneInObjectSpace(nearPlane, m), points, count, edges, visible);
}

void TXGlyphOSC::clipPoints(const TXTextObject& glyph, const VxCamera* camera, const QVRenderState& state,
                            const std::vector<KWVector3<double>>& points, std::vector<bool>& visible)
{
    visible.assign(points.size(), true);
    KWPlane<double> nearPlane;
    if (!camera || !camera->getNearClip(&nearPlane))
        return;
    QVRenderState flat(state);
    flat.localTransformOnly = 0;
    KWMatrix44Tmpl<double> m;
    getTransformMatrix(m, glyph, QVRenderParams(flat), false);
    const KWPlane<double> plane = txGlyphPlaneInObjectSpace(nearPlane, m);
    for (std::size_t i = 0; i < points.size(); ++i)
        visible[i] = KWClipPointToPlane(plane, points[i]);
}

// --- Selection and hit testing --------------------------------------------------------------

std::int32_t TXGlyphOSC::hitCheck(const ui::Event& e)
{
    std::int32_t part = HKOnScreenControl::hitCheck(e);
    if (part == 0) {
        if (TXTextLayout* layer = getElement()) {
            const KWVector2<float> point = _delegate ? _delegate->filmCoords2DForEvent(&e) : KWVector2<float>(0, 0);
            QVRenderState state;
            if (QVRenderState* host = _delegate ? _delegate->renderState() : nullptr)
                state = *host;
            KWVector3<double> hit(0, 0, 0);
            const VxCamera* camera = _glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr;
            part = layer->hitCheckWithTransform(point, state, camera, hit, 0, layer->is3D(), nullptr) ? kOnGlyph
                                                                                                     : kEmptyCanvas;
        }
    }
    _activePart = part;
    _mActivePart = part;
    if (_scale3D)
        _scale3D->setActivePart(part);
    return part;
}

void TXGlyphOSC::beginBoxSelection(bool toggle)
{
    TXTextLayout* layer = getElement();
    if (!layer)
        return;
    if (!toggle)
        layer->clearGlyphSelection();
    _boxSelect = !toggle;
    _toggleBoxSelect = toggle;
    _glyphSelection.removeAll();
    for (std::uint32_t offset : layer->getGlyphSelection())
        _glyphSelection.addChar(offset);
    _focusedGlyphSelection = layer->getFocusedGlyph();
    if (!layer->getTextObjects().empty()) {
        layer->clearGlyphSelection();
        layer->addToGlyphSelection(static_cast<std::uint32_t>(_focusedGlyphSelection));
    }
}

void TXGlyphOSC::initSelectionInOSC(void* object)
{
    TXTextLayout* layer = getElement();
    if (!layer)
        return;
    _glyphSelection.removeAll();
    layer->clearGlyphSelection();
    if (const auto* e = static_cast<const ui::Event*>(object)) {
        hitCheck(*e);
        mouseDown(*e);
    }
}

bool TXGlyphOSC::updateSelectionInOSC(void* object, double x, double y, double width, double height)
{
    _glyphSelection.removeAll();
    _boxSelect = true;
    double sx = 0, sy = 0, ex = 0, ey = 0;
    if (auto* view = dynamic_cast<QVGLViewer*>(_viewDelegate)) {
        const KWVector2<float> a = view->viewToFilmCoords(static_cast<float>(x), static_cast<float>(y));
        const KWVector2<float> b =
            view->viewToFilmCoords(static_cast<float>(x + width), static_cast<float>(y + height));
        sx = a.x, sy = a.y, ex = b.x, ey = b.y;
    }
    _startX = sx, _startY = sy, _mouseX = ex, _mouseY = ey;
    updateSelection(static_cast<const ui::Event*>(object));
    return true;
}

void TXGlyphOSC::updateSelection(const ui::Event*)
{
    TXTextLayout* layer = getElement();
    if (!layer)
        return;
    layer->clearGlyphSelection();
    for (std::uint32_t i = 0; i < _glyphSelection.size(); ++i)
        layer->addToGlyphSelection(_glyphSelection.getCharOffsetAt(i));
    layer->setFocusedGlyphSelection(static_cast<std::uint32_t>(_focusedGlyphSelection));

    const KWRect<double> box(std::min(_startX, _mouseX), std::min(_startY, _mouseY), std::abs(_mouseX - _startX),
                             std::abs(_mouseY - _startY));
    QVRenderState state;
    if (QVRenderState* host = _delegate ? _delegate->renderState() : nullptr)
        state = *host;
    const VxCamera* camera = _glyphObjectDelegate ? _glyphObjectDelegate->getCamera() : nullptr;
    const TXTextObject* last = nullptr;
    for (const std::shared_ptr<TXTextObject>& glyph : layer->getTextObjects()) {
        if (!glyph || !glyph->hitCheck(box, state, camera))
            continue;
        const std::uint32_t k = GetGlyphMapIndexForTextObject(*glyph);
        if (_boxSelect || !_glyphSelection.containsCharOffset(k))
            layer->addToGlyphSelection(k);
        else
            layer->removeFromGlyphSelection(k);
        last = glyph.get();
    }
    if (!last)
        return;
    const std::uint32_t k = GetGlyphMapIndexForTextObject(*last);
    if (_boxSelect) {
        layer->setFocusedGlyphSelection(k);
        _curGlyphOffset = k;
    } else if (_toggleBoxSelect) {
        const auto& selection = layer->getGlyphSelection();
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
    TXTextLayout* layer = getElement();
    if (!layer)
        return;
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
    TxGlyphLock lock(layer->getGroupMutex());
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
        const std::vector<std::uint32_t> selection = layer->getGlyphSelection();
        for (std::uint32_t offset : selection)
            if (std::shared_ptr<TXTextObject> g = layer->getTextObjectWithIndex(offset))
                layer->splitStyleRunsInRange(KWRange{g->charIndex, std::max<std::uint32_t>(g->charCount, 1)});
        layer->doLayout(host);
    }
    const std::uint32_t mode = getOSCMode();
    for (std::uint32_t i = 0; i < getGlyphSelectionSize(); ++i) {
        const std::uint32_t offset = layer->getGlyphSelection().at(i);
        const std::shared_ptr<TXTextObject> g = layer->getTextObjectWithIndex(offset);
        if (!g)
            continue;
        const std::uint32_t k = GetGlyphMapIndexForTextObject(*g);
        const std::shared_ptr<TXTextStyle> style = g->styleRun ? g->styleRun->style : nullptr;
        const std::unique_ptr<QVRenderState> S = getRenderState(host, g.get(), true);
        const CMTime t = S->getTime();
        const QVRenderParams P = txGlyphLayerParams(*layer, *S);

        KWVector3<double> scale(1, 1, 1), rotation(0, 0, 0), offsetValue(0, 0, 0);
        if (QVChannelScale3D* c = getScaleChannel(&style))
            c->getValue(t, scale.x, scale.y, scale.z);
        if (QVChannelRotation3D* c = getRotationChannel(&style))
            c->getValue(t, rotation.x, rotation.y, rotation.z);
        QVChannelDouble* distance = getDropShadowDistanceChannel(&style);
        QVChannelAngle* angle = getDropShadowAngleChannel(&style);
        if (mode == kFourCornerDropShadow) {
            const double d = distance ? distance->getValueAsDouble(t) : 0;
            const double a = angle ? angle->getValueAsDouble(t) : 0;
            offsetValue = KWVector3<double>(d * std::cos(a), d * std::sin(a), 0);
        } else if (mode != kFourCornerGlow) {
            if (QVChannelPosition3D* c = getOffsetChannel(&style))
                c->getValue(t, offsetValue.x, offsetValue.y, offsetValue.z);
        }
        (*_startScale)[k] = scale;
        (*_startRotation)[k] = rotation;
        (*_startOffset)[k] = offsetValue;

        KWRect<double> bounds = g->getTypographicBounds();
        KWBox<double> box(1, -1, 1, -1, 1, -1);
        g->getBoundingVolumeForOSC(box, t);
        if (scaleAffectsLayout() && style) {
            double sx = 1, sy = 1, sz = 1;
            style->getScaleChannel().getValue(t, sx, sy, sz);
            const auto unscale = [](double& lo, double& hi, double f) {
                if (f == 0)
                    return;
                const double a = lo / f, b = hi / f;
                lo = std::min(a, b);
                hi = std::max(a, b);
            };
            if (sx != 0)
                bounds.x /= sx, bounds.width /= sx;
            if (sy != 0)
                bounds.y /= sy, bounds.height /= sy;
            if (!box.isEmpty()) {
                unscale(box.minX, box.maxX, sx);
                unscale(box.minY, box.maxY, sy);
                unscale(box.minZ, box.maxZ, sz);
            }
        }
        (*_textObjectStartBounds)[k] = bounds;
        (*_textObjectStartBox)[k] = box;

        KWMatrix44Tmpl<double> G;
        getTransformMatrix(G, *g, P, true);
        (*_textObjectStartTransformMatrix)[k] = G;
        _anchorX = _anchorY = _anchorZ = 0;
        getAnchor(&_anchorX, &_anchorY, &_anchorZ, *g, false);
        (*_startAnchor)[k] = txGlyphApply(G, _anchorX, _anchorY, _anchorZ);
        _pivotAnchorX = _pivotAnchorY = _pivotAnchorZ = 0;
        getAnchor(&_pivotAnchorX, &_pivotAnchorY, &_pivotAnchorZ, *g, true);
        (*_startPivotAnchor)[k] = txGlyphApply(G, _pivotAnchorX, _pivotAnchorY, _pivotAnchorZ);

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
    _draggingRotZ = _startRotZ;
}

void TXGlyphOSC::scale(const ui::Event* e, std::int32_t, double sx, double sy, double sz)
{
    TXTextLayout* layer = getElement();
    if (!layer || layer->isAnyParentSelected())
        return;
    layer->dirty();
    QVRenderState host;
    if (QVRenderState* h = _delegate ? _delegate->renderState() : nullptr)
        host = *h;
    QVRenderParams P = txGlyphLayerParams(*layer, host);
    const bool aboutPivot = e && (e->modifierFlags & ui::kOptionKeyMask);
    {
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
            const KWVector3<double> a0 = startAnchor(*h), p0 = startPivot(*h);
            const KWVector3<double> s0 = _startScale->try_emplace(k, 1, 1, 1).first->second;
            const KWVector3<double> o0 = _startOffset->try_emplace(k, 0, 0, 0).first->second;
            const KWVector3<double> r0 = _startRotation->try_emplace(k, 0, 0, 0).first->second;
            const KWVector3<double> n(s0.x * sx, s0.y * sy, s0.z * sz);
            if (Sc)
                Sc->setValue(t, n.x, n.y, n.z);
            double ax = 0, ay = 0, az = 0, px = 0, py = 0, pz = 0;
            getAnchor(&ax, &ay, &az, *h, false);
            getAnchor(&px, &py, &pz, *h, true);
            const KWMatrix44Tmpl<double> M = h->getTransformWithParams(P, n.x, n.y, n.z, o0.x, o0.y, o0.z, r0.x, r0.y, r0.z);
            const KWVector3<double> fixed = aboutPivot ? txGlyphApply(M, px, py, pz) : txGlyphApply(M, ax, ay, az);
            const KWVector3<double>& start = aboutPivot ? p0 : a0;
            if (scaleAffectsOffset() && O)
                O->setPosition(t, o0.x - (fixed.x - start.x), o0.y - (fixed.y - start.y), o0.z - (fixed.z - start.z));
        }
    }
    if (_delegate)
        _delegate->notifyChangeDelta();
}
