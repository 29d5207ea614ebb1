#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialBumpIF.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>

#include <cstdint>
#include <string>
#include <vector>

class QVChannelEnum;
class QVChannelMaterialLayerMap;
class QVChannelPercent;

/// A distress layer of a layered material: scratches, stains, dirt, dents,
/// waves, bumps, perforation, wrinkles (each built from its subtype's
/// description in the library's "distress" section) or a bump image of the
/// user's own (built as a bump-map layer). Stains and dirt are painted
/// through a mask that fades in with the opacity; the other kinds take the
/// gain as their strength.
///
/// Its channels are made at construction (and read into from a file); a
/// copy copies them.
class QV_EXPORT QVMaterialDistressLayer : public QVMaterialCompoundLayer, public QVMaterialBumpIF {
public:
    enum : std::uint32_t {
        kGainID = 105,
        kOpacityID = 106,
        kDiffuseGainID = 107,
        kOperatorID = 108,
        kImageID = 109,
    };
    enum DistressKind : std::int32_t {
        kScratches = 0,
        kStains = 1,
        kDirt = 2,
        kDents = 3,
        kWavy = 4,
        kBumps = 5,
        kPerforated = 6,
        kWrinkles = 7,
        kCustomBumps = 8,
    };

    /// No parent folder, flags 0; the name given is not used.
    QVMaterialDistressLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialDistressLayer(const QVMaterialDistressLayer& other, QVChannelFolder* parent);
    ~QVMaterialDistressLayer() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// The description key of a kind ("Scratches" ... "Custom Bumps"); empty
    /// for other values.
    static const char* getDescriptionKey(std::int32_t kind);
    /// The subtype pop-up's image names of a kind (trailing ";" kept).
    static const char* getSubTypeImageNames(std::int32_t kind);

    std::int32_t getDistressType() const;
    void setDistressType(std::int32_t kind);
    std::int32_t getDistressSubtype() const;
    void setDistressSubtype(std::int32_t subtype);
    double getGain(const CMTime& time) const;
    double getDistressOpacity(const CMTime& time) const;

    QVChannelPercent* gainChannel() const;
    QVChannelPercent* opacityChannel() const;

    /// The localised kind list.
    KWString getLayerTypes() const override;
    /// The localised "ui name" of the kind's descriptions, joined with ";";
    /// empty when the kind has fewer than two.
    KWString getLayerSubTypes() const override;
    KWString getLayerSubTypeImageNames() const override;

    rt::PropertyList getLayerDescriptions(const CMTime& time) const override;
    /// Custom bumps as a bump-map layer (below the groups the bump affects);
    /// the other kinds from their description.
    void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const override;
    QVMaterialLayerSequenceFolder* makeMaterialLayerSequenceChannelFolder() const override;

    /// Scratches and dents: the gain within 0..1; the others 1 with a mask,
    /// else the opacity.
    double getOpacity(const rt::PropertyList& part, const CMTime& time,
                      const LayeredMaterialInfo& info) const override;
    /// Stains and dirt: the opacity (per glyph too); the others the part's
    /// gain times the layer's (per glyph too).
    double getBumpGain(const rt::PropertyList& part, const CMTime& time,
                       const LayeredMaterialInfo& info) const override;
    KWPtr<VxMaterialLayer> appendDiffuseLayer(LayeredMaterialInfo& info, const CMTime& time,
                                              const rt::PropertyList& part) const override;
    KWPtr<SpecularMaterialLayer> createSpecularLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                     double intensity, double shininess,
                                                     QVChannelGradientWithTransform* gradient, bool viewDependent,
                                                     bool rotateSide) const override;
    KWPtr<VxMaterialLayer> createAbsorbLayer(LayeredMaterialInfo& info, const CMTime& time,
                                             const rt::PropertyList& asset, float scale, float intensity,
                                             float blackPoint, float whitePoint) const override;
    /// The four mask amounts of an opacity: t(k) = 1 − |3.5·v − k| for
    /// k = 1..4, each within 0..1 (0 below), the first halved.
    static void maskAmounts(double opacity, double out[4]);

    /// The channels the kind uses shown, the others hidden; the third bumps
    /// subtype becomes custom bumps.
    void layerUIParameterChanged();
    /// Custom bumps: whether the bump image's transform has a source.
    bool isAnySharedTransformEnabled() const override;
    /// The compound map transform's step, then the same on the bump image's.
    void updateLocalTransformVisibility() override;
    void setTransformValuesAsDefaults() override;
    void getImageNodeIDs(std::vector<std::uint32_t>& ids) const override;
    /// The bump image, paired with no fill channel.
    void getImageAndFillChannelList(std::vector<QVFillSelectionPair>& list) const override;
    void fixupImageChannelsOffsetChannel(QVLayeredMaterial* material) override;

    bool parseEnd(KWSerializerReadStream& stream) override;

    // The bump role (custom bumps).
    QVChannelMaterialLayerMap* bumpMapImageChannel() const override;
    QVChannelBase* bumpMapDiffuseGainChannel() const override;
    QVChannelBase* bumpMapOperatorChannel() const override;
    QVChannelBase* bumpMapTypePopupChannel() const override;
    QVChannelFolder* sequenceChannels() const override;
    QVObjectManipulator* objectManipulator() const override;
    QVChannelBase* sharedTransformChannel() const override;

private:
    void makeDistressChannels();
    void initDistress();
};

/// Whether any of the material's layers, in order, is a diffuse, flat,
/// absorb or Fresnel renderer layer.
QV_EXPORT bool hasAnOpaqueBaseLayer(const KWPtr<VxLayeredMaterial>& material);
