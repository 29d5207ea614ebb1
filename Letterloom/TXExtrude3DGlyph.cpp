/*
 * Turns one glyph record into a renderer group and describes the glow and shadow that go with it.
 * extrude builds the group from the geometry fields, while setUpEffects reads the text object into
 * the effect, which effectsFilter later translates into drop-shadow filters. The comparison
 * operators let the glyph sequence decide which neighbouring glyphs can share a set of filters.
 */
#include <Letterloom/TXExtrude3DGlyph.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxDropShadow.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxTextExtrusion.h>

#include <kernwell/KWColor.h>

#include <paramlink/QVChannelDouble.h>

#include <cmath>

// --- Equality --------------------------------------------------------------------------------------

bool operator==(const TX3DGlyphGlow& a, const TX3DGlyphGlow& b)
{
    // Glows that differ only in scale count as equal, so glyphs carrying them share the filter
    // made from the first one's scale.
    return a.visible == b.visible && a.color == b.color && a.offsetX == b.offsetX && a.offsetY == b.offsetY &&
           a.blurX == b.blurX && a.blurY == b.blurY && a.layerFlag == b.layerFlag;
}

bool operator!=(const TX3DGlyphGlow& a, const TX3DGlyphGlow& b) { return !(a == b); }

bool operator==(const TX3DGlyphDropShadow& a, const TX3DGlyphDropShadow& b)
{
    return a.visible == b.visible && a.color == b.color && a.distance == b.distance && a.angle == b.angle &&
           a.blurX == b.blurX && a.blurY == b.blurY;
}

bool operator!=(const TX3DGlyphDropShadow& a, const TX3DGlyphDropShadow& b) { return !(a == b); }

bool operator==(const TX3DGlyphEffect& a, const TX3DGlyphEffect& b)
{
    return a.dropShadow == b.dropShadow && a.glow == b.glow;
}

bool operator!=(const TX3DGlyphEffect& a, const TX3DGlyphEffect& b) { return !(a == b); }

// --- The record ------------------------------------------------------------------------------------

TXExtrude3DGlyph::TXExtrude3DGlyph() = default;

TXExtrude3DGlyph::~TXExtrude3DGlyph() = default;

namespace {

/// The colour in the render's working space (as it stands when either
/// space is missing: a colour never filled in, or parameters without one).
KWWorkingColorVector workingVector(const KWColor& color, const KWColorSpaceHandle& space)
{
    if (!space || !color.getColorSpace())
        return KWWorkingColorVector(color.getRed(), color.getGreen(), color.getBlue(), color.getAlpha());
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    color.getRGBA(space, r, g, b, a);
    return KWWorkingColorVector(r, g, b, a);
}

/// m moved in its own space by (x, y): column 3 += column 0 × x + column 1
/// × y, each only when non-zero.
void translateInOwnSpace(KWMatrix44Tmpl<double>& m, double x, double y)
{
    // Columns 0 and 1 are only read, so the two moves do not affect each other. An identity matrix
    // moved by (3, 4) gets (3, 4, 0, 1) as column 3.
    for (int r = 0; r < 4; ++r) {
        if (x != 0.0)
            m(r, 3) += m(r, 0) * x;
        if (y != 0.0)
            m(r, 3) += m(r, 1) * y;
    }
}

using KWMath::translation;

} // namespace

void TXExtrude3DGlyph::extrude()
{
    // The group is built in a local and stored in the field at the end, so an exception on the way
    // leaves the previous group in place.
    KWPtr<VxGroup> made(new VxGroup());
    KWPtr<VxSceneObject> mesh = vxExtrudeText(fontName, size, glyph, extrusionParameters);
    // Without a mesh the group stays childless, which is how getGlyphsThatDidNotProcess recognises
    // the failure.
    if (mesh) {
        made->addChild(mesh);
        KWMatrix44Tmpl<double> m = transform;
        double offset = 0.0;
        if (extrusionDirection == kExtrudeFront)
            offset = extrusionDepth;
        else if (extrusionDirection == kExtrudeCentered)
            offset = extrusionDepth * 0.5;
        // Column 2 is the glyph's own z axis, so the shift follows its rotation and scale. A depth
        // of 10 shifts by 10 for front, 5 for centred and 0 for back; if the transform scales z by
        // 2, front moves the group by 20.
        if (offset != 0.0)
            for (int r = 0; r < 4; ++r)
                m(r, 3) += m(r, 2) * offset;
        made->setTransform(m);
        // The placement is kept in matrices of its own; fixupCoplanarIssues later reads and
        // rewrites the transform alone.
        made->setPlacementTransform(
            translation(placementTranslation.x, placementTranslation.y, placementTranslation.z));
        made->setPlacementBoundsTransform(translation(placementBoundsTranslation.x, placementBoundsTranslation.y, 0.0));
        made->setPlacementJitterX(placementJitterX);
        made->setPlacementJitterY(placementJitterY);
        made->setPlacementJitterZ(placementJitterZ);
        made->setIndex(index);
    }
    group = made;
}

