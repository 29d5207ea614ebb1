#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageSource.h>

class QVImageGenerator;

/// The render source of a generator: every question goes to the generator's
/// own render operations with a copy of the render parameters. The
/// generator is not owned. Its boundary stays unknown (the renderer's
/// default).
class QV_EXPORT QVVxGenerator : public VxImageSource {
public:
    QVVxGenerator(QVImageGenerator* generator, const QVRenderParams& params);
    ~QVVxGenerator() override;

    /// The generator's answer.
    bool filteredEdges() override;
    using VxImageSource::filteredEdges;
    /// The generator's level for the renderer's and the copied parameters.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Takes the agent's working colour space and blending gamma into the
    /// copied parameters, then asks the generator for its node.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// 0.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;
    /// A plug-in generator prints its image parameters; others nothing.
    void print(std::ostream& os, int indent) const override;

    QVImageGenerator* getGenerator() const { return _generator; }
    const QVRenderParams& getParams() const { return _params; }

private:
    QVImageGenerator* _generator;
    QVRenderParams _params;
};
