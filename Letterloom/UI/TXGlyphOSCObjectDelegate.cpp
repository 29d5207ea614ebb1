/*
 * Presents the focused glyph of a text layer as one editable 3D object. Most calls take the same
 * path: find the focused glyph, build a render state for it, and hand both to the glyph control,
 * which supplies the matrices, channels and drag-start values. The start matrix, box and pivot
 * come from the control, so they mean something only once it has taken them for a drag. Without a
 * focused glyph, getters return a default or leave the caller's matrix untouched, and setters do
 * nothing.
 */
#include <Letterloom/UI/TXGlyphOSCObjectDelegate.h>

#include <Letterloom/TXHelperFunctions.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/UI/TXGlyphOSC.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Viewer/HKHostDelegate.h>

#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelScale3D.h>

#include <algorithm>
#include <cmath>

// The quaternion must have unit length: doubling it leaves both atan2 angles alone but quadruples
// the asin argument. Example: w = z = 0.7071 is a quarter turn about Z, where rz = atan2(1, 0) =
// 90 degrees and the other two angles are 0.
KWVector3<double> quaternionToEulerXYZ(const KWQuat<double>& q)
{
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double rx = std::atan2(2 * w * x + 2 * y * z, w * w - x * x - y * y + z * z);
    // For w = y = 0.7071 the argument is about -1, and the leading minus turns that into +90
    // degrees.
    const double ry = -std::asin(std::clamp(2 * x * z - 2 * w * y, -1.0, 1.0));
    const double rz = std::atan2(2 * w * z + 2 * x * y, w * w + x * x - y * y - z * z);
    return KWVector3<double>(rx, ry, rz);
}

std::vector<std::shared_ptr<TXTextObject>> GetTextObjectsInGraphemeCluster(TXTextLayout& layer,
                                                                          const TXComposedCharacter& cluster)
{
    std::vector<std::shared_ptr<TXTextObject>> glyphs;
    // One past the cluster's last character. With location 4 and length 3 the end is 7: a glyph of
    // 2 characters moves the index to 6, the next glyph of 1 moves it to 7, and the walk stops
    // with two glyphs.
    const std::int64_t end = cluster.location + cluster.length;
    std::int64_t index = cluster.location;
    // The index is signed so that a negative location gives an empty result instead of wrapping to
    // a huge unsigned index.
    while (index >= 0 && index < end) {
        std::shared_ptr<TXTextObject> glyph = TXHelperFunctions::GetTextObjectContainingCharIndex(layer, std::uint64_t(index));
        // A gap in the glyphs (or a glyph of no characters) ends the walk
        // rather than looping on one index.
        if (!glyph || glyph->charCount == 0)
            break;
        glyphs.push_back(glyph);
        index += std::int64_t(glyph->charCount);
    }
    return glyphs;
}

std::uint32_t GetGlyphMapIndexForTextObject(const TXTextObject& glyph) { return glyph.index; }

TXGlyphOSCObjectDelegate::TXGlyphOSCObjectDelegate(QVChannelBase* channel, HKHostDelegate* host, HKViewDelegate* view)
    : QVOSCObjectDelegate(channel, host, view)
{
}

TXGlyphOSCObjectDelegate::~TXGlyphOSCObjectDelegate() = default;

TXTextLayout* TXGlyphOSCObjectDelegate::textLayer()
{
    // The cast also yields null when there is no scene node, so that case falls through to the
    // control's element.
    if (auto* layer = dynamic_cast<TXTextLayout*>(getSceneNode()))
        return layer;
    return _glyphOSC ? _glyphOSC->getElement() : nullptr;
}

std::shared_ptr<TXTextObject> TXGlyphOSCObjectDelegate::focusedTextObject()
{
    TXTextLayout* layer = textLayer();
    return layer ? layer->getTextObjectWithIndex(static_cast<unsigned>(layer->getFocusedGlyph())) : nullptr;
}

std::shared_ptr<TXTextStyle> TXGlyphOSCObjectDelegate::styleOf(const TXTextObject& glyph) const
{
    // A glyph without a style run has no style. Callers must test for null before they ask the
    // control for a channel.
    return glyph.styleRun ? glyph.styleRun->style : nullptr;
}

// Builds the state that the control's matrix and channel calls work from. Without a control it is
// a plain copy of the host's state and remap has no effect. Callers dereference the result
// unchecked, so an override of the control's getRenderState must not return null.
std::unique_ptr<QVRenderState> TXGlyphOSCObjectDelegate::readState(const TXTextObject& glyph, bool remap)
{
    const QVRenderState host = getState();
    if (!_glyphOSC)
        return std::make_unique<QVRenderState>(host);
    return _glyphOSC->getRenderState(host, &glyph, remap);
}

KWBox<double> TXGlyphOSCObjectDelegate::getLocalVolume()
{
    const std::shared_ptr<TXTextObject> glyph = focusedTextObject();
    return glyph ? getLocalVolume(*glyph) : KWBox<double>();
}

