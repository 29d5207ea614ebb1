#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <runtime/PropertyList.h>

#include <cstdint>
#include <string>

class QVChannelBase;
class QVChannelEnum;
class QVChannelGradientWithTransform;
class QVChannelMaterialMapTransform;
class QVLayeredMaterial;
class VxLayeredMaterial;
class VxMaterialLayer;
class VxTextureFactory;
class VxTextureStoreToken;
class SpecularMaterialLayer;
namespace Tintwork {
class Uniform;
class Sampler2D;
}
namespace Rasterine {
class TextureHandle;
}

/// Where a part's textures lie: the texture transform before composition,
/// its basis, whether the side texture is turned and whether the object is
/// mapped from three sides.
struct QV_EXPORT QVTexturePlacement {
    KWMatrix44Tmpl<double> matrix;
    Tintwork::TextureTransformBasis basis = 0;
    bool rotateSide = false;
    bool triplanar = true;
};

/// The base of the material layers whose look comes from the material
/// description library (substance, paint, finish, distress): the layer's
/// type and subtype select a description, and each of its parts
/// ("diffuse", "specular", "bump", "absorb") becomes one renderer layer of
/// the material being built. The kinds change what is built through the
/// virtual hooks below.
///
/// Channels are found by identifier among the layer's children; a layer
/// that makes them calls makeCompoundChannels (the retired placement
/// channels 100 to 103, hidden, and the map transform 200). Without a map
/// transform the textures are placed by the identity.
class QV_EXPORT QVMaterialCompoundLayer : public QVMaterialLayerBase {
public:
    enum : std::uint32_t {
        kLayerTypeID = 3,
        kSubTypeID = 4,
        kRetiredScaleID = 100,
        kRetiredTranslateID = 101,
        kRetiredRotateID = 102,
        kRetiredPlacementID = 103,
        kMapTransformID = 200,
    };
    /// The second visibility flag (hidden from the inspector).
    static constexpr std::uint64_t kInspectorHiddenFlag = 0x400000;

    QVMaterialCompoundLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Appended to `parent` (unless it is null) with the channel flags given.
    QVMaterialCompoundLayer(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                            std::uint64_t flags);
    QVMaterialCompoundLayer(const QVMaterialCompoundLayer& other, QVChannelFolder* parent);
    ~QVMaterialCompoundLayer() override;

    /// Makes the retired placement channels and the map transform the layer
    /// does not hold yet.
    void makeCompoundChannels();

    /// The map transform (200), or null.
    QVChannelMaterialMapTransform* getMapTransform() const;
    /// Whether the map transform is shown (no 0x400000) and follows the
    /// shared placement (its source non-zero at time zero).
    bool isAnySharedTransformEnabled() const override;
    /// The map transform's own rows follow its source.
    void updateLocalTransformVisibility() override;
    /// The map transform's current values become its defaults.
    void setTransformValuesAsDefaults() override;
    /// The layer type (3) and subtype (4) pop-ups, or null.
    QVChannelEnum* getLayerTypeChannel() const;
    QVChannelEnum* getSubTypeChannel() const;
    /// The layered material that holds the layer, or null.
    QVLayeredMaterial* getOwningMaterial() const;

    /// The build entry: getCurrentLayers at the render time, then appendLayers.
    void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const override;
    /// Builds one renderer layer per part, in order, by its "type"; parts of
    /// any other type are skipped.
    void appendLayers(LayeredMaterialInfo& info, const CMTime& time, const rt::PropertyList& parts) const;
    /// The "layers" of the description the subtype selects: by position
    /// without tags (−1 or past the end: null), else the first whose "tag"
    /// equals the value (none: null).
    virtual rt::PropertyList getCurrentLayers(const CMTime& time) const;
    /// The descriptions of the current layer type; null here.
    virtual rt::PropertyList getLayerDescriptions(const CMTime& time) const;
    /// Gives the subtype pop-up the "tag" of every description of time zero,
    /// unless one of them has none (or there are none).
    void setSubtypeTags() override;
    /// The description `value` selects among `descriptions`: with tags the
    /// first whose "tag" equals it, else the one at that position; null when
    /// none.
    /// The description's number under key (its double value), or fallback
    /// without one.
    static double getDoubleForNumberKey(const std::string& key, const rt::PropertyList& description, double fallback);
    /// The description's boolean under key, or fallback without one.
    static bool getBoolForKey(const std::string& key, const rt::PropertyList& description, bool fallback);
    static rt::PropertyList selectDescription(const rt::PropertyList& descriptions, std::int64_t value,
                                              bool byTag);

