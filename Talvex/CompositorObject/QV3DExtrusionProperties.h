#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFolder.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <utility>

class QVChannel2D;
class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelGradient;
class QVChannelPercent;
class QVChannelRotation3D;
class QVChannelStringEnum;

/// How text becomes a solid: extrusion depth, direction and weight, the
/// bevel profiles and sizes of the front and back edges, the corner style,
/// lighting and self shadows, the reflected environment and how materials
/// are assigned. Every text style holds one; the folder is enabled exactly
/// when the text is 3D.
///
/// The hidden "Hidden Channel" switch (ID 532) records that the folder was
/// enabled at some time: a style writes its materials only once it is set.
/// The folder has no element of its own in a project file; its channels are
/// written as channels of the style.
class QV_EXPORT QV3DExtrusionProperties : public QVChannelFolder {
public:
    enum : std::uint32_t {
        kDepthID = 504,
        kDirectionDeprecatedID = 505,
        kDirectionID = 506,
        kWeightID = 519,
        kFrontProfileID = 500,
        kFrontSizeID = 502,
        kBackProfileID = 501,
        kBackSizeID = 503,
        kCornerStyleID = 524,
        kLightingFolderID = 527,
        kLightingStyleID = 508,
        kLightingIntensityID = 526,
        kSelfShadowsFolderID = 529,
        kSelfShadowsOpacityID = 530,
        kSelfShadowsSoftnessID = 531,
        kEnvironmentFolderID = 512,
        kEnvironmentTypeID = 521,
        kEnvironmentMapSelectionID = 533,
        kEnvironmentMapDeprecatedID = 520,
        kEnvironmentMapOldID = 513,
        kEnvironmentGradientID = 522,
        kEnvironmentIntensityID = 514,
        kEnvironmentReflectivityID = 515,
        kEnvironmentRotationID = 516,
        kEnvironmentContrastID = 517,
        kEnvironmentSaturationID = 525,
        kEnvironmentNormalizationID = 523,
        kAnisotropyEnableID = 534,
        kUnnamedFolderID = 599,
        kAssignmentFolderID = 509,
        kAssignmentModeID = 528,
        kAssignmentModeOldID = 510,
        kAssignmentValueID = 511,
        kUsedID = 532,
    };

    /// The forms differ in three labels: the text style's (no factory) and
    /// the one with a factory and a parent use the table's keys, the
    /// factory's own (no parent) labels the back edge "Corner"; the old map
    /// selection's items.
    enum class Form { kStyle, kFactoryWithParent, kFactory };

    /// The text style's form: the table's keys, the old map selection's items
    /// from "Material Environment Map Selection Enum". Starts disabled. The
    /// folder keeps the channel-folder factory its files were written with
    /// (the extrusion factory is made, on first use, all the same).
    QV3DExtrusionProperties(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags,
                            std::uint32_t options);
    /// With a factory and a parent: the table's keys, old map items
    /// "one; two; three".
    QV3DExtrusionProperties(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                            std::uint64_t flags, std::uint32_t options);
    /// The factory's form (no parent): "Bevel Properties Back Corner Profile"
    /// and "… Back Corner Size", old map items "four; five; six".
    QV3DExtrusionProperties(QVFactory* factory, const KWString& name, std::uint32_t id, std::uint32_t flags);
    /// A copy of `other` and every channel of it; init() does not run again.
    QV3DExtrusionProperties(const QV3DExtrusionProperties& other, QVChannelFolder* parent);
    ~QV3DExtrusionProperties() override;

    QVChannelBase* clone() const override;

    /// The channel's own enable; switching on also sets the usage marker.
    void enable(bool on, bool announce = true) override;
    /// The plain channel reset, not the folder's.
    void reset() override;
    /// The folder's assignment, unless other is this folder.
    virtual QV3DExtrusionProperties& operator=(const QV3DExtrusionProperties& other);
    /// The folder's end of reading; a folder read enabled has its usage
    /// marker set.
    bool parseEnd(KWSerializerReadStream& stream) override;

    /// Whether the folder was ever enabled (the usage marker at time zero).
    bool wasEverEnabled() const;

