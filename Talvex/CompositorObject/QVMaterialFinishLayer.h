#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>

#include <cstdint>
#include <string>

class SpecularMaterialLayer;

/// A finish layer of a layered material: the sheen of the surface. Its type
/// picks the finish description (polish, enamel, brushed, textured); brushed
/// and textured have subtypes chosen by their "tag". Polish and enamel go
/// through the finish shading operators; brushed and textured append their
/// subtype's layers, polish every highlight and give it its grooves.
///
/// The layer is always named "Material Finish Layer". Its channels are found
/// by identifier (a layer read from a file keeps what it carries; a new
/// layer makes the ones it builds with).
class QV_EXPORT QVMaterialFinishLayer : public QVMaterialCompoundLayer {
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
    };
    /// The finish types, the layer type's values.
    enum FinishType : std::int32_t { kPolish = 0, kEnamel = 1, kBrushed = 2, kTextured = 3, kSpecular = 4 };
    /// The brushing models of the highlights (the renderer's).
    enum AnisotropicModel : std::int32_t { kLinear = 0, kCylindrical = 1, kAngleMap = 2, kIsotropic = 3 };

    /// No parent folder, flags 0; the name given is not used.
    QVMaterialFinishLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialFinishLayer(const QVMaterialFinishLayer& other, QVChannelFolder* parent);
    ~QVMaterialFinishLayer() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// Makes the channels the layer builds with that it does not hold yet.
    void makeFinishChannels();
    /// The finish channels by identifier (see the base).
    bool makeChannelForID(std::uint32_t id) override;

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

private:
    void setupSpecularAngleInfo(const rt::PropertyList& part, LayeredMaterialInfo& info,
                                SpecularMaterialLayer& layer) const;
    void setupSpecularIntensityInfo(const rt::PropertyList& part, LayeredMaterialInfo& info,
                                    SpecularMaterialLayer& layer, double amount) const;
};