void TXExtrude3DGlyph::setUpEffects(const QVRenderParams& params, TXTextObject* object)
{
    // Resetting first means that a null object, or an effect that is no longer visible, leaves no
    // values from an earlier call.
    effect = TX3DGlyphEffect();
    if (!object)
        return;
    const CMTime& time = params.getTime();
    const KWColorSpaceHandle& space = params.getWorkingColorSpace();

    KWColor glowColor;
    double blurX = 0.0, blurY = 0.0;
    TX3DGlyphGlow& glow = effect.glow;
    glow.visible = object->isGlowVisible(time, &glowColor, &blurX, &blurY);
    glow.color = workingVector(glowColor, space);
    glow.blurX = blurX;
    glow.blurY = blurY;
    if (glow.visible) {
        object->getGlowOffset(time, glow.offsetX, glow.offsetY, true);
        // The style's radius alone: a sequence's change of the radius does
        // not reach the solids' glow.
        const std::shared_ptr<TXTextStyle> style = object->styleRun ? object->styleRun->getStyle() : nullptr;
        const double radius = style ? style->getGlowRadiusChannel().getValueAsDouble(time) : 0.0;
        // A style radius of 5 gives 1.5; a missing style run or style gives radius 0 and so a
        // scale of 1.
        glow.scale = radius * 0.1 + 1.0;
        unsigned outlineOrder = 0, glowOrder = 0;
        // Both orders come back from one call, but only the glow's is used here.
        TXTextLayout::getLayerOrders(*object, outlineOrder, glowOrder);
        glow.layerFlag = glowOrder != 0;
    }

    KWColor shadowColor;
    TX3DGlyphDropShadow& shadow = effect.dropShadow;
    shadow.visible = object->isDropShadowVisible(time, &shadowColor);
    shadow.color = workingVector(shadowColor, space);
    if (shadow.visible) {
        shadow.distance = object->getDropShadowDistance(time, true);
        shadow.angle = object->getDropShadowAngle(time, true);
        object->getDropShadowBlur(time, &shadow.blurX, &shadow.blurY);
    }
}

void TXExtrude3DGlyph::effectsFilter(VxGraphBuilder* builder, bool combined, KWWorkingGamutValue workingGamut,
                                     const KWPtr<const VxCamera>& camera, const VxLightSet& lights, int width,
                                     int height) const
{
    if (!builder)
        return;
    // The glow and the shadow are drop-shadow filters of the partition that
    // shows the glyphs. A combined filter draws its partition's glyphs as
    // well; otherwise it draws only the effect of glyphs added a second
    // time, whose faces the first pass drew.
    const TX3DGlyphGlow& glow = effect.glow;
    // The glow filter goes in before the shadow filter, and the shadow's compositing flag below
    // depends on whether it did.
    if (glow.visible) {
        KWPtr<VxDropShadow> filter(new VxDropShadow());
        translateInOwnSpace(filter->offsetTransform, glow.offsetX, glow.offsetY);
        filter->color = glow.color;
        filter->blurRadius = KWVector2<double>(glow.blurX, glow.blurY);
        // The scale is used as the opacity, so a style radius above 0 gives a value above 1.
        filter->opacity = glow.scale;
        filter->compositeWithSource = combined;
        filter->sourceInput = glow.layerFlag ? 1 : 0;
        // The glow is added without the caller's camera, lights and size; only the shadow filter
        // receives them.
        builder->add3dFilter(filter.get(), workingGamut, KWPtr<const VxCamera>(), VxLightSet(), 0, 0, false);
    }
    const TX3DGlyphDropShadow& shadow = effect.dropShadow;
    if (shadow.visible) {
        KWPtr<VxDropShadow> filter(new VxDropShadow());
        // Converts distance and angle to x and y: distance 10 at angle 0 gives (10, 0), and at a
        // quarter turn (0, 10).
        translateInOwnSpace(filter->offsetTransform, shadow.distance * std::cos(shadow.angle),
                            shadow.distance * std::sin(shadow.angle));
        filter->color = shadow.color;
        filter->blurRadius = KWVector2<double>(shadow.blurX, shadow.blurY);
        filter->opacity = shadow.scale;
        // Outside the combined case the shadow composites with its source only when a glow filter
        // was added just before it; otherwise it draws the shadow alone.
        filter->compositeWithSource = combined ? true : glow.visible;
        builder->add3dFilter(filter.get(), workingGamut, camera, lights, width, height, true);
    }
}
