#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageSource.h>

class QVRotoshape;

/// The image source of a shape node: pulling it draws the node's shape
/// (fill, outline, anti-aliased borders) through QVRotoshape::getNimbrel
/// with the agent's whole pixel transform, perspective included, so the
/// shape is drawn sharp at any placement. Its boundary is the shape's
/// original bounds; its edges come anti-aliased.
///
/// A shape whose strokes draw particles takes the emitter's own image
/// source as its particle source; a shape that draws nothing but particles
/// answers that source's boundary and image. Without an emitter such a
/// shape draws nothing: empty bounds and no image.
class QV_EXPORT QVRotoshapeRender : public virtual VxImageSource {
public:
    /// The shape is not owned and must outlive the source; the parameters
    /// are copied.
    QVRotoshapeRender(QVRotoshape* shape, const QVRenderParams& params);
    ~QVRotoshapeRender() override;

    KWPtr<VxImageSource> clone() const override;
    /// The shape's getOriginalBounds for the copied parameters; true.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    /// True: the shape draws its own anti-aliased edges.
    bool filteredEdges() override;
    using VxImageSource::filteredEdges;
    /// 6 (any transform), or 0 while the renderer parameters' fixed-scale
    /// switch is on (shadow passes), as the text sources answer.
    int pixelTransformSupport(const VxRenderParameters& rendererParams) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    QVRotoshape* getShape() const { return _shape; }
    /// The emitter's image source (null without an emitter).
    const KWPtr<VxImageSource>& getParticleSource() const { return _particleSource; }
    bool isParticlesOnly() const { return _particlesOnly; }

private:
    QVRotoshape* _shape;
    QVRenderParams _params;
    KWPtr<VxImageSource> _particleSource;
    bool _particlesOnly = false;
};
