#include <Letterloom/UI/TXGlyphOSC.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/TXGlyphOSCObjectDelegate.h>
#include <Letterloom/UI/TXGlyphScale3D.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKMove3DOSC.h>
#include <handlewick/HKRotate3DOSC.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWPlane.h>
#include <kernwell/KWVector4.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelScale3D.h>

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
    _scale3D = std::make_shared<TXGlyphScale3D>(host, view, object, channel);
}

TXGlyphOSC::~TXGlyphOSC()
{
    if (QVOnScreenControlComponent* c = txGlyphOSCComponent())
        c->deregisterOSC(this);
    if (_observing && _delegate)
        _delegate->removeObserver(this);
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
