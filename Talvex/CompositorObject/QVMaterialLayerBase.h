#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFolder.h>

#include <Vantrix/VxTextureStoreToken.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWSpinLock.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class QVMaterialLayerSequenceFolder;
class QVLayeredMaterial;
class QVChannelDouble;
class QVChannelEnum;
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
        const QVRenderGraphState* renderGraphState = nullptr;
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

    /// The layer pop-ups: the type (3) and subtype (4) a layer is set to,
    /// and the two of older files (1, 2) whose values parseEnd carries over.
    enum : std::uint32_t {
        kDeprecatedLayerTypePopUpID = 1,
        kDeprecatedLayerSubtypePopUpID = 2,
        kLayerTypePopUpID = 3,
        kLayerSubtypePopUpID = 4,
    };

    /// Fold flags of a layer folder: set up (an enable check box, walked
    /// like a styles folder), and the one added when it is read.
    static constexpr std::uint32_t kLayerFoldFlags = 0xA0000;
    static constexpr std::uint32_t kLoadedLayerFoldFlag = 0x80000;

    QVMaterialLayerBase(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Appended to `parent` (unless it is null) with the channel flags given.
    QVMaterialLayerBase(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                        std::uint64_t flags);
    QVMaterialLayerBase(const QVMaterialLayerBase& other, QVChannelFolder* parent);
    ~QVMaterialLayerBase() override;

    /// The folder's reset, then the subtype items of the (reset) type again.
    void resetToDefault() override;
    /// The folder's assignment (every child takes the value of the other's
    /// child of its ID), then syncLayerSubtypeWithType: a pop-up takes
    /// another's value, not its items, so the subtype's items follow the type
    /// that came with the values (pasted values, a material taking another's
    /// values, an undo putting the whole layer back).
    bool assign(const QVChannelBase* other) override;
    /// Whether the other channel's values may be assigned to this layer: it
    /// and this layer have factories, and its factory is of this layer's
    /// factory class (or one derived from it).
    bool allowsAssignment(const QVChannelBase* other) const override;

    // --- Type and subtype ---------------------------------------------------------

    /// The kind's types as one ";"-separated items text; empty for a kind
    /// without types (here).
    virtual KWString getLayerTypes() const;
    /// The subtypes of the current type; empty when it has none (here).
    virtual KWString getLayerSubTypes() const;
    /// The image names of the subtype items, ";"-separated; empty here.
    virtual KWString getLayerSubTypeImageNames() const;
    /// The subtype a newly chosen type starts with; 0 here.
    virtual std::int32_t getDefaultSublayerType(std::int32_t type) const;
    /// Gives the subtype pop-up the kind's tags; nothing here.
    virtual void setSubtypeTags();
    /// Sets the type pop-up at time zero; when the type changes the subtype
    /// starts at the new type's default and takes its items. The subtype
    /// pop-up is shown or hidden in every case.
    virtual void setLayerType(std::int32_t type);
    /// The type pop-up's items from getLayerTypes (when the kind has types).
    void setLayerTypeStrings();
    /// The subtype pop-up's items and images (when the type has subtypes),
    /// then setSubtypeTags.
    void setLayerSubtypeStrings();
    /// Shows the subtype pop-up in the inspector when the type has
    /// subtypes, else hides it.
    void showHideLayerSubtypeChannel();
    /// Brings the subtype pop-up in line with the type the layer holds when
    /// the type's value came otherwise than through setLayerType (an undo,
    /// an assignment): the type's subtype items, images and tags
    /// (setLayerSubtypeStrings), shown or hidden by it. The subtype's value
    /// stays as it is.
    void syncLayerSubtypeWithType();
    /// Sets the layer's pop-ups up for its kind: the type and subtype items,
    /// the subtype shown or hidden, the state saved as default; the layer
    /// folder's controllers ("TXMaterialLayerFolderGroupController", label
    /// "TXMaterialLayerFolderLabelController") and fold flags 0xA0000; the
    /// type pop-up hidden and both always saved, the subtype pop-up with its
    /// own controller. Kinds that make the pop-ups call it at the end of
    /// their own set-up.
    void initBase();
    /// The pop-ups of the kinds that make them (makeLayerPopUps), or null.
    QVChannelEnum* getDeprecatedLayerTypePopUp() const;
    QVChannelEnum* getDeprecatedLayerSubtypePopUp() const;
    QVChannelEnum* getLayerTypePopUp() const;
    QVChannelEnum* getLayerSubtypePopUp() const;

    /// The folder's end of reading. For a layer with the layer pop-ups of
    /// this class (makeLayerPopUps): a file written before them showed the
    /// older pop-ups 1 and 2 and carried the values there, so when 2 is not
    /// hidden their values move into 3 and 4; then the pop-ups' flags and
    /// subtype items are set up again. A file without the pop-ups reads with
    /// their defaults. Every layer read takes fold flag 0x80000 and the
    /// subtype items of its type (shown or hidden by them).
    bool parseEnd(KWSerializerReadStream& stream) override;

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
    /// The colour channel the heads-up display edits for the layer, or null;
    /// null here.
    virtual QVChannelBase* getColorChannelForHUD() const;
    /// An older project kept the environment's reflectivity on the text
    /// style; the layer that shades the environment takes it over when the
    /// project is read. Nothing here.
    virtual void copyDeprecatedEnvironmentChannels(QVChannelDouble& reflectivity);

    // --- Texture placement --------------------------------------------------------

    /// Whether one of the maps the layer uses now places itself by the
    /// layered material's shared placement; false here.
    virtual bool isAnySharedTransformEnabled() const;
    /// Points the image channels of the layer's maps at the offset they are
    /// placed by: the map's own or, when the map follows the shared
    /// placement, material's. Nothing here.
    virtual void fixupImageChannelsOffsetChannel(QVLayeredMaterial* material);
    /// Shows or hides the maps' own placement rows by their transform
    /// source; nothing here.
    virtual void updateLocalTransformVisibility();
    /// The maps' current placements become their defaults; nothing here.
    virtual void setTransformValuesAsDefaults();
    /// Whether the layer shades with a gradient now; false here.
    virtual bool anyGradientChannels() const;
    /// Appends the gradient channels the layer shades with now; nothing here.
    virtual void getGradientChannels(std::vector<QVChannelBase*>& list) const;
    /// The shared placement of the layered material the layer belongs to,
    /// or null without one.
    QVChannelMaterialMapTransform* getSharedMapTransform() const;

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

    /// Whether the layer is the one a new layered material starts with. A
    /// copy never is: the mark stays with the layer it was set on.
    bool isDefaultLayer() const { return _defaultLayer; }
    void setIsDefaultLayer(bool isDefault) { _defaultLayer = isDefault; }

    /// The layer's texture tokens by texture-factory key, so that a build
    /// asks the texture store once per layer and texture. Builds on render
    /// threads hold the guard of getTextureTokensLock from the look-up to the
    /// insertion; findToken and addToken do not lock. A copied layer starts
    /// with none; entries stay as long as the layer.
    std::unique_lock<KWSpinLock> getTextureTokensLock() const
    {
        return std::unique_lock<KWSpinLock>(_textureTokensLock);
    }
    /// The token under key, or an empty one.
    VxTextureStoreToken findToken(const KWHash128& key) const;
    /// Stores the token under key unless the key is present (the first
    /// token stays).
    void addToken(const KWHash128& key, const VxTextureStoreToken& token) const;

protected:
    /// Makes the four layer pop-ups the layer does not hold yet: the older
    /// type and subtype (1, 2; hidden and not saved), the type (3, items
    /// "Material Layer Selection Enum", hidden) and the subtype (4). The
    /// simple kinds make them first; the compound kinds keep pop-ups of
    /// their own under the same identifiers.
    void makeLayerPopUps();

private:
    bool _defaultLayer = false;
    mutable KWSpinLock _textureTokensLock;
    mutable std::map<KWHash128, VxTextureStoreToken> _textureTokens;
};

/// The nearest texture-map channel above the channel (its parent first), or
/// null.
QV_EXPORT QVChannelMaterialLayerMap* OwningMaterialLayerMapChannel(QVChannelBase* channel);
/// The nearest map placement folder above the channel (its parent first),
/// or null.
QV_EXPORT QVChannelMaterialMapTransform* OwningMaterialMapTransformChannel(QVChannelBase* channel);
