// The element's drop shadow in the renderer's scene: a shadow filter on the
// element's own geode when the element composites like normal, otherwise a
// shadow geode of its own behind the element's, both in a new group.

#include <Talvex/CompositorObject/QVElement.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxDropShadow.h>
#include <Vantrix/VxGaussianBlur.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageAlphaFill.h>
#include <Vantrix/VxImageTransform.h>
#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWWorkingColorVector.h>

#include <cmath>

namespace {

// The tolerance is exclusive on both sides and covers tiny negative values: 0.000005 counts as
// black, 0.00002 does not.
bool nearBlack(float v) { return v > -1e-5f && v < 1e-5f; }

} // namespace

// The time is global; the channel is read at the element's local time, and any value other than
// exactly 0 means yes.
bool QVElement::isDropShadowFixedSource(const CMTime& time) const
{
    return _dropShadowFixedSource.getValueAsDouble(globalToLocalTime(time)) != 0.0;
}

// Returns the node that takes the geode's place in the graph: the same geode, untouched or with
// one more filter, or a new group holding it. The caller must go on with the result, not with the
// geode it passed in.
KWPtr<VxSceneObject> QVElement::makeDropShadow(const KWPtr<VxImageSource>& source, const KWPtr<VxGeode>& geode,
                                               const QVRenderParams& params, VxGraphBuilder& builder,
                                               const QVRenderGraphState& state)
{
    const CMTime& time = params.getTime();
    const double opacity = getDropShadowOpacity(time);
    // An invisible shadow leaves before a composite order number is drawn from the builder.
    if (opacity > -1e-7 && opacity < 1e-7)
        return geode;

    const double distance = getDropShadowDistance(time);
    const double angle = getDropShadowAngle(time);
    // The angle is in radians: a distance of 10 at pi/2 gives an offset of (0, 10), at 0 it gives
    // (10, 0).
    const double dx = std::cos(angle) * distance;
    const double dy = std::sin(angle) * distance;
    const bool fixedSource = isDropShadowFixedSource(time);
    const int blendMode = getBlendMode(time);
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 1.0f;
    const KWColor color = getDropShadowColor(time);
    // Without a working colour space (a render set up without a scene) the
    // colour is taken as it is stored.
    if (params.getWorkingColorSpace() && color.getColorSpace())
        color.getRGBA(params.getWorkingColorSpace(), red, green, blue, alpha);
    else {
        red = color.getRed();
        green = color.getGreen();
        blue = color.getBlue();
        alpha = color.getAlpha();
    }
    const double blur = getDropShadowBlur(time);

    const bool asFilter = blendMode == kKWBlendModeNormal ||
                          (KWBlend::treatsBlackLikeNormal(static_cast<KWBlendMode>(blendMode)) && nearBlack(red) &&
                           nearBlack(green) && nearBlack(blue));
    if (asFilter) {
        auto* shadow = new VxDropShadow();
        KWPtr<VxImageSource> hold(shadow);
        shadow->offsetTransform(0, 3) = dx;
        shadow->offsetTransform(1, 3) = dy;
        shadow->inFilmSpace = fixedSource;
        // The filter has no opacity set on its own, so it goes into the colour's alpha: alpha 0.5
        // at opacity 0.5 gives 0.25.
        shadow->color = KWWorkingColorVector(red, green, blue, alpha * static_cast<float>(opacity));
        shadow->blurRadius = KWVector2<double>(blur, blur);
        geode->filters().append(shadow);
        return geode;
    }

    KWPtr<VxGeode> shadow(new VxGeode(source));
    shadow->elementID[0] = getInstanceID();
    shadow->opacity = opacity;
    shadow->setPreserveOpacity(geode->preserveOpacity());
    shadow->depthClip = state.depthClip;

    if (fixedSource) {
        auto* offset = new VxImageTransform();
        KWPtr<VxImageSource> hold(offset);
        KWMatrix44Tmpl<double>& m = offset->matrix;
        // Adds dx times column 0 and dy times column 1 to column 3, which multiplies a translation
        // in on the right. Columns 0 and 1 stay unchanged, so working in place is fine.
        for (int r = 0; r < 4; ++r) {
            if (dx != 0.0)
                m(r, 3) += dx * m(r, 0);
            if (dy != 0.0)
                m(r, 3) += dy * m(r, 1);
        }
        shadow->filters().append(offset);
    } else {
        QVScene* scene = getScene();
        const double sceneAspect = scene ? scene->getPixelAspectRatioRN() : 1.0;
        // An element not yet placed in a scene has no ratio of its own (0):
        // it counts as square.
        const double own = getPixelAspectRatio();
        // Horizontal offsets follow the ratio of scene pixels to element pixels: scene 1.0 and
        // element 2.0 give k = 0.5, so a dx of 10 moves the shadow by 5. The vertical offset needs
        // no such factor.
        const double k = own > 0.0 ? sceneAspect / own : sceneAspect;
        KWMatrix44Tmpl<double> translation;
        translation(0, 3) = dx * k;
        translation(1, 3) = dy;
        shadow->setTransform(translation);
    }

    auto* fill = new VxImageAlphaFill();
    KWPtr<VxImageSource> holdFill(fill);
    fill->setColor(KWWorkingColorVector(red, green, blue, 1.0f));
    shadow->filters().append(fill);
    if (blur > 0.0) {
        auto* gaussian = new VxGaussianBlur(blur, blur);
        KWPtr<VxImageSource> holdBlur(gaussian);
        shadow->filters().append(gaussian);
    }

    // The shadow draws its order number before the group does, so the two get successive numbers;
    // swapping the calls would swap them.
    shadow->compositeOrder = builder.getAndIncrementCompositeOrder();
    shadow->doesReflect = state.castsReflection;
    shadow->visibleOutsideReflection = state.showsDirectly;
    setGeodeProperties3D(params, state, *shadow);

    KWPtr<VxGroup> group(new VxGroup());
    group->elementID[0] = getInstanceID();
    group->compositeOrder = builder.getAndIncrementCompositeOrder();
    group->addChild(shadow);
    group->addChild(geode);
    // With layer order set, the order of the children decides: the shadow was added first and so
    // lies behind the element's geode.
    group->setLayerOrder(true);
    return group;
}
