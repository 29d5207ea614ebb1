#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Transcode/QVShareKit.h>

#include <runtime/PropertyList.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QVExportSettings;
class QVObjCDocument;
class QVScene;
class QVSharePanel;
class WGButton;
class WGPopUpButton;

namespace ui {
class View;
}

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

/// The render-settings tab of a share: its controls edit the export settings
/// of the document's scene at once (the share manager's snapshot puts them
/// back when the panel is cancelled); it answers the render-settings
/// dictionary, builds the camera list and offers only the colour spaces that
/// the export settings chosen in its panel can write, following the panel's
/// summary and setting.
///
/// Main thread only.
class QV_EXPORT QVShareController {
public:
    /// An item of a pop-up: title, tag, enabled.
    struct Item {
        std::string title;
        std::int32_t tag = 0;
        bool enabled = true;
    };

    /// Contexts the panel's "summary" and "setting" are observed with.
    static const void* const QVSummaryObservationContext;
    static const void* const QVSettingObservationContext;

    /// Colour-space item tags of the colour spaces 3, 6, 7 and -100.
    static std::int32_t itemTagForColorSpec(QVShareColorSpec spec);

    /// Edits the export settings of the document's scene (none without one).
    explicit QVShareController(QVObjCDocument* document);
    ~QVShareController();
    QVShareController(const QVShareController&) = delete;
    QVShareController& operator=(const QVShareController&) = delete;

    QVExportSettings* settings() const { return _tmpSettings; }
    void disallowWideGamut() { _allowWideGamut = false; }
    bool allowsWideGamut() const { return _allowWideGamut; }

    /// The tab's view, loaded (and filled from the settings) on the first
    /// request.
    ui::View* view();
    /// Fills the controls from the settings once the view is made.
    void awakeFromNib();

    /// The panel the tab belongs to (not owned): stored, and its summary and
    /// setting observed from then on.
    void setBaseExportPanel(QVSharePanel* panel);
    QVSharePanel* baseExportPanel() const { return _baseExportPanel; }
    void observeSettings();
    void removeObservers();
    void observeValueForKeyPath(const std::string& keyPath, const rt::PropertyList& newValue,
                                const rt::PropertyList& oldValue, const void* context);

    /// The render-settings dictionary (empty without settings); description
    /// is left as it is.
    rt::PropertyList::Dictionary userInfoAndDescription(std::string* description = nullptr) const;
    /// The same for given settings and gamuts (both 0 without a scene).
    static rt::PropertyList::Dictionary userInfoForSettings(const QVExportSettings& settings, const QVScene* scene);

    /// The camera pop-up's items after the fixed ones: every camera of the
    /// scene, depth first, tagged with its node identifier; on a 360 project
    /// one more, "360 Camera Name" tagged 9, and the settings' camera
    /// becomes 9 (cameraPopUpEnabled then answers false). With the view
    /// loaded the pop-up is rebuilt from them.
    std::vector<Item> buildCameraList();
    bool cameraPopUpEnabled() const { return _cameraPopUpEnabled; }

    /// The colour spaces an export setting can write.
    static std::set<QVShareColorSpec> getValidColorSpecs(const QVShareSetting* setting, bool allowWideGamut);
    /// The setting of the batch's only target: null unless the batch has
    /// exactly one job and that job exactly one target.
    static const QVShareSetting* getWJSetting(const QVShareBatch& batch);
    /// The colour spaces every enabled encoder setting of the batch's only
    /// target allows (empty when the batch has not exactly one job with one
    /// target), with -100 added where the project's own colour space is one
    /// of them.
    std::set<QVShareColorSpec> getSelectedColorSpecs(const QVShareBatch& batch) const;
    static std::set<QVShareColorSpec> getSelectedColorSpecs(const QVShareSetting& setting, bool allowWideGamut,
                                                            const QVScene* scene);
    /// The colour spaces of the panel's batch (none without a panel).
    std::set<QVShareColorSpec> getSelectedColorSpecs() const;

    /// The colour-space pop-up for the colour spaces offered: items 0 to 3
    /// enabled when specs is empty or holds their colour space; the item selected
    /// is the user setting, else 3, else 0, else the first enabled one; the
    /// settings' colour space (not the user setting) becomes the selection.
    /// Answers the four items (and shows them on the pop-up when loaded).
    std::vector<Item> setUpColorSpacePopup(const std::set<QVShareColorSpec>& specs);
    /// The same for the colour spaces of the panel.
    void setUpColorSpacePopup();
    /// The item of the colour space spec: enabled when specs is empty or
    /// holds it (on the pop-up too, when loaded).
    Item setUpOneColorSpacePopupItem(QVShareColorSpec spec, const std::set<QVShareColorSpec>& specs);
    std::int32_t selectedColorSpaceTag() const { return _selectedColorSpaceTag; }
    /// A scene without depth of field shows the depth-of-field pop-up on
    /// its second item (off), disabled.
    void setUpDepthOfField();
    /// Selects the render-quality item that the settings amount to.
    void _updateCustomQualityFromExportSettings();

    // The controls' actions: each writes its setting (when there are
    // settings) and logs it.
    void setResolution();
    void setColor();
    void setColorSpace();
    void setPremultiplyAlpha();
    void setRenderQuality();
    /// Opens the render-quality dialog on the settings, then shows what it
    /// left.
    void setCustomRenderQuality();
    void setFields();
    void setMotionBlur();
    void setFrameBlending();
    void setCamera();
    void setLighting();
    void setShadows();
    void setReflections();
    void setDepthOfField();

    // Outlets the interface file's builder sets.
    std::shared_ptr<ui::View> _view;
    std::shared_ptr<WGPopUpButton> _resolutionPopUp;
    std::shared_ptr<WGPopUpButton> _colorPopUp;
    std::shared_ptr<WGPopUpButton> _colorSpacePopUp;
    std::shared_ptr<WGButton> _premultiplyAlphaButton;
    std::shared_ptr<WGPopUpButton> _renderQualityPopUp;
    std::shared_ptr<WGPopUpButton> _fieldsPopUp;
    std::shared_ptr<WGPopUpButton> _motionBlurPopUp;
    std::shared_ptr<WGPopUpButton> _frameBlendingPopUp;
    std::shared_ptr<WGPopUpButton> _cameraPopUp;
    std::shared_ptr<WGPopUpButton> _lightingPopUp;
    std::shared_ptr<WGPopUpButton> _shadowsPopUp;
    std::shared_ptr<WGPopUpButton> _reflectionsPopUp;
    std::shared_ptr<WGPopUpButton> _depthOfFieldPopUp;

private:
    QVObjCDocument* _objCDoc;
    QVExportSettings* _tmpSettings = nullptr;
    QVSharePanel* _baseExportPanel = nullptr;
    bool _allowWideGamut = true;
    bool _cameraPopUpEnabled = true;
    bool _loaded = false;
    bool _observing = false;
    std::int32_t _selectedColorSpaceTag = 0;
};
