#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>
#include <Talvex/CompositorObject/QVMaterialSpecularFinishIF.h>

#include <kernwell/KWSpinLock.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <string>
#include <vector>

class QVLayeredMaterial;
class SpecularMaterialLayer;
struct QVFillSelectionPair;

/// A finish layer of a layered material: the sheen of the surface. Its type
/// picks the finish description (polish, enamel, brushed, textured); brushed
/// and textured have subtypes chosen by their "tag". Polish and enamel go
/// through the finish shading operators; brushed and textured append their
/// subtype's layers, polish every highlight and give it its grooves.
///
/// The layer is always named "Material Finish Layer". Its channels are found
/// by identifier (a layer read from a file keeps what it carries; a new
/// layer makes the ones it builds with).
class QV_EXPORT QVMaterialFinishLayer : public QVMaterialCompoundLayer, public QVMaterialSpecularFinishIF {
public:
    enum : std::uint32_t {
        kGlossinessID = 105,
        kReflectivityID = 106,
        kOpacityID = 107,
        kAnisotropicFolderID = 112,
        kHighlightColorID = 127,
        kBumpDepthID = 128,
        kInvertBumpID = 129,
        kGroovinessID = 130,
        // The hand-made specular kind's channels.
        kSpecularBrightnessID = 119,
        kIntensitySelectionDeprecatedID = 108,
        kIntensityImageDeprecatedID = 121,
        kIntensityImageID = 131,
        kSpecularShininessID = 120,
        kShininessSelectionDeprecatedID = 109,
        kShininessImageDeprecatedID = 122,
        kShininessImageID = 132,
        kMetallicTypeID = 117,
        kMetallicID = 110,
        kMetallicColorID = 118,
        kMetallicImageID = 123,
        kGroovinessDeprecatedID = 116,
        // In the anisotropic folder.
        kAnisotropicSelectionID = 113,
        kAnisotropicSourceID = 125,
        kAnisotropicModeID = 126,
        kAnisotropicAngleImageID = 124,
        kAnisotropicPositionID = 114,
        kAnisotropicOrientationID = 115,
    };
    /// The finish types, the layer type's values.
    enum FinishType : std::int32_t { kPolish = 0, kEnamel = 1, kBrushed = 2, kTextured = 3, kSpecular = 4 };
    /// The brushing models of the highlights (the renderer's).
    enum AnisotropicModel : std::int32_t { kLinear = 0, kCylindrical = 1, kAngleMap = 2, kIsotropic = 3 };

