#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>
#include <Talvex/CompositorObject/QVMaterialGenericSubstanceIF.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>

#include <cstdint>
#include <vector>

class QVChannel;
class QVChannelBase;

/// A substance layer of a layered material: the base substance of a 3D
/// object. Its channels are found by identifier among the layer's children;
/// a new layer holds all of them (a layer read from a project file also
/// keeps the older selections it carries).
///
/// The generic and flat kinds go through the lit and unlit colour layers of
/// the generic-substance role (colour, gradient or image, brightness,
/// alpha, edge and operator); every other kind is built from the description
/// of its subtype in the material description library, plastic's diffuse
/// from its gradient when its colour type is 1, metal over an absorb layer
/// of its thickness.
class QV_EXPORT QVMaterialSubstanceLayer : public QVMaterialCompoundLayer, public QVMaterialGenericSubstanceIF {
public:
    /// Substance types, the value of the layer-type channel.
    enum SubstanceType : std::int32_t {
        kConcrete = 0,
        kFabric = 1,
        kMetal = 2,
        kPlastic = 3,
        kStone = 4,
        kWood = 5,
        kFlat = 6,
        kNone = 7,
        kGeneric = 8,
    };
    enum : std::uint32_t {
        kLayerTypeID = 3,
        kSubTypeID = 4,
        kGenericSelectionID = 113,
        kMetalShinyPercentID = 109,
        kPlasticColorTypeID = 105,
        kColorID = 106,
        kGenericBrightnessID = 111,
        kFlatIntensityID = 115,
        kGenericAlphaID = 112,
        kMetalGradientID = 108,
        kBumpGainID = 110,
        kThicknessID = 120,
        kLegacySelectionID = 1,
        kLegacySubselectionID = 2,
        kPlasticGradientID = 107,
        kGenericImageID = 114,
        kFlatEdgeFolderID = 116,
        kFlatEdgeAmountID = 117,
        kFlatOperatorID = 118,
        kFlatEdgeInvertID = 119,
    };
    /// The subtype a newly chosen type starts at: 9 for stone, else 0.
    std::int32_t getDefaultSublayerType(std::int32_t type) const override;
    /// The description key of a type ("Concrete" ... "Generic"); empty for 7
    /// and unknown types.
    static const char* getDescriptionKey(std::int32_t type);