    // --- Placement -------------------------------------------------------------

    /// The placement mode of the effective map transform is not 2.
    bool getUseTriplanarMapping(const CMTime& time) const;
    /// The placement mode of the effective map transform is 0.
    bool getShouldRotateSide(const CMTime& time) const;
    /// The layer's texture transform (first two rows times `scale` unless it
    /// is 1) and its basis.
    void getTextureTransform(const LayeredMaterialInfo& info, const CMTime& time, float scale,
                             KWMatrix44Tmpl<double>& matrix, Tintwork::TextureTransformBasis& basis) const;
    /// A part's placement: the transform with the part's "scale", rotate side
    /// = "rotate side" XOR getShouldRotateSide, triplanar from the mode.
    QVTexturePlacement getPartPlacement(const LayeredMaterialInfo& info, const CMTime& time,
                                        const rt::PropertyList& part) const;

    // --- Textures ----------------------------------------------------------------

    /// Takes the factory's token from the material's token cache (made once,
    /// under the cache's lock), sets the map's matrix uniform and the
    /// sampler's placement attributes, then setUpSampler with the asset's
    /// size and transparency. Nothing without an asset file.
    bool acquireTexture(LayeredMaterialInfo& info, const VxTextureFactory& factory, Tintwork::Sampler2D& sampler,
                        const Tintwork::Uniform& matrixUniform, const QVTexturePlacement& placement,
                        const rt::PropertyList& asset) const;
    /// The sampler's texture from the token: its matrix is diag(s, s, s, 1)
    /// followed by a translation of (w/2, h/2); the size uniform is
    /// (−w/2, −h/2, w, h).
    static void setUpSampler(LayeredMaterialInfo& info, const VxTextureStoreToken& token,
                             Tintwork::Sampler2D& sampler, std::uint32_t width, std::uint32_t height,
                             bool transparent, double scale);
    static KWMatrix44Tmpl<double> samplerMatrix(std::uint32_t width, std::uint32_t height, double scale);
    /// The same from a texture of the renderer: a plain 2-D texture is set
    /// directly, any other (a rectangle texture) through a texture image
    /// source in the working colour space. When the sampler checks
    /// transparency, the texture's answer is computed once on the current GL
    /// context and kept in its metadata ('trns', with 'tchk' marking it
    /// known). Nothing for a null texture.
    static void setUpSampler(LayeredMaterialInfo& info, const Rasterine::TextureHandle& texture,
                             Tintwork::Sampler2D& sampler, double scale);

    // --- Part builders (hooks) -------------------------------------------------

