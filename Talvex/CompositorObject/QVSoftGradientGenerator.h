#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>

#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelDouble.h>

#include <cstdint>

struct NBRect;

/// A soft, round spot of one colour ("Soft Gradient Generator Color" 310)
/// that fades from the centre to nothing at a radius ("Soft Gradient
/// Generator Radius" 311, 100 by default). No factory makes it; callers
/// outside the framework construct it. The size channels are hidden.
class QV_EXPORT QVSoftGradientGenerator : public QVImageGenerator {
public:
    static constexpr std::uint32_t kColorID = 310;
    static constexpr std::uint32_t kRadiusID = 311;

    QVSoftGradientGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVSoftGradientGenerator(const QVSoftGradientGenerator& source, std::uint32_t copyFlags);
    ~QVSoftGradientGenerator() override;

    /// The element's assignment and nothing more.
    QVSceneNode& operator=(const QVSceneNode& other) override;
    /// (−r, −r, 2r, 2r) with r the radius at the state's time.
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState& state) override;
    /// 6, as the renderer's other procedural sources: any transform,
    /// perspective included.
    int pixelTransformSupport(const VxRenderParameters& parameters, QVRenderParams& params) override;
    /// The spot as a QVNbSoftGradientGenerator in the agent's pixel space,
    /// its domain the transformed square (−r, −r, 2r, 2r). A radius not
    /// above 1e-7 draws nothing: a transparent node with an empty domain.
    NBRef<NBNode> getNimbrel(VxAgent& agent, const QVRenderParams& params) override;
    /// True: the spot's edge is soft.
    bool filteredEdges() override;

    /// The integer domain that covers `bounds` (pixel space): edges within
    /// 1e-7 below an integer on the left and bottom are taken as it.
    static NBRect domainOf(const KWRect<double>& bounds);

    QVChannelColor& getColorChannel() { return _color; }
    QVChannelDouble& getRadiusChannel() { return _radius; }

private:
    QVChannelColor _color;
    QVChannelDouble _radius;
};
