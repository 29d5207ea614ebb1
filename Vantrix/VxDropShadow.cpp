/*
 * Builds the node chain of a drop shadow: the input's node is moved, blurred if there is a radius,
 * filled with the shadow colour and, on request, blended with the unmoved input. The offset is
 * first brought from film or object space into pixels, since the nodes work there. The same source
 * node feeds both the shadow and the blend.
 */
#include <Vantrix/VxDropShadow.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxNbAlphaFill.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWException.h>

#include <nimbrel/nodes/NBGLBlend.h>

#include <cmath>

VxDropShadow::VxDropShadow() = default;
VxDropShadow::~VxDropShadow() = default;

KWPtr<VxImageSource> VxDropShadow::clone() const
{
    auto* copy = new VxDropShadow();
    KWPtr<VxImageSource> result(copy);
    copy->copyFrom(this);
    return result;
}

void VxDropShadow::copyFrom(const VxDropShadow* other)
{
    if (!other || other == this)
        return;
    setInput(other->input.get());
    priority = other->priority;
    offsetTransform = other->offsetTransform;
    inFilmSpace = other->inFilmSpace;
    color = other->color;
    blurRadius = other->blurRadius;
    opacity = other->opacity;
    compositeWithSource = other->compositeWithSource;
    sourceInput = other->sourceInput;
}

bool VxDropShadow::getBoundary(VxAgent& agent, KWRect<double>* out)
{
    return VxImageFilter::getBoundary(agent, out);
}

bool VxDropShadow::filteredEdges()
{
    return true;
}

int VxDropShadow::pixelTransformSupport(const VxRenderParameters&)
{
    // Both radii must be negligible for 6: a blur of (0, 0.5) already gives 4.
    return std::fabs(blurRadius.x) <= 1e-7 && std::fabs(blurRadius.y) <= 1e-7 ? 6 : 4;
}

NBRef<NBNode> VxDropShadow::getNimbrel(VxAgent& agent)
{
    agent.cropMode = VxAgent::kCropToPolygon;
    NBRef<NBNode> source = agent.getNimbrel(input.get());
    // A null source is passed on as null, and the checks come before any use of the parameters.
    const VxRenderParameters* parameters = agent.renderParameters;
    if (!source || !parameters || parameters->overrideRenderCamera)
        return source;

    // A copy, so the adjustments below leave the field as the caller set it.
    KWMatrix44Tmpl<double> t = offsetTransform;
    if (inFilmSpace) {
        const VxCamera* camera = parameters->camera;
        if (camera && camera->filmSpaceIsAnamorphic()) {
            const double p = camera->getPixelAspectRatio();
            // Row 0 is divided by p and column 0 multiplied by it, which widens x by p, applies
            // the offset and narrows x again. With p = 2, an x translation of 20 becomes 10 while
            // t(0, 0) keeps its value.
            if (p != 0.0 && 1.0 / p != 1.0)
                for (int c = 0; c < 4; ++c)
                    t(0, c) *= 1.0 / p;
            if (p != 1.0)
                for (int r = 0; r < 4; ++r)
                    t(r, 0) *= p;
        }
    } else {
        // Read from right to left: image to object space, the offset there, then back to the
        // image.
        t = agent.getObjectToImageTransform() * t * agent.getImageToObjectTransform();
    }
    const KWMatrix44Tmpl<double>& pixel = *agent.pixelTransform;
    // The same change of space again, now into pixels: at half scale a translation of 20 becomes
    // 10.
    t = pixel * t * agent.getInversePixelTransform();

    NBRef<NBNode> shadow = agent.makeNimbrelXForm(t, source);
    // Each row of the pixel matrix gives the reach of the blur ellipse along one pixel axis, so
    // rotation and scale both count. A quarter turn at scale 2 has rows (0, -2) and (2, 0), and
    // turns radius (3, 0) into hx = 0, hy = 6.
    const double hx = std::hypot(pixel(0, 0) * blurRadius.x, pixel(0, 1) * blurRadius.y);
    const double hy = std::hypot(pixel(1, 0) * blurRadius.x, pixel(1, 1) * blurRadius.y);
    if (hx > 0.0 || hy > 0.0) {
        NBRef<NBNode> blur = VxNimbrel::createBlurNode(static_cast<float>(hx), static_cast<float>(hy));
        blur->SetInput(0, shadow);
        shadow = blur;
    }
    NBRef<VxNbAlphaFill> fill = NBMakeRef<VxNbAlphaFill>();
    fill->SetInput(0, shadow);
    const float a = color.alpha();
    fill->SetParameter(0, color.red() * a, color.green() * a, color.blue() * a, a * a);
    fill->SetParameter(1, static_cast<float>(opacity), 0.0f, 0.0f, 0.0f);
    if (!compositeWithSource)
        return fill;
    // The blend draws input 1 over input 0 with its default settings.
    NBRef<NBGLBlend> blend = NBMakeRef<NBGLBlend>();
    // Any value of `sourceInput` but 1 acts as 0 and leaves the source in front.
    blend->SetInput(sourceInput == 1 ? 0 : 1, source);
    blend->SetInput(sourceInput == 1 ? 1 : 0, fill);
    return blend;
}
