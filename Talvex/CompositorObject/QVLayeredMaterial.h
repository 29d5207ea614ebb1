#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <Vantrix/VxTextureStoreToken.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWSpinLock.h>

#include <cstdint>
#include <map>
#include <mutex>

class QVMaterialLayerBase;
class QVChannel2D;
class QVChannelImageWithTransform;
class QVChannelMaterialLayerMap;
class QVChannelMaterialMapTransform;
class QVChannelRotation3D;
class QVChannelScale;
class QVChannelEnum;
class QVMaterialStatistics;
class QVRenderGraphState;
class QVRenderParams;
class VxLayeredMaterial;
class VxMaterial;
struct QVMaterialConstructionInfo;
class QVChannelFolder;
class QVLayeredMaterialSequenceFolder;
class QVMaterialLayersFolder;
class QVMaterialLayerSequenceFolder;

/// A material made of a stack of material layers: the children of its
/// "Material Layers Folder" (ID 100), index 0 the top of the stack. Beside the
/// stack it keeps the "Material Options" folder (107), the shared texture
/// placement (106) that layers' maps may follow instead of their own, and
/// the global placement folder (108) with its randomise choice (109).
///
/// Layers read from a project file are made by the factories the file names
/// and kept with every channel they carry, so that writing the material
/// again gives what was read.
class QV_EXPORT QVLayeredMaterial : public QVMaterialBase {
public:
    enum : std::uint32_t {
        kLayersFolderID = 100,
        kSharedTransformID = 106,
        kOptionsFolderID = 107,
        kGlobalPlacementFolderID = 108,
        kRandomizeSelectionID = 109,
    };
    /// Flags of each layer's folder in a sequence folder: hidden, plus the
    /// two library bits 0x100000000 and 0x200000000.
    static constexpr std::uint64_t kLayerSequenceFolderFlags = 0x300000002ull;