    virtual KWPtr<VxMaterialLayer> appendDiffuseLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                      const rt::PropertyList& part) const;
    virtual KWPtr<VxMaterialLayer> appendSpecularLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                       const rt::PropertyList& part) const;
    virtual KWPtr<VxMaterialLayer> appendBumpLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                   const rt::PropertyList& part) const;
    virtual KWPtr<VxMaterialLayer> appendAbsorbLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                     const rt::PropertyList& part) const;

    virtual KWPtr<VxMaterialLayer> createDiffuseLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                      const QVChannelBase* color, const QVChannelBase* sequenceColor,
                                                      double opacity, const rt::PropertyList& asset,
                                                      std::int32_t blendMode, bool rotateSide, float scale,
                                                      double brightness) const;
    virtual KWPtr<VxMaterialLayer> createDiffuseGradientLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                              QVChannelGradientWithTransform* gradient) const;
    virtual KWPtr<SpecularMaterialLayer> createSpecularLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                             double intensity, double shininess,
                                                             QVChannelGradientWithTransform* gradient,
                                                             bool viewDependent, bool rotateSide) const;
    /// A view-dependent highlight's reflection from the description's
    /// "gradient asset" image (used when the layer has no gradient channel).
    void bindGradientAsset(LayeredMaterialInfo& info, SpecularMaterialLayer& layer,
                           const rt::PropertyList& asset) const;
    virtual void setSpecularIntensityMap(LayeredMaterialInfo& info, SpecularMaterialLayer& layer,
                                         const rt::PropertyList& asset, const QVTexturePlacement& placement) const;
    virtual void setSpecularShininessMap(LayeredMaterialInfo& info, SpecularMaterialLayer& layer,
                                         const rt::PropertyList& asset, const QVTexturePlacement& placement) const;
    virtual void setSpecularAngleMap(LayeredMaterialInfo& info, SpecularMaterialLayer& layer,
                                     const rt::PropertyList& asset, const QVTexturePlacement& placement) const;
    virtual KWPtr<VxMaterialLayer> createBumpLayer(LayeredMaterialInfo& info, const CMTime& time, double gain,
                                                   bool invert, const rt::PropertyList& asset, std::int8_t inserts,
                                                   bool rotateSide, float scale, bool isHeightMap) const;
    virtual KWPtr<VxMaterialLayer> createAbsorbLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                     const rt::PropertyList& asset, float scale, float intensity,
                                                     float blackPoint, float whitePoint) const;

    // --- Value hooks -------------------------------------------------------------

    virtual double getBumpGain(const rt::PropertyList& part, const CMTime& time,
                               const LayeredMaterialInfo& info) const;
    virtual bool getBumpInvert(const rt::PropertyList& part) const;
    virtual double getSpecularShininess(const rt::PropertyList& part, const CMTime& time) const;
    virtual double getSpecularIntensity(const rt::PropertyList& part, const CMTime& time) const;
    virtual QVChannelGradientWithTransform* getGradientChannel(const CMTime& time) const;
    virtual const QVChannelBase* getColorChannel(const CMTime& time) const;
    virtual double getOpacity(const rt::PropertyList& part, const CMTime& time,
                              const LayeredMaterialInfo& info) const;
    virtual const QVChannelBase* getMetalShinyPercentChannel() const;
    virtual const QVChannelBase* getSequenceColorChannel() const;
    virtual const QVChannelBase* getSequenceOpacityChannel() const;

    /// Appends a three-component value (the renderer's vec3 inputs).
    static void addVector3(VxLayeredMaterial& material, const Tintwork::Uniform& uniform, double x, double y,
                           double z);

    /// The source identifier of the renderer layers this layer makes.
    std::intptr_t rendererSource() const { return reinterpret_cast<std::intptr_t>(this); }

    /// Carries the retired placement of an older file into the map
    /// transform (once: the retired channels are then hidden).
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// A channel of the file the layer does not hold yet is made (when its
    /// kind knows the identifier, makeChannelForID) and then read, so that a
    /// layer read from a file keeps every channel it carries and no other.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// Makes the layer's channel of that identifier when the kind has one
    /// and the layer does not hold it; here the retired placement channels
    /// and the map transform. Returns whether the layer holds it now.
    virtual bool makeChannelForID(std::uint32_t id);
    /// The retired-channel step of parseEnd, on its own.
    void convertRetiredPlacement();
};

/// Shows a channel in the inspector (clears flag 0x400000) or hides it.
QV_EXPORT void showHideParam(QVChannelBase* channel, bool show);
