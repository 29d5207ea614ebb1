#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/CompositorObject/QVImageNode.h>

class QVMaterialBase;

/// A material as a render node, for its swatch: the material's preview
/// object (its getBounds and buildRenderGraph), whose object is the
/// material. Holds the material without owning it; whoever shows the
/// swatch keeps one beside the material.
class TXUI_EXPORT TXMaterialRenderNode final : public QVImageNode {
public:
    explicit TXMaterialRenderNode(QVMaterialBase* material) : _material(material) {}

    QVMaterialBase* material() const { return _material; }
    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    QVObjectManipulator* getObjectManipulator() override;
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override;
    KWColorSpaceHandle getWorkingColorSpace() const override;
    /// The gamma of the scene node that uses the material, else 1.
    double getBlendingGamma() const override;

private:
    QVMaterialBase* _material;
};
