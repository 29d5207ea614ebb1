#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>

#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxSourceWrapper.h>

class QVElement;
class QVImageNode;
class VxTemporalProjection;

/// The temporal wrapper of an image node's image source: it behaves exactly
/// like the source it wraps (every operation is forwarded; without a source
/// they throw KWNullPointerException, all but adjustCasterLocalToWorld), and
/// rebuilds the node's source for any other time.
class QV_EXPORT QVVxElementTimeRender : public VxImageSource, public VxSourceWrapper {
public:
    /// The node is not owned; the parameters are not kept; the graph state is
    /// copied without its graph builder (the build's builder does not outlive
    /// the build). Keeps its own reference to inner.
    QVVxElementTimeRender(QVImageNode* node, const QVRenderParams& params, const QVRenderGraphState& state,
                          const KWPtr<VxImageSource>& inner);
    ~QVVxElementTimeRender() override;

    KWPtr<VxImageSource> clone() const override;
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    bool filteredEdges() override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    ImageSpace imageSpace() override;
    void setImageSpace(ImageSpace space) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;
    /// A new source of the node at time: the parameters copied with that
    /// time (time hash cleared), through the node's makeRenderTemporalSource
    /// with the kept graph state. The flag is not used.
    KWPtr<VxImageSource> getSourceAtTime(CMTime time, bool flag, const QVRenderParams& parameters) override;
    void adjustCasterLocalToWorld(const VxLight& light, const VxGeode& geode, KWMatrix44Tmpl<double>& m,
                                  VxPolygon& polygon, KWRect<double>& bounds) override;
    /// The indentation, "QVVxElementTimeRender:", then the inner source one
    /// level deeper.
    void print(std::ostream& os, int indent) const override;
    using VxImageSource::filteredEdges;
    using VxImageSource::getNimbrel;

    /// The node's temporal source at `time`: the parameters copied with that
    /// time (time hash cleared), through the node's makeRenderTemporalSource
    /// with a copy of the graph state and false. Empty for a null node.
    static KWPtr<VxImageSource> makeSourceAtTime(QVImageNode* node, const QVRenderGraphState& state, CMTime time,
                                                 const QVRenderParams& parameters);
    /// A temporal projection of the element over `input`, keeping its own
    /// copy of the graph state (without its graph builder).
    static KWPtr<VxTemporalProjection> makeTemporalProjection(VxImageSource* input, QVElement* element,
                                                              const QVRenderGraphState& state);

    const KWPtr<VxImageSource>& getInner() const { return _inner; }
    /// The wrapped source, for inspections (the graph dumps show it).
    const VxImageSource* wrappedSource() const override { return _inner.get(); }
    const QVRenderGraphState& getGraphState() const { return _state; }

private:
    VxImageSource& inner() const;

    QVImageNode* _node;
    QVRenderGraphState _state;
    KWPtr<VxImageSource> _inner;
};