KWBox<double> TXGlyphOSCObjectDelegate::getLocalVolume(const TXTextObject& glyph)
{
    KWBox<double> box;
    glyph.getBoundingVolumeForOSC(box, getState().getTime());
    TXTextLayout* layer = textLayer();
    const std::shared_ptr<TXTextStyle> style = styleOf(glyph);
    // An empty box is left as it is, since dividing its limits would give no meaningful extent.
    if (layer && layer->scaleAffectsLayout() && style && _glyphOSC && !box.isEmpty()) {
        if (QVChannelScale3D* scale = _glyphOSC->getScaleChannel(&style)) {
            double s[3] = {1, 1, 1};
            scale->getValue(getTime(), s[0], s[1], s[2]);
            double* lo[3] = {&box.minX, &box.minY, &box.minZ};
            double* hi[3] = {&box.maxX, &box.maxY, &box.maxZ};
            // The layout carries the scale: take it out again. A zero
            // factor leaves its axis alone rather than making it infinite.
            for (int k = 0; k < 3; ++k)
                if (s[k] != 0) {
                    // A negative factor swaps the ends, so they are sorted again. Extent 2 to 6
                    // with factor -2 gives a = -1 and b = -3, stored as -3 to -1.
                    const double a = *lo[k] / s[k], b = *hi[k] / s[k];
                    *lo[k] = std::min(a, b);
                    *hi[k] = std::max(a, b);
                }
        }
    }
    return box;
}

void TXGlyphOSCObjectDelegate::getLocalToWorld(KWMatrix44Tmpl<double>& m)
{
    // Without a focused glyph m keeps the caller's value, so callers should initialise it or check
    // for a glyph first.
    if (const std::shared_ptr<TXTextObject> glyph = focusedTextObject())
        getLocalToWorld(m, *glyph);
}

void TXGlyphOSCObjectDelegate::getLocalToWorld(KWMatrix44Tmpl<double>& m, const TXTextObject& glyph)
{
    if (!_glyphOSC)
        return;
    // While the control is moving the state is not remapped, which matches the state setPosition
    // and setScale write with. A drag therefore reads back at the time it writes to.
    const std::unique_ptr<QVRenderState> s = readState(glyph, !_glyphOSC->isMoving());
    s->localTransformOnly = 0;
    _glyphOSC->getTransformMatrix(m, glyph, QVRenderParams(*s), true);
}

void TXGlyphOSCObjectDelegate::getLocalToWorldWithFlattening(KWMatrix44Tmpl<double>& m, bool)
{
    const std::shared_ptr<TXTextObject> glyph = focusedTextObject();
    if (!glyph || !_glyphOSC)
        return;
    // A local copy, so the flags set below do not reach the host's own state.
    QVRenderState s = getState();
    s.setIncludeFlattenTransform(true);
    s.localTransformOnly = 0;
    _glyphOSC->getTransformMatrix(m, *glyph, QVRenderParams(s), true);
}

void TXGlyphOSCObjectDelegate::getLocalToParent(KWMatrix44Tmpl<double>& m, bool flatten)
{
    const std::shared_ptr<TXTextObject> glyph = focusedTextObject();
    if (!glyph || !_glyphOSC)
        return;
    const std::unique_ptr<QVRenderState> s = readState(*glyph, !_glyphOSC->isMoving());
    s->setIncludeFlattenTransform(flatten);
    // Stops at the parent: the world getters clear this flag to get the whole chain of transforms.
    s->localTransformOnly = 1;
    _glyphOSC->getTransformMatrix(m, *glyph, QVRenderParams(*s), true);
}

void TXGlyphOSCObjectDelegate::getLocalToParentBeforeScale(KWMatrix44Tmpl<double>& m, bool flatten)
{
    const std::shared_ptr<TXTextObject> glyph = focusedTextObject();
    if (!glyph || !_glyphOSC)
        return;
    const std::unique_ptr<QVRenderState> s = readState(*glyph, !_glyphOSC->isMoving());
    s->setIncludeFlattenTransform(flatten);
    s->localTransformOnly = 1;
    // The last argument is the only difference from getLocalToParent: false leaves the character
    // scale out of the matrix.
    _glyphOSC->getTransformMatrix(m, *glyph, QVRenderParams(*s), false);
}

void TXGlyphOSCObjectDelegate::getLocalToWorldBeforeScale(KWMatrix44Tmpl<double>& m, bool)
{
    const std::shared_ptr<TXTextObject> glyph = focusedTextObject();
    // No render state is read here, so the matrix stays fixed during a drag even as the glyph's
    // scale changes.
    if (glyph && _glyphOSC)
        m = _glyphOSC->startTransformMatrix(*glyph);
}