    /// A new material holding the default substance layer.
    QVLayeredMaterial(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The base copy with every layer cloned (the clones are not default
    /// layers).
    QVLayeredMaterial(const QVLayeredMaterial& source, std::uint32_t copyFlags);
    ~QVLayeredMaterial() override;

    QVMaterialLayersFolder& getLayersFolder() const { return *_layers; }
    QVChannelFolder& getOptionsFolder() const { return *_options; }
    QVChannelFolder& getGlobalPlacementFolder() const { return *_globalPlacement; }
    /// The placement the maps of every layer may follow (channel 106).
    QVChannelMaterialMapTransform* getSharedTransform() const { return _sharedTransform; }

    /// Whether some layer has a map that follows the shared placement
    /// (layers asked in stack order, stopping at the first that has).
    bool doAnyLayersUseSharedTransform() const;
    /// Shows the shared placement (flags 0x408000 cleared) while a layer
    /// uses it and hides it (0x408000 set) otherwise; then every layer, in
    /// stack order, shows or hides its maps' own placement rows.
    void updateSharedTransformUIState();
    /// Points the image channels of every layer's maps at the offset they
    /// are placed by (this material's shared placement where they follow it).
    void fixupImageChannelsOffsetChannel();
    /// The shared placement's current values become its defaults, then
    /// every layer's maps' do.
    void setTransformValuesAsDefaults() override;
    /// 1 plus `flag` for a layer (copy, or with `flag` move), 0 for the
    /// options folder, the object manipulator's answer for other channels.
    std::uint32_t getSourceOperationMask(QVChannelBase* channel, bool flag) override;
    /// A layer of the stack goes onto the board as itself (the layer the
    /// stack it is dropped on moves or takes); any other channel as the
    /// base puts it.
    QVPasteEntry* getPasteEntry(QVChannelBase* channel) override;
    /// Before a map's transform source changes, the map's image is bound to
    /// the offset it will be placed by; then the base's answer.
    double channelValueWillBeSet(QVChannel* channel, const CMTime& t, double value) override;
    std::size_t getNumberOfLayers() const;
    QVChannelFolder* getLayer(std::size_t index) const;
    /// The layer's index, 0xFFFFFFFF when it is not in the stack.
    std::uint32_t indexOfLayer(const QVChannelBase* layer) const;
    /// Puts a new substance layer "Material Substance Layer" of type 3
    /// (plastic), marked as the default layer, at index 0, with the next
    /// channel ID. Nothing while the material takes another's settings
    /// (assignMaterial, setPresetFromMaterial).
    void addDefaultLayer();
    /// Deletes every layer still marked as default layer.
    void deleteDefaultLayers();
    /// Whether the material is taking another's settings just now.
    bool isAssigning() const { return _assignDepth > 0; }

    /// Puts the layer at index 0 (the top).
    void pushLayer(QVChannelFolder* layer);
    /// Puts the layer at the end (the bottom).
    void appendLayer(QVChannelFolder* layer);
    /// Before the layer at index; index 0 when index is past the end.
    void insertLayer(QVChannelFolder* layer, std::uint32_t index);
    /// Deletes the layer at index; std::out_of_range past the end.
    void deleteLayer(std::uint32_t index);
    /// Takes the layer at `from` and puts it before (placement 2) or after
    /// (placement 3) the layer that was at `to`. Any other placement changes
    /// nothing (the layer is never taken out and lost). std::out_of_range
    /// unless both indices are in the stack.
    void moveMaterialLayer(std::uint32_t from, std::uint32_t to, std::uint32_t placement);

    /// A new sequence folder named like the material, under parent (may be
    /// null) with channel ID id: one folder per layer, in stack order, named
    /// and numbered like the layer. The caller owns it.
    QVLayeredMaterialSequenceFolder* makeSequenceChannelFolder(QVChannelFolder* parent, std::uint32_t id) const;
    /// The layer's folder in the sequence channel set of the text that uses
    /// the material: the owning style's folder for the layer's index and the
    /// material's index; null without a style, a text, or such a folder.
    QVMaterialLayerSequenceFolder* getSequenceChannelsForMaterialLayer(const QVChannelBase* layer) const;

    /// The renderer material of one object at the render time: a layered
    /// material of the renderer to which the enabled layers append theirs,
    /// bottom first, from the topmost enabled layer that hides the ones below
    /// it (from the bottom layer when none does) up to the top (a material
    /// without layers shades with the default substance of a new material);
    /// then its alpha, shadows-only switch, environment and placement jitter. Safe
    /// from render threads: one material's builds are serialised by its
    /// build lock, and it only reads channel values.
    KWPtr<VxMaterial> makeVxMaterial(const QVRenderParams& params, const QVRenderGraphState& state,
                                     const QVMaterialConstructionInfo& info,
                                     QVMaterialStatistics& statistics) const override;

    /// Sets up the renderer material's environment from the owning style's
    /// 3D extrusion properties: the cube maps of a named set, or the textures
    /// of the environment gradient at the render time, with the environment
    /// uniforms; off (its six environment samplers not in use) without a
    /// style, extrusion properties, an enabled environment, lighting, or
    /// images for the set. The statistics are not touched.
    void setupLayeredMaterialEnvironmentMap(const QVRenderParams& params, const KWPtr<VxLayeredMaterial>& material,
                                            QVMaterialStatistics& statistics) const;

    /// The environment image sets by "Material Environment Map Selection":
    /// the set's name ("Gradient" 0, "-" 1, "Colorful" 2 … "Woods" 10), or
    /// null outside the list.
    /// The first material layer among channel's parents (channel itself
    /// included), or null.
    static QVMaterialLayerBase* layerThatOwnsChannel(QVChannelBase* channel);
    static const char* environmentSetName(std::int32_t index);
    /// The set's normalisation (0.02 "Light_Box", 0.2 "Woods", else 1).
    static double environmentNormalization(std::int32_t index);
    /// The face size of the sharp specular cube map: the texture scale times
    /// the render quality's factor (0.25 for quality 0, 0.5 for 2, else 1),
    /// at least 0.25, times 512.
    static std::int32_t specularEnvironmentFaceSize(float textureScale, std::int32_t renderQuality);
    /// The placement jitter switches (x, y, z) of a randomise selection.
    static void jitterForRandomizeSelection(std::int32_t selection, bool& x, bool& y, bool& z);

    /// Guards the texture-token map; taken after the build lock.
    KWSpinLock& textureTokensLock() const { return _textureTokensLock; }
    /// The token map's lock, held until the holder goes.
    std::unique_lock<KWSpinLock> getTextureTokensLock() const { return std::unique_lock<KWSpinLock>(_textureTokensLock); }
    /// The global placement folder shows the same rows whatever the layers
    /// use: nothing to update.
    void updateGlobalPlacementUIState() {}
    /// The stored token of a texture-factory key, or an empty one. Called
    /// with textureTokensLock held.
    VxTextureStoreToken findToken(const KWHash128& key) const;
    /// Stores a token (an entry for the key stays as it is). Called with
    /// textureTokensLock held.
    void addToken(const KWHash128& key, const VxTextureStoreToken& token) const;

    /// Every channel identifier is fixed.
    bool shouldRenumberChannel(QVChannelBase* channel) override;
    /// After an undo or redo put a layer's type pop-up back by value, the
    /// layer's subtype pop-up takes that type's items again
    /// (QVMaterialLayerBase::syncLayerSubtypeWithType). A whole layer or
    /// folder put back does so through the layers' own assignment.
    void undoDidReplaceChannel(QVChannelBase& channel) override;

    /// Nothing unless the other is a layered material with as many layers
    /// (and at least one): then each layer takes the values of the other's
    /// layer at its index, keeping its own channel ID. The facet assignment
    /// and the rest of the material stay as they are.
    void copyMaterial(const QVMaterialBase& other) override;
    /// Takes the other material's settings, its layer stack included: when
    /// the stacks differ (count, a layer's identifier or kind) this
    /// material's layers go, their behaviours told first, and copies of the
    /// other's take their place; layers that match keep their objects and
    /// take the other's values.
    void copyMaterialAndParts(const QVMaterialBase& other) override;
    /// The other's layer stack (copies of its layers where the stacks
    /// differ), values and placement, then the base's content. The other
    /// must be a layered material (std::bad_cast otherwise).
    void assignMaterial(const QVMaterialBase& other) override;
    /// Similar when the facet assignments are equal at time zero and the
    /// other is a layered material with as many layers, each pair of layers
    /// compound layers of one factory; two materials without layers are
    /// similar.
    bool isSimilarToMaterial(const QVMaterialBase& other) const override;
    /// Every layer's image node IDs, in stack order (top first).
    void getImageNodeIDList(std::vector<std::uint32_t>& list) const override;
    /// Every layer's pairs of image channel and selection, in stack order.
    void getImageAndFillChannelList(std::vector<QVFillSelectionPair>& list) const override;
    /// Takes the other's settings as a preset (assignMaterial, the root keeping
    /// its ID); when the other read a random seed from its file and this
    /// material belongs to a style, the style's seed takes it. The material
    /// is left not edited.
    void setPresetFromMaterial(const QVMaterialBase& other) override;

    /// Into a hash stream (std::bad_cast for any other): the body, then the
    /// texture-resolution factor as a float.
    void calcStaticHash(KWSerializerWriteStream& stream);
    /// The stored static hash is made the same way, so materials of equal
    /// bodies compare equal whatever their names and IDs.
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override;
    /// The channel tree's state at the render time, then the
    /// texture-resolution factor as a float.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;
    /// The base body, then, with `a` and a style as owner, the style's
    /// random seed as "styleJitterRandomSeed".
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    /// The base's factories, then the layers folder's with `flag`.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// The default layers go first: a material read from a file holds the
    /// file's layers and no other.
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// The base's end of reading, then the images of older files moved into
    /// the layers' texture maps (convertDeprecatedImages).
    bool parseEnd(KWSerializerReadStream& stream) override;

    /// Moves every image an older file showed through a layer's image with
    /// its own transform into the layer's texture map, walking the stack from
    /// the bottom up. An image takes part when its old channel is not hidden
    /// and the layer shows it (diffuse, emissive and flat layers with image
    /// selection 2; every bump map; the specular intensity and shininess with
    /// their switch on, the metallic with type 2, the anisotropic angle with
    /// geometry 2). Placements that inherit are multiplied with the ones
    /// below, M becoming T × M; one that does not starts the product again.
    /// The four images of a specular layer share the layer's one transform
    /// and inherit switch: they all get the same placement and the layer
    /// advances the product once. Converted images are hidden, so a second
    /// call (or reading the converted project) changes nothing.
    void convertDeprecatedImages();
    /// Moves one old image into a map: hides the old channel; places the map
    /// by `matrix` when `useMatrix`, else by copies of the offset, rotation
    /// and scale channels given; copies the image, invert, white and black
    /// levels; the map's transform source and mode become 0 and its
    /// placement takes the old placement mode.
    static void copyTransformDeprecatedImageChannels(QVChannelImageWithTransform& deprecated,
                                                     QVChannelMaterialLayerMap& map, bool useMatrix,
                                                     const KWMatrix44Tmpl<double>& matrix, QVChannel2D& offset,
                                                     QVChannelRotation3D& rotation, QVChannelScale& scale);
    /// Whether a "styleJitterRandomSeed" was read, and its value.
    bool hasLoadedSeed() const { return _hasLoadedSeed; }
    std::uint32_t loadedSeed() const { return _loadedSeed; }

    /// A layer dragged onto another layer of the material (position other
    /// than 1): move; otherwise the base's answer.
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t operation, std::uint32_t* result,
                   std::uint32_t* allowedOps, std::uint32_t flags) override;
    /// A layer dropped onto a layer of the material moves before (position
    /// 2) or after (3) it in one "Undo Material Change" step, with a warning
    /// on the standard error stream (text layers move layers across all
    /// their styles instead); otherwise the base's drop.
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t flags,
                              std::uint32_t position, std::uint32_t operation, std::uint32_t dragFlags,
                              const CMTime& t) override;

private:
    void bindChannels();
    /// The inspector set-up of the material's own folders (the controller
    /// classes are not copied with the channels, so copies run it too).
    void setUpFolders();
    /// Raises the assignment depth for its life (however it ends).
    struct AssignScope {
        explicit AssignScope(const QVLayeredMaterial& m) : material(m) { ++material._assignDepth; }
        ~AssignScope() { --material._assignDepth; }
        AssignScope(const AssignScope&) = delete;
        AssignScope& operator=(const AssignScope&) = delete;
        const QVLayeredMaterial& material;
    };

    QVMaterialLayersFolder* _layers = nullptr;
    QVChannelFolder* _options = nullptr;
    QVChannelMaterialMapTransform* _sharedTransform = nullptr;
    QVChannelFolder* _globalPlacement = nullptr;
    QVChannelEnum* _randomizeSelection = nullptr;

    mutable std::int32_t _assignDepth = 0;
    bool _hasLoadedSeed = false;
    std::uint32_t _loadedSeed = 0;
    mutable KWSpinLock _textureTokensLock;
    mutable std::map<KWHash128, VxTextureStoreToken> _textureTokens;
};
