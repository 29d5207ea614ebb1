#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFolder.h>

#include <kernwell/KWPtr.h>

#include <cstdint>

class QVMaterialStatistics;
class QVRenderGraphState;
class QVRenderParams;
class VxLayeredMaterial;
struct QVMaterialConstructionInfo;

/// The base of the material layers that shade: a channel folder of a
/// layered material's stack that appends renderer layers to the renderer
/// material built for one object.
class QV_EXPORT QVMaterialLayerBase : public QVChannelFolder {
public:
    /// What one layer is given while the renderer material is built.
    struct QV_EXPORT LayeredMaterialInfo {
        /// The renderer material being built.
        KWPtr<VxLayeredMaterial> layeredMaterial;
        const QVRenderParams* renderParams = nullptr;
        const QVRenderGraphState* graphState = nullptr;
        /// The construction request of the object.
        const QVMaterialConstructionInfo* construction = nullptr;
        /// The texture resolution factor.
        double textureScale = 1.0;
        QVMaterialStatistics* statistics = nullptr;
        /// The layers appended before this one.
        std::uint32_t layersAppended = 0;
    };

    QVMaterialLayerBase(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVMaterialLayerBase(const QVMaterialLayerBase& other, QVChannelFolder* parent);
    ~QVMaterialLayerBase() override;

    /// Appends this layer's renderer layers to info's material; nothing here.
    virtual void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const;
    /// Whether the layers below this one are left out; false here.
    virtual bool blocksMaterialsBelow() const;

    /// Tells every behaviour of the scene node that uses the layer's
    /// material (through the material's owner), in list order, that the
    /// layer is about to be deleted. Nothing without a material or a scene
    /// node. Whoever deletes a layer calls this first.
    virtual void removeThisFromBehaviors();

    /// The texture resolution factor of a render (1 here).
    static double calcTextureScale(const QVRenderParams& params);
};