    /// No parent folder, flags 0; the name given is not used.
    QVMaterialFinishLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Appended to `parent` (unless it is null) with the channel flags
    /// given; the name given is not used.
    QVMaterialFinishLayer(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                          std::uint32_t flags);
    /// The same with the finish layer's factory (made on first use).
    QVMaterialFinishLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint32_t flags);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialFinishLayer(const QVMaterialFinishLayer& other, QVChannelFolder* parent);
    ~QVMaterialFinishLayer() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// Makes the channels the layer builds with that it does not hold yet.
    void makeFinishChannels();
    /// The finish channels by identifier (see the base).
    bool makeChannelForID(std::uint32_t id) override;
    /// The channels of the hand-made specular kind (and the deprecated ones
    /// older files carry) that the layer does not hold yet.
    void makeSpecularChannels();
    /// The channels of the anisotropic folder it does not hold yet, in order.
    void makeAnisotropicChannels(QVChannelFolder& folder);
    /// The initialisation of a new layer: the last shown kind none and the
    /// base's pop-ups filled from the finish descriptions.
    void initFinishLayer();
    /// The channels of a new layer in their file order, then initFinishLayer.
    void buildFinishLayer();
    /// The channels the inspector shows for a kind (0 to 4), in order; only
    /// those the layer holds.
    std::vector<QVChannelBase*> getFinishChannels(std::int32_t kind) const;
    /// Hides every kind's channels, then shows the current kind's.
    void layerUIParameterChanged();
    /// Hides every channel of every kind and the compound map transform.
    void hideAllParameters();
    /// Shows the channels of the kind (nothing for a kind without a list).
    void showParametersForType(std::int32_t type);
    /// Whether the channel is one the current kind shows.
    bool usesChannel(const QVChannelBase* channel) const;
    /// The kind whose channels the inspector shows, -1 before the first.
    std::int32_t getLastShownType() const { return _lastShownType; }
    /// The older-file step of parseEnd, on its own: the deprecated
    /// grooviness, maps and selections carried into the current channels
    /// (maps before selections); reflectivity shown, opacity hidden.
    void convertDeprecatedChannels();
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Hands the layered material to the four current maps.
    void fixupImageChannelsOffsetChannel(QVLayeredMaterial* material) override;

    // The specular-finish role (the hand-made specular kind).
    bool isAnisotropyEnabled() const override;
    QVChannelBase* specularMetallicChannel() const override;
    QVChannelBase* anisotropicTransformModeChannel() const override;
    QVChannelBase* anisotropicTransformSourceChannel() const override;
    QVChannelMaterialLayerMap* anisotropicAngleImageChannel() const override;
    QVChannelBase* anisotropicPositionChannel() const override;
    QVChannelBase* anisotropicOrientationChannel() const override;
    QVChannelBase* anisotropicGroovinessChannel() const override;
    QVChannelBase* anisotropicChannel() const override;
    QVChannelBase* brightnessChannel() const override;
    QVChannelBase* shininessChannel() const override;
    QVChannelMaterialLayerMap* specularIntensityImageChannel() const override;
    QVChannelMaterialLayerMap* specularShininessImageChannel() const override;
    QVChannelMaterialLayerMap* specularMetallicImageChannel() const override;
    QVChannelBase* specularMetallicColorChannel() const override;
    QVChannelBase* sharedTransformChannel() const override;
    QVChannelFolder* sequenceChannels() const override;
    QVObjectManipulator* objectManipulator() const override;
    QVChannelBase* specularIntensityImageDeprecatedChannel() const override;
    QVChannelBase* specularShininessImageDeprecatedChannel() const override;
    double anisotropicGrooviness(const CMTime& time) const override;
    void anisotropicPosition(const CMTime& time, KWVector3<double>* position) const override;
    void anisotropicOrientation(const CMTime& time, double* angle) const override;
    int anisotropicGeometrySelection() const override;
    int specularIntensitySelection() const override;
    int specularShininessSelection() const override;
    int specularMetallicSelection() const override;
    double specularIntensity(const CMTime& time) const override;
    double specularShininess(const CMTime& time) const override;
    double specularMetallic(const CMTime& time) const override;

    std::int32_t getFinishType() const;
    void setFinishType(std::int32_t type);
    std::int32_t getFinishSubtype(const CMTime& time) const;
    void setFinishSubtype(std::int32_t subtype);
    /// Channel values at a time (their defaults without the channel).
    double getGlossiness(const CMTime& time) const;
    double getReflectivity(const CMTime& time) const;
    double getFinishOpacity(const CMTime& time) const;
    double getBumpDepth(const CMTime& time) const;
    bool getInvertBump(const CMTime& time) const;
    double getGrooviness(const CMTime& time) const;

    /// The descriptions: the subtypes of the brushed and textured types.
    rt::PropertyList getLayerDescriptions(const CMTime& time) const override;
    /// The finish description of the type, or null (a type the library has
    /// no entry for).
    rt::PropertyList getFinishDescription() const;

    /// The localised "ui name" of every finish description, joined by ";";
    /// made once per layer (under the layer's spin lock) and kept.
    KWString getLayerTypes() const override;
    /// The localised subtype names of the brushed and textured kinds,
    /// joined by ";"; empty for the others.
    KWString getLayerSubTypes() const override;
    /// The subtype pop-up's image names of the brushed and textured kinds.
    KWString getLayerSubTypeImageNames() const override;
    /// The colour a HUD shows: the metallic colour of the specular kind
    /// when its metallic type is 1, the enamel's highlight colour; none
    /// for the others.
    QVChannelBase* getColorChannelForHUD() const override;
    /// Switches the environment components of the specular brightness and
    /// shininess on or off.
    void enableDisableEnvironmentDependentChannels(bool on);

    // Texture placements.
    /// Brushed and textured: the compound map transform's source; the
    /// specular kind: the source of the first image in use; false else.
    bool isAnySharedTransformEnabled() const override;
    /// The step of the compound map transform, then of the intensity,
    /// shininess, metallic and angle images' transforms.
    void updateLocalTransformVisibility() override;
    void setTransformValuesAsDefaults() override;
    /// The image node IDs of the older intensity and shininess images, the
    /// intensity, shininess, angle and metallic images, in that order.
    void getImageNodeIDs(std::vector<std::uint32_t>& ids) const override;
    /// (angle image, anisotropic selection), (metallic image, metallic type).
    void getImageAndFillChannelList(std::vector<QVFillSelectionPair>& list) const override;
    /// A finish sequence folder named like the layer, the layer's ID.
    QVMaterialLayerSequenceFolder* makeMaterialLayerSequenceChannelFolder() const override;

    /// By the description's "ui name": polish, enamel, brushed and textured;
    /// the hand-made specular type and unknown names build nothing.
    void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const override;

    // The three rules of the brushed and textured kinds.
    std::int32_t getAnisoModel(const std::string& kind, const std::string& subtype, const CMTime& time) const;
    double getFinishSpecularIntensity(const std::string& kind, const std::string& subtype,
                                      const rt::PropertyList& part, const CMTime& time) const;
    double getAnisoGrooviness(std::int32_t model, const std::string& subtype, const rt::PropertyList& part,
                              const CMTime& time) const;

    /// The renderer layers of a brushed or textured description: a highlight
    /// only while the material has none.
    void appendBrushedFinishLayers(LayeredMaterialInfo& info, const CMTime& time,
                                   const rt::PropertyList& parts) const;
    /// Builds a brushed or textured finish (see the class comment).
    /// @throws KWNullPointerException without a renderer material.
    void appendBrushedToMaterial(LayeredMaterialInfo& info, const rt::PropertyList& parts, double glossiness,
                                 double reflectivity, double opacity, double grooviness, std::int32_t model,
                                 bool objectWide) const;
    /// The grooves' axis of a linear brushing: T⁻¹ applied to (1, 0, 0), or
    /// (1, 0, 0) when T is singular.
    static KWVector3<double> linearBrushAxis(const KWMatrix44Tmpl<double>& textureTransform);
    /// The cylinder centre of a per-glyph circular brushing: the translation
    /// of S⁻¹ · R⁻¹ · T, with T decomposed in rotation order 4.
    static KWVector3<double> cylinderPoint(const KWMatrix44Tmpl<double>& textureTransform);

    /// Hooks: the bump depth as gain, invert bump; the glossiness as
    /// shininess and the reflectivity as intensity.
    double getBumpGain(const rt::PropertyList& part, const CMTime& time,
                       const LayeredMaterialInfo& info) const override;
    bool getBumpInvert(const rt::PropertyList& part) const override;
    /// The glossiness at the time (the description is not read).
    double getSpecularShininess(const rt::PropertyList& part, const CMTime& time) const override;
    /// The bump depth, at most 1, when the kind shows it; else 1.
    double getSpecularIntensity(const rt::PropertyList& part, const CMTime& time) const override;

private:
    void setupSpecularAngleInfo(const rt::PropertyList& part, LayeredMaterialInfo& info,
                                SpecularMaterialLayer& layer) const;
    void setupSpecularIntensityInfo(const rt::PropertyList& part, LayeredMaterialInfo& info,
                                    SpecularMaterialLayer& layer, double amount) const;

    std::int32_t _lastShownType = -1;
    mutable KWSpinLock _typeNamesLock;
    mutable KWString _typeNames;
};
