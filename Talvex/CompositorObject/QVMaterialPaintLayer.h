#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>
#include <Talvex/CompositorObject/QVMaterialFresnelIF.h>

#include <kernwell/KWColor.h>

#include <cstdint>

class QVChannelGradientWithTransform;
class QVMaterialPaintLayer;
class VxMaterialLayerUniform;

/// What one paint kind does with a paint layer: which channels the
/// inspector shows and how its renderer layers are appended. Stateless; one
/// shared instance per kind (QVMaterialPaintLayer::getLayer).
class QV_EXPORT QVPaintLayer {
public:
    virtual ~QVPaintLayer();
    virtual bool usesTexture() const;
    virtual bool usesColorType() const;
    virtual bool usesSurfaceType() const;
    virtual bool usesTextureDepth() const;
    /// 104, 105, 106 shown; 107 by usesTextureDepth, 113 by usesColorType,
    /// 115 by usesSurfaceType, 200 by usesTexture; any other ID hidden.
    virtual bool shouldShowChannel(std::uint32_t id, const QVMaterialPaintLayer& layer) const;
    /// Forwards to the paint layer's own build.
    virtual void appendLayersToLayeredMaterial(const QVMaterialPaintLayer& layer,
                                               QVMaterialLayerBase::LayeredMaterialInfo& info) const;
};

class QV_EXPORT QVLatexPaintSmooth : public QVPaintLayer {
public:
    bool usesTexture() const override;
    bool usesSurfaceType() const override;
};

class QV_EXPORT QVLatexPaintTextured : public QVPaintLayer {
public:
    bool usesTexture() const override;
    bool usesSurfaceType() const override;
    bool usesTextureDepth() const override;
};

class QV_EXPORT QVWatercolorPaintLayer : public QVPaintLayer {
public:
    /// The colour type is never shown (watercolour paints with the colour).
    bool shouldShowChannel(std::uint32_t id, const QVMaterialPaintLayer& layer) const override;
};

/// Car paint: a diffuse base coat, a Fresnel mid coat and a nearly white
/// Fresnel clear coat, from one of nine presets that shift the paint
/// colour's hue, saturation and brightness.
class QV_EXPORT QVCarPaintLayer : public QVPaintLayer {
public:
    /// One preset's coats and coefficients. Hue, saturation and brightness
    /// are single precision, as the presets give them.
    struct Preset {
        float baseH, baseS, baseB;
        float midH, midS, midB;
        double glossPivot;
        double midDiffuse, midSpecular, midFace, midExponent;
        double clearSpecular, clearShininess, clearFace, clearExponent;
        float clearH, clearS;
    };
    /// The preset of a car paint type for a paint colour (h, s, b) and a
    /// second colour (h2, s2, b2); types other than 0 to 8 give the default
    /// parameters with both coats in the paint colour. Offsets are applied
    /// without wrapping or clamping.
    static Preset preset(std::int32_t type, float h, float s, float b, float h2, float s2, float b2);
    /// The shininess of glossiness g about the pivot d: 2gd below 0.5,
    /// 1 − 2(1 − g)(1 − d) above, d at 0.5.
    static double shininess(double g, double d);

    bool usesTexture() const override;
    bool usesColorType() const override;
    bool shouldShowChannel(std::uint32_t id, const QVMaterialPaintLayer& layer) const override;
    void appendLayersToLayeredMaterial(const QVMaterialPaintLayer& layer,
                                       QVMaterialLayerBase::LayeredMaterialInfo& info) const override;
};

/// A paint layer of a layered material: smooth latex, textured latex,
/// watercolor or car paint (the layer type). The latex and watercolor kinds
/// build the parts of their description in the library's "paint" section
/// with the paint's colour or gradient, glossiness, alpha and stroke-map
/// gain; car paint builds its three coats, or in its custom mode (type 9)
/// one Fresnel layer from the layer's Fresnel channels.
///
/// The layer is always named "Material Paint Layer". Its channels are made
/// at construction (and read into from a file); a copy copies them.
class QV_EXPORT QVMaterialPaintLayer : public QVMaterialCompoundLayer, public QVMaterialFresnelIF {
public:
    enum : std::uint32_t {
        kCarPaintTypeID = 112,
        kColorTypeID = 113,
        kColorID = 104,
        kColor2ID = 126,
        kGradientID = 114,
        kGlossinessID = 106,
        kSurfaceTypeID = 115,
        kStrokeMapGainID = 107,
        kAlphaID = 105,
        kFresnelDiffuseID = 116,
        kFresnelSpecularID = 117,
        kFresnelShininessID = 118,
        kFresnelFaceID = 119,
        kFresnelEdgeID = 121,
        kFresnelExponentID = 123,
        kOwnedChildID = 125,
    };
    enum PaintKind : std::int32_t { kSmoothLatex = 0, kTexturedLatex = 1, kWatercolor = 2, kCarPaint = 3 };

