#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageSource.h>

class QVFxGenerator;

/// The render source of a plug-in generator. The generator is not owned;
/// the source keeps a copy of the render parameters, whose current time is
/// the time every question is asked at. Renders at least scale with
/// translation (a plug-in stating level 0 is taken at 2).
class QV_EXPORT QVVxFxGenerator : public VxImageSource {
public:
    /// Film space (2) when `filmSpace` is set or the plug-in transforms from
    /// local to screen space.
    QVVxFxGenerator(QVFxGenerator* generator, const QVRenderParams& params, bool filmSpace = false);
    ~QVVxFxGenerator() override;

    /// The generator's original bounds; true.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    /// The plug-in's filtered-edges flag.
    bool filteredEdges() override;
    using VxImageSource::filteredEdges;
    /// The generator's level; 0 becomes 2.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// At level 6 m is kept. Otherwise it becomes diag(rx, ry, 1, 1) of the
    /// parameters' resolution; at levels 3 to 5 with the translation of the
    /// image of the origin, (m[0][3], m[1][3]) / m[3][3] (none when m[3][3]
    /// is within 1e-7 of 0).
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    /// At level 6 the agent's crop mode becomes 1 (no crop); the agent's
    /// colour settings go into the copied parameters; then the generator's
    /// node at the parameters' time.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// 0.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    QVFxGenerator* getGenerator() const { return _generator; }
    const QVRenderParams& getParams() const { return _params; }

private:
    QVFxGenerator* _generator;
    QVRenderParams _params;
};
