/*
 * Draws a round spot of one colour by handing a render node the inverse pixel transform, the
 * colour in the working space and the reciprocal of the radius. The colour and radius channels are
 * read at the render time on each call, so nothing is cached between frames. The radius alone sets
 * the extent: the same square around the origin serves as the object's bounds and, once
 * transformed to pixels, as the node's domain.
 */
#include <Talvex/CompositorObject/QVSoftGradientGenerator.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVNbSoftGradientGenerator.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelFlags.h>

#include <cmath>

#include <nimbrel/region/NBRect.h>

namespace {

constexpr double kSoftGradientRadius = 100;
// Radii at or below this draw nothing (the fall-off divides by the radius).
constexpr double kSgSmallestRadius = 1e-7;
// Domain edges this close below an integer count as that integer.
constexpr double kSgEdgeSlack = 1e-7;
// The pixel-transform support of procedural sources.
constexpr int kSgPixelTransformSupport = 6;

// The colour in the working space; without a colour space on either side the
// components are taken as they are.
void sgWorkingColor(const KWColor& color, const KWColorSpaceHandle& space, float rgba[4])
{
    // The components are read unconverted first, so they stand as the result when the conversion
    // below is skipped.
    rgba[0] = color.getRed();
    rgba[1] = color.getGreen();
    rgba[2] = color.getBlue();
    rgba[3] = color.getAlpha();
    if (space && color.getColorSpace()) {
        // The conversion gets its own alpha variable, so rgba[3] stays the colour's own alpha
        // whatever the call leaves there.
        float alpha = rgba[3];
        color.getRGBA(space, rgba[0], rgba[1], rgba[2], alpha);
    }
}

void sgSetDefault(QVChannelDouble& channel, double value)
{
    // The default goes in before the reset, so the reset already finds the new value.
    channel.setDefaultValue(value);
    channel.reset();
}

} // namespace

QVSoftGradientGenerator::QVSoftGradientGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVImageGenerator(factory, name, objectID),
      _color(QVLocalizedString("Soft Gradient Generator Color"), &getGeneratorFolder(), kColorID, 0),
      _radius(kSoftGradientRadius, QVLocalizedString("Soft Gradient Generator Radius"), &getGeneratorFolder(),
              kRadiusID, 0)
{
    // Opaque white until the channels are changed.
    sgSetDefault(_color.getRed(), 1);
    sgSetDefault(_color.getGreen(), 1);
    sgSetDefault(_color.getBlue(), 1);
    sgSetDefault(_color.getAlpha(), 1);
    // The spot's size follows from the radius alone, so the inherited size channels are hidden.
    // The flag is set before the state is saved, which makes the hidden state part of the default.
    for (QVChannel* channel :
         {static_cast<QVChannel*>(&getWidthChannel()), static_cast<QVChannel*>(&getHeightChannel()),
          static_cast<QVChannel*>(&getPixelAspectRatioChannel())}) {
        channel->setFlag(kQVChannelFlagHidden);
        channel->saveStateAsDefault();
    }
}

// The copied channels are given this object's generator folder, not the source's.
QVSoftGradientGenerator::QVSoftGradientGenerator(const QVSoftGradientGenerator& source, std::uint32_t copyFlags)
    : QVImageGenerator(source, copyFlags), _color(source._color, &getGeneratorFolder()),
      _radius(source._radius, &getGeneratorFolder())
{
}

QVSoftGradientGenerator::~QVSoftGradientGenerator() = default;

QVSceneNode& QVSoftGradientGenerator::operator=(const QVSceneNode& other)
{
    QVElement::operator=(other);
    return *this;
}

void QVSoftGradientGenerator::getOriginalBounds(KWRect<double>& rect, const QVRenderState& state)
{
    const double r = _radius.getValueAsDouble(state.getTime());
    // With the default radius of 100 this is (-100, -100, 200, 200). getNimbrel transforms the
    // same square for its domain, so the two must change together.
    rect = KWRect<double>(-r, -r, 2 * r, 2 * r);
}

bool QVSoftGradientGenerator::filteredEdges() { return true; }

int QVSoftGradientGenerator::pixelTransformSupport(const VxRenderParameters&, QVRenderParams&)
{
    return kSgPixelTransformSupport;
}

NBRect QVSoftGradientGenerator::domainOf(const KWRect<double>& bounds)
{
    // Left and bottom edges round down and right and top edges round up, so partly covered pixels
    // stay inside. For x = 2.99999995 and width 4 the slack lifts the left edge to 3 instead of 2,
    // and the right edge becomes 7.
    return NBRectMake4i(static_cast<int>(std::floor(bounds.x + kSgEdgeSlack)),
                        static_cast<int>(std::floor(bounds.y + kSgEdgeSlack)),
                        static_cast<int>(std::ceil(bounds.x + bounds.width)),
                        static_cast<int>(std::ceil(bounds.y + bounds.height)));
}

NBRef<NBNode> QVSoftGradientGenerator::getNimbrel(VxAgent& agent, const QVRenderParams& params)
{
    const CMTime& time = params.getTime();
    const double r = _radius.getValueAsDouble(time);
    NBRef<QVNbSoftGradientGenerator> node = NBMakeRef<QVNbSoftGradientGenerator>();
    // Written as a negated comparison so that a NaN radius ends here too, before 1 / r is formed.
    if (!(r > kSgSmallestRadius)) {
        // Colour 0 everywhere and nothing to compute.
        node->setDOD(NBRectNull());
        return node;
    }
    float color[4];
    sgWorkingColor(_color.getColor(time), params.getWorkingColorSpace(), color);

    // The spot lies in the plane z = 0, so column 2 of the matrix is left out and row 2 is not
    // passed. Row 3 goes along for the perspective divide.
    const KWMatrix44Tmpl<double> m = agent.getInversePixelTransform(0);
    const auto f = [](double v) { return static_cast<float>(v); };
    node->SetParameter(0, f(m(0, 0)), f(m(0, 1)), 0.0f, f(m(0, 3)));
    node->SetParameter(1, f(m(1, 0)), f(m(1, 1)), 0.0f, f(m(1, 3)));
    node->SetParameter(2, f(m(3, 0)), f(m(3, 1)), 0.0f, f(m(3, 3)));
    node->SetParameter(3, color[0], color[1], color[2], color[3]);
    // The reciprocal spares the node a division: a radius of 100 is passed as 0.01.
    node->SetParameter(4, f(1.0 / r), 0.0f, 0.0f, 0.0f);

    KWRect<double> bounds;
    // The domain is the transformed square where its bounds can be had, otherwise the agent's
    // region of interest, and without one the infinite rectangle.
    if (agent.getObjectToPixelTransform().transformRect(KWRect<double>(-r, -r, 2 * r, 2 * r), bounds)) {
        node->setDOD(domainOf(bounds));
    } else if (agent.haveROI()) {
        const KWRect<int>& roi = agent.getROI();
        node->setDOD(NBRectMake4i(roi.x, roi.y, roi.x + roi.width, roi.y + roi.height));
    } else {
        node->setDOD(NBRectInfinite());
    }
    return node;
}
