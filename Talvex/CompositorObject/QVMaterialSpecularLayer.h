#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVMaterialSpecularFinishIF.h>

#include <cstdint>

class QVChannelBool;
class QVChannelColorNoAlpha;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelImageWithTransform;
class QVChannelPercent;
class QVChannelPosition;
class QVChannelPosition3D;
class QVChannelRotation3D;
class QVChannelScale;

/// A specular layer of a layered material: the highlights of the surface.
///
/// Channels (IDs as written to files): 124 the brightness and 125 the
/// shininess, each for the lights and the environment; the intensity,
/// shininess and metallic maps (126, 127, 128) with their switches (101,
/// 104) and the metallic type (121), amount (106) and colour (122); the
/// anisotropy folder 108 with the geometry selection (109), transform
/// source (130) and mode (131), angle map (129), position (110),
/// orientation (111) and grooviness (112). Hidden channels of the older
/// model (100, 102, 103, 105, 107, 113–120, 123) are read from older
/// projects and carried into the current ones once.
class QV_EXPORT QVMaterialSpecularLayer : public QVMaterialLayerBase, public QVMaterialSpecularFinishIF {
public:
    enum : std::uint32_t {
        kBrightnessID = 124,
        kIntensitySelectionID = 101,
        kIntensityDeprecatedID = 100,
        kIntensityImageDeprecatedID = 102,
        kIntensityImageID = 126,
        kShininessID = 125,
        kShininessSelectionID = 104,
        kShininessDeprecatedID = 103,
        kShininessImageDeprecatedID = 105,
        kShininessImageID = 127,
        kMetallicTypeID = 121,
        kMetallicID = 106,
        kMetallicColorID = 122,
        kMetallicImageDeprecatedID = 123,
        kMetallicImageID = 128,
        kShadingID = 107,
        kAnisotropicFolderID = 108,
        kAnisotropicSelectionID = 109,
        kAnisotropicSourceID = 130,
        kAnisotropicModeID = 131,
        kAngleImageDeprecatedID = 120,
        kAngleImageID = 129,
        kAnisotropicPositionID = 110,
        kAnisotropicOrientationID = 111,
        kAnisotropicGroovinessID = 112,
        kImageTransformFolderID = 113,
        kImageInheritID = 114,
        kImagePositionID = 115,
        kImageScaleID = 116,
        kImageRotationID = 117,
        kEnvironmentIntensityID = 118,
        kEnvironmentShininessID = 119,
    };

    /// No parent folder, flags 0; the channels of a new layer.
    QVMaterialSpecularLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (children copied too), appended to `parent` unless it is null.
    QVMaterialSpecularLayer(const QVMaterialSpecularLayer& other, QVChannelFolder* parent);
    ~QVMaterialSpecularLayer() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// Hides the older shading and image-transform channels again, carries
    /// older intensities and shininesses over, then the folder's end.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Once per layer: the old intensity (unless the intensity map is on)
    /// into the lights' brightness and the old environment intensity, scaled
    /// by it, into the environment's; the same for the shininess, unscaled.
    void checkDeprecatedChannels();
    /// Unless the intensity map is on, the lights' brightness takes over
    /// intensity (value and animation) and is shown; the environment's
    /// brightness takes over environmentIntensity, scaled by intensity at
    /// time zero. The sources stay as they are.
    void copyDeprecatedIntensityChannels(QVChannelPercent& intensity, QVChannelDouble& environmentIntensity);
    /// Unless the shininess map is on, the lights' shininess takes over
    /// shininess and is shown; the environment's shininess takes over
    /// environmentShininess, unscaled.
    void copyDeprecatedShininessChannels(QVChannelPercent& shininess, QVChannelDouble& environmentShininess);
    /// The older environment shininess takes over the style's reflectivity
    /// and keeps its own flags.
    void copyDeprecatedEnvironmentChannels(QVChannelDouble& reflectivity) override;
    /// The image nodes of the four older images (intensity, shininess,
    /// metallic, angle), then of the four maps in the same order; an empty
    /// one counts as 0.
    void getImageNodeIDs(std::vector<std::uint32_t>& ids) const override;
    /// The specular renderer layer of the channels at the render time.
    void appendLayersToLayeredMaterial(LayeredMaterialInfo& info) const override;
    /// A new specular sequence folder named and numbered like the layer.
    QVMaterialLayerSequenceFolder* makeMaterialLayerSequenceChannelFolder() const override;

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
    /// The older metallic and anisotropic-angle images (hidden in current files).
    QVChannelImageWithTransform* specularMetallicImageDeprecatedChannel() const { return _metallicImageDeprecated; }
    QVChannelImageWithTransform* anisotropicAngleImageDeprecatedChannel() const { return _angleImageDeprecated; }
    /// The one transform the four older images share: inherit (114),
    /// position (115), scale (116), rotation (117).
    QVChannelEnum& imageTransformInheritChannel() const { return *_imageInherit; }
    QVChannelPosition& imageTransformPositionChannel() const { return *_imagePosition; }
    QVChannelScale& imageTransformScaleChannel() const { return *_imageScale; }
    QVChannelRotation3D& imageTransformRotationChannel() const { return *_imageRotation; }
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

private:
    void bindChannels();
    void initSpecular();

    QVChannelScale* _brightness = nullptr;
    QVChannelBool* _intensitySelection = nullptr;
    QVChannelPercent* _intensityDeprecated = nullptr;
    QVChannelImageWithTransform* _intensityImageDeprecated = nullptr;
    QVChannelMaterialLayerMap* _intensityImage = nullptr;
    QVChannelScale* _shininess = nullptr;
    QVChannelBool* _shininessSelection = nullptr;
    QVChannelPercent* _shininessDeprecated = nullptr;
    QVChannelImageWithTransform* _shininessImageDeprecated = nullptr;
    QVChannelMaterialLayerMap* _shininessImage = nullptr;
    QVChannelEnum* _metallicType = nullptr;
    QVChannelPercent* _metallic = nullptr;
    QVChannelColorNoAlpha* _metallicColor = nullptr;
    QVChannelImageWithTransform* _metallicImageDeprecated = nullptr;
    QVChannelMaterialLayerMap* _metallicImage = nullptr;
    QVChannelEnum* _shading = nullptr;
    QVChannelFolder* _anisotropic = nullptr;
    QVChannelEnum* _anisotropicSelection = nullptr;
    QVChannelEnum* _anisotropicSource = nullptr;
    QVChannelEnum* _anisotropicMode = nullptr;
    QVChannelImageWithTransform* _angleImageDeprecated = nullptr;
    QVChannelMaterialLayerMap* _angleImage = nullptr;
    QVChannelPosition3D* _anisotropicPosition = nullptr;
    QVChannelRotation3D* _anisotropicOrientation = nullptr;
    QVChannelPercent* _grooviness = nullptr;
    QVChannelFolder* _imageTransform = nullptr;
    QVChannelEnum* _imageInherit = nullptr;
    QVChannelPosition* _imagePosition = nullptr;
    QVChannelScale* _imageScale = nullptr;
    QVChannelRotation3D* _imageRotation = nullptr;
    QVChannelDouble* _environmentIntensity = nullptr;
    QVChannelDouble* _environmentShininess = nullptr;
};