    /// No parent folder, flags 0; the name given is not used. Makes the
    /// channels, then initPaint.
    QVMaterialPaintLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// The same, appended to `parent` unless it is null.
    QVMaterialPaintLayer(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                         std::uint64_t flags);
    /// With the class's factory (made on first use).
    QVMaterialPaintLayer(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// A copy of `other` (children copied too), appended to `parent` unless
    /// it is null; initPaint is not run.
    QVMaterialPaintLayer(const QVMaterialPaintLayer& other, QVChannelFolder* parent);
    /// Deletes the children with ID 125 first.
    ~QVMaterialPaintLayer() override;

    QVChannelBase* clone() const override;

    /// Ranges, surface items and tags, the Fresnel limits, the type's
    /// default (textured latex) and the pop-ups' images and tags.
    void initPaint();
    /// The surface pop-up takes the "tag" of every texture style, unless one
    /// has none.
    void setTexturedSubtypeTags();
    /// The same from a given list of texture styles.
    void setTexturedSubtypeTags(const rt::PropertyList& styles);

    /// The layer type at time zero.
    std::int32_t getPaintType() const;
    void setPaintType(std::int32_t kind);
    /// The kind object of kinds 0 to 3 (made once).
    /// @throws KWBadIndexException for any other kind.
    static const QVPaintLayer* getLayer(std::int32_t kind);

    /// Channel values at time zero.
    std::int32_t getCarPaintType() const;
    std::int32_t getColorType() const;
    std::int32_t getSurfaceType() const;
    /// At a time.
    double getAlpha(const CMTime& time) const;
    double getGlossiness(const CMTime& time) const;
    double getStrokeMapGain(const CMTime& time) const;

    /// The texture style whose "tag" equals the surface value (a style
    /// without one counts as 0); null when none.
    rt::PropertyList getPaintSurfaceTextureDescription() const;
    /// The part list of the kind (the time is not used).
    rt::PropertyList getCurrentLayers(const CMTime& time) const override;

    /// The paint colour at the render time after the glyph's sequence
    /// colour (nothing is written); the second colour at the render time.
    KWColor getColor(const LayeredMaterialInfo& info) const;
    KWColor getColor2(const LayeredMaterialInfo& info) const;

    /// The colour channel when the colour type is 0, else null.
    QVChannelBase* getColorChannelForHUD() const override;
    bool anyGradientChannels() const override;
    void getGradientChannels(std::vector<QVChannelBase*>& list) const override;

    /// By kind: watercolor first appends its fallback when it is the first
    /// enabled layer; car paint its coats (type 9 a Fresnel layer); the
    /// others their part list.
    void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const override;
    QVMaterialLayerSequenceFolder* makeMaterialLayerSequenceChannelFolder() const override;

    KWPtr<VxMaterialLayer> appendDiffuseLayer(LayeredMaterialInfo& info, const CMTime& time,
                                              const rt::PropertyList& part) const override;
    KWPtr<VxMaterialLayer> appendSpecularLayer(LayeredMaterialInfo& info, const CMTime& time,
                                               const rt::PropertyList& part) const override;
    KWPtr<VxMaterialLayer> createAbsorbLayer(LayeredMaterialInfo& info, const CMTime& time,
                                             const rt::PropertyList& asset, float scale, float intensity,
                                             float blackPoint, float whitePoint) const override;
    /// Maps the part's average texture colour ("avgR", "avgG", "avgB" in
    /// sRGB; default red) onto the paint colour in luma and chroma: the
    /// layer's "textureColorAdjustMatrix" and "averageColor". An average of
    /// no luma gives the identity.
    void setupTextureColorAdjustment(LayeredMaterialInfo& info, const CMTime& time, const rt::PropertyList& part,
                                     const VxMaterialLayerUniform& uniforms) const;
    /// The adjustment matrix for an average a and a paint colour c, both
    /// linear Rec. 709.
    static KWMatrix44Tmpl<double> textureColorAdjustment(const double a[3], const double c[3], double average[3]);
    KWPtr<VxMaterialLayer> createDiffusePaintGradientLayer(LayeredMaterialInfo& info, const CMTime& time,
                                                           QVChannelGradientWithTransform* gradient,
                                                           const rt::PropertyList& asset, bool rotateSide,
                                                           float scale) const;

    double getBumpGain(const rt::PropertyList& part, const CMTime& time,
                       const LayeredMaterialInfo& info) const override;
    double getSpecularShininess(const rt::PropertyList& part, const CMTime& time) const override;
    double getSpecularIntensity(const rt::PropertyList& part, const CMTime& time) const override;
    const QVChannelBase* getColorChannel(const CMTime& time) const override;
    QVChannelGradientWithTransform* getGradientChannel(const CMTime& time) const override;
    double getOpacity(const rt::PropertyList& part, const CMTime& time,
                      const LayeredMaterialInfo& info) const override;
    const QVChannelBase* getSequenceColorChannel() const override;
    const QVChannelBase* getSequenceOpacityChannel() const override;

    /// Shows the channels the kind uses and hides the others.
    void layerUIParameterChanged();
    /// The paint kinds: smooth latex, textured latex, watercolor, car paint.
    KWString getLayerTypes() const override;
    void hideOrShowChannel(const QVPaintLayer& kind, std::uint32_t id);

    /// A kind above 3 reads as 0 with subtype 0; textured latex with surface
    /// 0 as surface 1; the stroke-map gain is never hidden.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// The repair step of parseEnd, on its own.
    void repairStoredValues();

    // The Fresnel role, from the layer's own channels.
    QVChannelBase* colorChannel() const override;
    QVChannelBase* fresnelDiffuseIntensityChannel() const override;
    QVChannelBase* fresnelSpecularIntensityChannel() const override;
    QVChannelBase* fresnelSpecularShininessChannel() const override;
    QVChannelBase* fresnelFaceForegroundChannel() const override;
    QVChannelBase* fresnelEdgeForegroundChannel() const override;
    QVChannelBase* fresnelExponentChannel() const override;
    QVChannelFolder* sequenceChannels() const override;
    QVObjectManipulator* objectManipulator() const override;
    QVChannelBase* getSequenceColorChannelIF() const override;

private:
    void makePaintChannels(bool factoryForm);
    double valueAt(std::uint32_t id, const CMTime& time, double fallback) const;
};

/// The texture styles of textured latex and the styles of smooth latex.
QV_EXPORT rt::PropertyList QVGetPaintTextureStyles();
QV_EXPORT rt::PropertyList QVGetPaintSmoothStyles();