    /// "Environment Normalization" at time zero from the map selection.
    void environmentSetup();
    /// 0 with the environment folder off, 1 for a gradient environment, 2 for
    /// an image.
    int environmentType() const;
    /// Front edge (width, depth) at t; (0, 0) for the square profile.
    std::pair<double, double> getFrontCornerSize(const CMTime& t) const;
    /// The front's when the back follows it, (0, 0) for the square back.
    std::pair<double, double> getBackCornerSize(const CMTime& t) const;

    QVChannelDouble& getDepthChannel() const { return *_depth; }
    QVChannelEnum& getDirectionChannel() const { return *_direction; }
    QVChannelDouble& getWeightChannel() const { return *_weight; }
    QVChannelEnum& getFrontProfileChannel() const { return *_frontProfile; }
    QVChannel2D& getFrontSizeChannel() const { return *_frontSize; }
    QVChannelEnum& getBackProfileChannel() const { return *_backProfile; }
    QVChannel2D& getBackSizeChannel() const { return *_backSize; }
    QVChannelEnum& getCornerStyleChannel() const { return *_cornerStyle; }
    QVChannelFolder& getLightingFolder() const { return *_lightingFolder; }
    QVChannelEnum& getLightingStyleChannel() const { return *_lightingStyle; }
    QVChannelPercent& getLightingIntensityChannel() const { return *_lightingIntensity; }
    QVChannelFolder& getSelfShadowsFolder() const { return *_selfShadowsFolder; }
    QVChannelPercent& getSelfShadowsOpacityChannel() const { return *_selfShadowsOpacity; }
    QVChannelDouble& getSelfShadowsSoftnessChannel() const { return *_selfShadowsSoftness; }
    QVChannelEnum& getEnvironmentMapSelectionChannel() const { return *_mapSelection; }
    QVChannelFolder& getEnvironmentFolder() const { return *_environmentFolder; }
    QVChannelEnum& getAssignmentModeChannel() const { return *_assignmentMode; }
    QVChannelBool& getUsedChannel() const { return *_used; }

    /// Resets the environment folder; then, inside extrusion properties,
    /// "Environment Normalization" from its map selection.
    static void environmentResetCallback(QVChannelBase* channel, void* context);

private:
    void bindChannels(Form form = Form::kStyle);
    void init();

    QVChannelDouble* _depth = nullptr;
    QVChannelEnum* _directionDeprecated = nullptr;
    QVChannelEnum* _direction = nullptr;
    QVChannelDouble* _weight = nullptr;
    QVChannelEnum* _frontProfile = nullptr;
    QVChannel2D* _frontSize = nullptr;
    QVChannelEnum* _backProfile = nullptr;
    QVChannel2D* _backSize = nullptr;
    QVChannelEnum* _cornerStyle = nullptr;
    QVChannelFolder* _lightingFolder = nullptr;
    QVChannelEnum* _lightingStyle = nullptr;
    QVChannelPercent* _lightingIntensity = nullptr;
    QVChannelFolder* _selfShadowsFolder = nullptr;
    QVChannelPercent* _selfShadowsOpacity = nullptr;
    QVChannelDouble* _selfShadowsSoftness = nullptr;
    QVChannelFolder* _environmentFolder = nullptr;
    QVChannelEnum* _environmentType = nullptr;
    QVChannelEnum* _mapSelection = nullptr;
    QVChannelStringEnum* _mapDeprecated = nullptr;
    QVChannelEnum* _mapOld = nullptr;
    QVChannelGradient* _environmentGradient = nullptr;
    QVChannelPercent* _environmentIntensity = nullptr;
    QVChannelDouble* _reflectivity = nullptr;
    QVChannelRotation3D* _environmentRotation = nullptr;
    QVChannelDouble* _contrast = nullptr;
    QVChannelDouble* _saturation = nullptr;
    QVChannelDouble* _normalization = nullptr;
    QVChannelBool* _anisotropy = nullptr;
    QVChannelFolder* _unnamedFolder = nullptr;
    QVChannelFolder* _assignmentFolder = nullptr;
    QVChannelEnum* _assignmentMode = nullptr;
    QVChannelEnum* _assignmentModeOld = nullptr;
    QVChannelDouble* _assignmentValue = nullptr;
    QVChannelBool* _used = nullptr;
};

/// 0.2 for the "Softbox_Above" and "Woods" environments (selections 7 and
/// 10 at time zero), else 1.
QV_EXPORT double NormalizationForEnvironmentMap(const QVChannelEnum& mapSelection);