KWBox<double> TXGlyphOSCObjectDelegate::getLocalVolumeBeforeScale()
{
    const std::shared_ptr<TXTextObject> glyph = focusedTextObject();
    return glyph && _glyphOSC ? _glyphOSC->startBox(*glyph) : KWBox<double>();
}

KWVector3<double> TXGlyphOSCObjectDelegate::getPivotBeforeScale()
{
    const std::shared_ptr<TXTextObject> glyph = focusedTextObject();
    return glyph && _glyphOSC ? _glyphOSC->startPivot(*glyph) : KWVector3<double>(0, 0, 0);
}

KWVector3<double> TXGlyphOSCObjectDelegate::getScale()
{
    // Starts at 1 on each axis, the neutral factor, so a glyph without a style or Scale channel
    // reads as unscaled.
    KWVector3<double> v(1, 1, 1);
    const std::shared_ptr<TXTextObject> glyph = focusedTextObject();
    const std::shared_ptr<TXTextStyle> style = glyph ? styleOf(*glyph) : nullptr;
    if (style && _glyphOSC)
        if (QVChannelScale3D* scale = _glyphOSC->getScaleChannel(&style))
            scale->getValue(getState().getTime(), v.x, v.y, v.z);
    return v;
}

KWVector3<double> TXGlyphOSCObjectDelegate::getPivot()
{
    KWVector3<double> v(0, 0, 0);
    // The temporary state lives until the end of the full expression, so its time is still valid
    // inside the call.
    if (const std::shared_ptr<TXTextObject> glyph = focusedTextObject(); glyph && _glyphOSC)
        glyph->getPivot(&v.x, &v.y, &v.z, readState(*glyph, !_glyphOSC->isMoving())->getTime());
    return v;
}

KWVector3<double> TXGlyphOSCObjectDelegate::getPosition()
{
    KWVector3<double> v(0, 0, 0);
    const std::shared_ptr<TXTextObject> glyph = focusedTextObject();
    const std::shared_ptr<TXTextStyle> style = glyph ? styleOf(*glyph) : nullptr;
    // The channel is looked up by style, not by glyph. A missing channel leaves the offset at
    // zero.
    if (style && _glyphOSC)
        if (QVChannelPosition3D* offset = _glyphOSC->getOffsetChannel(&style))
            offset->getValue(readState(*glyph, !_glyphOSC->isMoving())->getTime(), v.x, v.y, v.z);
    return v;
}

void TXGlyphOSCObjectDelegate::setPosition(const KWVector3<double>& p)
{
    const std::shared_ptr<TXTextObject> glyph = focusedTextObject();
    const std::shared_ptr<TXTextStyle> style = glyph ? styleOf(*glyph) : nullptr;
    // The write passes remap as false even when the control is not moving, whereas getPosition
    // remaps in that case. The two can therefore use different times outside a drag.
    if (style && _glyphOSC)
        if (QVChannelPosition3D* offset = _glyphOSC->getOffsetChannel(&style))
            offset->setPosition(readState(*glyph, false)->getTime(), p.x, p.y, p.z);
}

void TXGlyphOSCObjectDelegate::setScale(const KWVector3<double>& s)
{
    const std::shared_ptr<TXTextObject> glyph = focusedTextObject();
    const std::shared_ptr<TXTextStyle> style = glyph ? styleOf(*glyph) : nullptr;
    // Follows the same unremapped path as setPosition. Without a Scale channel the value is
    // dropped silently.
    if (style && _glyphOSC)
        if (QVChannelScale3D* scale = _glyphOSC->getScaleChannel(&style))
            scale->setValue(readState(*glyph, false)->getTime(), s.x, s.y, s.z);
}

KWRay3<double> TXGlyphOSCObjectDelegate::computeRay(const KWVector3<double>& point, bool flatten)
{
    const std::shared_ptr<TXTextObject> glyph = focusedTextObject();
    if (!glyph || !_glyphOSC)
        return KWRay3<double>(point, KWVector3<double>(0, 0, -1));
    // Remapped even during a drag, unlike the matrix getters, which drop the remap while the
    // control moves.
    const std::unique_ptr<QVRenderState> s = readState(*glyph, true);
    s->setIncludeFlattenTransform(flatten);
    // Using the start matrix keeps successive rays of one drag in the same space. With the live
    // matrix, each change of scale would shift the next ray. It is a local because its address is
    // passed on.
    KWMatrix44Tmpl<double> start = _glyphOSC->startTransformMatrix(*glyph);
    return glyph->computeRay(point, getCamera(), *s, &start);
}

void TXGlyphOSCObjectDelegate::updateScale(const KWVector3<double>& scale, const KWVector3<double>&,
                                           const ui::Event* e)
{
    // The translation is ignored. The factors go to the control rather than to setScale, so the
    // control decides how they are applied.
    if (_glyphOSC)
        _glyphOSC->scale(e, 0, scale.x, scale.y, scale.z);
}
