#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Transcode/QVShareKit.h>

#include <runtime/PropertyList.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class QVExportSettings;
class QVObjCDocument;
class QVScene;

/// Keys of the render-settings dictionary a share hands to its exporter.
QV_EXPORT extern const char* const QVResolutionModeKey;
QV_EXPORT extern const char* const QVColorModeKey;
QV_EXPORT extern const char* const QVColorSpaceKey;
QV_EXPORT extern const char* const QVRenderQualityModeKey;
QV_EXPORT extern const char* const QVTextRenderQualityKey;
QV_EXPORT extern const char* const QVHighQualityResamplingKey;
QV_EXPORT extern const char* const QVShapeAntialiasingKey;
QV_EXPORT extern const char* const QV3DIntersectionAntialiasingKey;
QV_EXPORT extern const char* const QVFieldsModeKey;
QV_EXPORT extern const char* const QVMotionBlurModeKey;
QV_EXPORT extern const char* const QVFrameBlendingModeKey;
QV_EXPORT extern const char* const QVCameraModeKey;
QV_EXPORT extern const char* const QVLightingModeKey;
QV_EXPORT extern const char* const QVShadowsModeKey;
QV_EXPORT extern const char* const QVReflectionModeKey;
QV_EXPORT extern const char* const QVDepthOfFieldModeKey;
/// Exported as well, but not part of the dictionary.
QV_EXPORT extern const char* const QVLocationModeKey;
QV_EXPORT extern const char* const QVPremultiplyAlphaKey;
QV_EXPORT extern const char* const QVSharpScalingKey;

/// The render-settings tab of a share, without its views: the export
/// settings it edits (the scene's own), the render-settings dictionary, the
/// camera list and which colour spaces the chosen export settings allow.
class QV_EXPORT QVShareController {
public:
    /// An item of a pop-up: title, tag, enabled.
    struct Item {
        std::string title;
        std::int32_t tag = 0;
        bool enabled = true;
    };

    /// Colour-space item tags of the colour spaces 3, 6, 7 and -100.
    static std::int32_t itemTagForColorSpec(QVShareColorSpec spec);

    /// Edits the export settings of the document's scene (none without one).
    explicit QVShareController(QVObjCDocument* document);

    QVExportSettings* settings() const { return _tmpSettings; }
    void disallowWideGamut() { _allowWideGamut = false; }
    bool allowsWideGamut() const { return _allowWideGamut; }

    /// The render-settings dictionary (empty without settings).
    rt::PropertyList::Dictionary userInfo() const;
    /// The same for given settings and gamuts (both 0 without a scene).
    static rt::PropertyList::Dictionary userInfoForSettings(const QVExportSettings& settings, const QVScene* scene);

    /// The camera pop-up's items after the fixed ones: every camera of the
    /// scene, depth first, tagged with its node identifier; on a 360 project
    /// one more, "360 Camera Name" tagged 9, and the settings' camera
    /// becomes 9 (cameraPopUpEnabled then answers false).
    std::vector<Item> buildCameraList();
    bool cameraPopUpEnabled() const { return _cameraPopUpEnabled; }

    /// The colour spaces an export setting can write.
    static std::set<QVShareColorSpec> validColorSpecsForSetting(const QVShareSetting* setting, bool allowWideGamut);
    /// The colour spaces every enabled encoder setting of the batch's only
    /// target allows (empty when the batch has not exactly one job with one
    /// target), with -100 added where the project's own colour space is one
    /// of them.
    std::set<QVShareColorSpec> selectedColorSpecs(const QVShareBatch& batch) const;
    static std::set<QVShareColorSpec> selectedColorSpecs(const QVShareSetting& setting, bool allowWideGamut,
                                                         const QVScene* scene);

    /// The colour-space pop-up for the colour spaces offered: items 0 to 3
    /// enabled when specs is empty or holds their colour space; the item selected
    /// is the user setting, else 3, else 0, else the first enabled one; the
    /// settings' colour space (not the user setting) becomes the selection.
    /// Answers the four items.
    std::vector<Item> setUpColorSpacePopup(const std::set<QVShareColorSpec>& specs);
    std::int32_t selectedColorSpaceTag() const { return _selectedColorSpaceTag; }

private:
    QVObjCDocument* _objCDoc;
    QVExportSettings* _tmpSettings = nullptr;
    bool _allowWideGamut = true;
    bool _cameraPopUpEnabled = true;
    std::int32_t _selectedColorSpaceTag = 0;
};