    /// No parent folder, flags 0. Whatever the name given, the layer is named
    /// "Material Substance Layer" (localised). A new layer is Plastic with
    /// every channel of the kinds at its default.
    QVMaterialSubstanceLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Appended to `parent` (unless it is null) with the channel flags given.
    QVMaterialSubstanceLayer(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                             std::uint32_t flags);
    /// The same with the substance layer's factory (made on first use).
    QVMaterialSubstanceLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint32_t flags);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialSubstanceLayer(const QVMaterialSubstanceLayer& other, QVChannelFolder* parent);
    ~QVMaterialSubstanceLayer() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// Makes the channels the layer shades with that it does not hold yet:
    /// the layer type (3, Plastic), the colour (0.8 grey), the generic
    /// selection (0), the plastic colour type (0), the brightness (1, 1) and
    /// the alpha (1).
    void makeShadingChannels();
    /// Every channel of a substance layer the layer does not hold yet, in
    /// the order of the inspector (what a layer made in the inspector has):
    /// the generic selection, the metal gradient (hidden) and shininess, the
    /// plastic colour type, colour and gradient, the generic image and
    /// brightness, the thickness, the bump gain, the flat intensity, the
    /// alpha, the edge folder (amount, invert) and the flat operator.
    void makeAllSubstanceChannels();

    /// The map transform's scale 1 by 1 at time zero and the type's default
    /// Plastic.
    void setDefaults();
    /// The generic image's wrap mode 1 at time zero.
    void setDefaultImageChannelValues();
    /// The layer's set-up: the base's pop-ups and folder (initBase), the
    /// bump gain's range, the shininess default, the thickness and brightness
    /// components, the generic image's inspector set-up, the gradients kept
    /// out of the root, the metal gradient hidden, the edge folder off.
    void initSubstance();

    /// The layer type at time zero (Plastic when the layer holds none).
    std::int32_t getSubstanceType() const;
    /// The layer's setLayerType: the subtype starts at the new type's
    /// default, with the new type's items.
    void setSubstanceType(std::int32_t type);
    /// The generic selection and the plastic colour type at time zero.
    std::uint32_t getGenericColorType() const;
    std::uint32_t getPlasticColorType() const;
    void setPlasticColorType(std::uint32_t type);
    void setGenericColorType(std::uint32_t type);

    // --- The generic-substance role ------------------------------------------------------

    /// None: a substance has no channels of older versions of the role.
    QVChannelBase* intensityDeprecatedChannel() const override;
    QVChannelBase* imageDeprecatedChannel() const override;
    QVChannelBase* environmentIntensityChannel() const override;
    /// "Material Plastic Color", or null.
    QVChannelBase* colorChannel() const override;
    /// "Material Generic Alpha", or null.
    QVChannelBase* alphaChannel() const override;
    /// "Material Plastic Gradient".
    QVChannelBase* gradientChannel() const override;
    /// "Material Generic Image".
    QVChannelMaterialLayerMap* imageChannel() const override;
    /// The layered material's shared map transform.
    QVChannelBase* sharedTransformChannel() const override;
    /// "Material Generic Brightness", or null.
    QVChannelBase* brightnessChannel() const override;
    /// "Material Generic Selection".
    QVChannelBase* selectionChannel() const override;
    /// The edge folder, its amount and its invert switch.
    QVChannelBase* edgeChannel() const override;
    QVChannelBase* edgeAmountChannel() const override;
    QVChannelBase* edgeInvertChannel() const override;
    /// "Material Flat Operator Selection", "Material Flat Intensity".
    QVChannelBase* flatOperatorChannel() const override;
    QVChannelBase* flatIntensityChannel() const override;
    /// The layer's sequence folder.
    QVChannelFolder* sequenceChannels() const override;
    QVObjectManipulator* objectManipulator() const override;
    /// The colour (1) and opacity (2) channels of the layer's sequence folder.
    QVChannelBase* getSequenceColorChannelIF() const override;
    QVChannelBase* getSequenceOpacityChannelIF() const override;
    using QVMaterialGenericSubstanceIF::getColor;
    /// The colour at a time (0.8 grey without a colour channel).
    KWColor getColor(const CMTime& time) const;

    /// Generic: the role's lit colour layer; Flat: its unlit one; Metal: the
    /// absorb layer, then like every other kind (but 7, none) the layers the
    /// subtype's description lists (Plastic's: a diffuse part and a
    /// highlight of the subtype's intensity and shininess, the textured one
    /// with its bump).
    void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const override;
    /// Plastic of colour type 1: a diffuse layer of the plastic gradient (the
    /// description's diffuse settings unused) of the plastic's opacity;
    /// otherwise the compound one.
    KWPtr<VxMaterialLayer> appendDiffuseLayer(LayeredMaterialInfo& info, const CMTime& time,
                                              const rt::PropertyList& part) const override;
    KWPtr<VxMaterialLayer> appendSpecularLayer(LayeredMaterialInfo& info, const CMTime& time,
                                               const rt::PropertyList& part) const override;
    /// A new substance sequence folder named and numbered like the layer.
    QVMaterialLayerSequenceFolder* makeMaterialLayerSequenceChannelFolder() const override;
    /// False for metal, flat and generic, true for every other type.
    bool blocksMaterialsBelow() const override;


    /// The subtype at time zero.
    std::int32_t getSubstanceSubtype() const;
    void setSubstanceSubtype(std::int32_t subtype);
    /// The descriptions of the layer's type (none for 7).
    rt::PropertyList getLayerDescriptions(const CMTime& time) const override;
    /// Metal: an absorb layer of colour 0.5 grey, diffuse intensity thickness
    /// (diffuse) × alpha, specular intensity alpha × thickness (specular),
    /// alpha 1. @throws KWNullPointerException without a renderer material.
    KWPtr<VxMaterialLayer> appendMetalAbsorbLayer(LayeredMaterialInfo& info) const;
    /// Hooks of the description build.
    double getBumpGain(const rt::PropertyList& part, const CMTime& time,
                       const LayeredMaterialInfo& info) const override;
    double getSpecularShininess(const rt::PropertyList& part, const CMTime& time) const override;
    double getSpecularIntensity(const rt::PropertyList& part, const CMTime& time) const override;
    QVChannelGradientWithTransform* getGradientChannel(const CMTime& time) const override;
    const QVChannelBase* getColorChannel(const CMTime& time) const override;
    const QVChannelBase* getMetalShinyPercentChannel() const override;
    /// Plastic: "Material Generic Alpha" at the time, for a glyph times its
    /// sequence opacity (so a sequence behaviour fades plastic glyphs); every
    /// other type the compound layer's 1.
    double getOpacity(const rt::PropertyList& part, const CMTime& time,
                      const LayeredMaterialInfo& info) const override;
    const QVChannelBase* getSequenceColorChannel() const override;
    const QVChannelBase* getSequenceOpacityChannel() const override;

    /// An older file's type numbering (legacy selection 7 becomes 6, 6
    /// becomes 8) carried into the type and subtype channels; the compound
    /// layer's retired placement is not converted for a substance.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// The renumbering step of parseEnd, on its own.
    void convertLegacySelection();

    // --- Names, colours, gradients, images and placements -------------------------------

    /// The localised type list; for Concrete to Wood the type's localised
    /// sub-type list (none for the others); the sub-types' picture names.
    KWString getLayerTypes() const override;
    KWString getLayerSubTypes() const override;
    KWString getLayerSubTypeImageNames() const override;
    /// The colour the HUD edits: Plastic's colour while its colour type is 0,
    /// Flat's and Generic's while their selection is 0; none otherwise.
    QVChannelBase* getColorChannelForHUD() const override;
    /// Whether the current type colours with its gradient (Plastic colour type
    /// 1, Flat and Generic selection 1), and that gradient.
    bool anyGradientChannels() const override;
    void getGradientChannels(std::vector<QVChannelBase*>& list) const override;
    /// The compound answer, or Flat's and Generic's image when they use it and
    /// it follows the shared placement.
    bool isAnySharedTransformEnabled() const override;
    void updateLocalTransformVisibility() override;
    void setTransformValuesAsDefaults() override;
    void fixupImageChannelsOffsetChannel(QVLayeredMaterial* material) override;
    void getImageNodeIDs(std::vector<std::uint32_t>& ids) const override;
    void getImageAndFillChannelList(std::vector<QVFillSelectionPair>& list) const override;
    /// Switches the environment component of the generic brightness.
    void enableDisableEnvironmentDependentChannels(bool on);

    // --- The inspector ------------------------------------------------------------------

    /// The channels the inspector shows for a type (0 to 8), in order;
    /// empty for other types. Only the channels the layer holds.
    std::vector<QVChannelBase*> getSubstanceChannels(std::int32_t type) const;
    /// Hides the channels of every type, then shows those of the current
    /// type, with the metal and plastic rules and the bump gain named for
    /// the type.
    void layerUIParameterChanged();
    void updateUI();
    void hideAllParameters();
    void showParametersForSubstance(std::int32_t type);
    void updateMetalUI(std::int32_t subtype);
    void updatePlasticUI(std::uint32_t colorType);
    /// The metal subtype the inspector was last set up for; −1 at first and
    /// after a reset to defaults.
    std::int32_t getRememberedMetalSubtype() const { return _metalSubtype; }
    void resetToDefault() override;

    // --- Metal presets ------------------------------------------------------------------

    /// Before the subtype (of a metal) or the type changes: the metal
    /// preset of the subtype is loaded.
    double channelValueWillBeSet(QVChannel* channel, const CMTime& time, double value);
    /// The reflection gradient and shininess of the metal description at
    /// `index` (its view-dependent highlights'; "CustomMetalGradient" leaves
    /// the user's gradient). The material's "Is Edited" state is kept.
    void overwriteMetalGradientChannel(std::int32_t index);
    /// Whether a change of channel recolours the metal gradient: the
    /// subtype channel of a metal layer.
    bool channelChangeWillModifyMetalGradient(const QVChannelBase* channel) const;
    /// The metal gradient channel, or null.
    QVChannelBase* metalGradient() const;
    QVChannelBase* thicknessChannel() const;

private:
    /// The channels of a new layer in their file order, then the set-up.
    void buildSubstanceLayer();
    QVChannelMaterialLayerMap* genericImageChannel() const;
    std::int32_t _metalSubtype = -1;
    /// The shading channels, the subtype, the metal and the bump-gain
    /// channels and the legacy selections, by identifier (see the base).
    bool makeChannelForID(std::uint32_t id) override;
};
