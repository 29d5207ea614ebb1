#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFolder.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <vector>

class QVMaterialLayerSequenceFolder;
class QVChannelMaterialLayerMap;
class QVChannelMaterialMapTransform;
struct QVFillSelectionPair;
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
        /// The object draws for its shadows only.
        bool shadowsOnly = false;
        /// The text size, for the texture placement.
        double textSize = 72.0;
        /// The caller's two matrices and the object's translation (the
        /// request's; identities and zero for a preview).
        const KWMatrix44Tmpl<double>* firstMatrix = nullptr;
        const KWMatrix44Tmpl<double>* secondMatrix = nullptr;
        const KWVector3<double>* translation = nullptr;
        /// The object's image bounds and extrusion depth, for gradients.
        KWRect<double> bounds{0.0, 0.0, 0.0, 0.0};
        /// The glyph's index in the text's sequence; −1 when the material is
        /// not built for one glyph (no sequence channel is then read).
        double sequenceIndex = -1.0;
        double depth = 0.0;
        /// Built for the material's own preview.
        bool forPreview = false;
        /// The texture resolution factor.
        float textureScale = 1.0f;
        QVMaterialStatistics* statistics = nullptr;
        /// The enabled layers appended before this one in the build.
        std::int32_t layerCount = 0;
    };

    QVMaterialLayerBase(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVMaterialLayerBase(const QVMaterialLayerBase& other, QVChannelFolder* parent);
    ~QVMaterialLayerBase() override;

    /// Appends this layer's renderer layers to info's material; nothing here.
    virtual void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const;
    /// Whether the layers below this one are left out; false here.
    virtual bool blocksMaterialsBelow() const;
    /// Appends the IDs of the image nodes the layer's image channels name
    /// (0 for an empty one); nothing here.
    virtual void getImageNodeIDs(std::vector<std::uint32_t>& ids) const;
    /// Appends the layer's pairs of image channel and the selection that
    /// uses it; nothing here.
    virtual void getImageAndFillChannelList(std::vector<QVFillSelectionPair>& list) const;

    /// A new sequence folder of the layer's kind, named and numbered like the
    /// layer, without parent, flags 0; the caller owns it. Here the base kind
    /// with its disabled placeholder channel.
    virtual QVMaterialLayerSequenceFolder* makeMaterialLayerSequenceChannelFolder() const;
    /// The layer's folder in the sequence channel set of the text that uses
    /// its material (through the layered material and its style), or null.
    QVMaterialLayerSequenceFolder* getSequenceChannels() const;

    /// Tells every behaviour of the scene node that uses the layer's
    /// material (through the material's owner), in list order, that the
    /// layer is about to be deleted. Nothing without a material or a scene
    /// node. Whoever deletes a layer calls this first.
    virtual void removeThisFromBehaviors();

    /// The texture resolution factor of the texture-resolution preference:
    /// 0.25 for quarter, 0.5 for half, 1 for full or automatic. Safe from any
    /// thread.
    static float calcTextureScale();
    static float calcTextureScale(const QVRenderParams& params);
};

/// The nearest texture-map channel above the channel (its parent first), or
/// null.
QV_EXPORT QVChannelMaterialLayerMap* OwningMaterialLayerMapChannel(QVChannelBase* channel);
/// The nearest map placement folder above the channel (its parent first),
/// or null.
QV_EXPORT QVChannelMaterialMapTransform* OwningMaterialMapTransformChannel(QVChannelBase* channel);
