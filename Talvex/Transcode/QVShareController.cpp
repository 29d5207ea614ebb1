/*
 * Supplies the render settings of a share as a dictionary and works out which colour spaces its
 * chosen export setting can be written in. setBaseExportPanel() registers two observers on the
 * panel; their changes arrive in observeValueForKeyPath(), which refreshes the colour-space
 * pop-up. The offered spaces come from the panel's batch, through its single setting, to the
 * encoder settings inside it, whose sets are intersected. The document, its scene's settings and
 * the panel are held as plain pointers, so they must stay alive while the controller uses them.
 */
#include <Talvex/Transcode/QVShareController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Transcode/QVShareManager.h>
#include <Talvex/UI/state/QVColorSpaceKeys.h>

#include <algorithm>
#include <iterator>

// A const pointer at namespace scope is private to its source file unless first declared extern,
// so each of these keys needs its declaration in the header to be visible elsewhere.
const char* const QVResolutionModeKey = "QVResolutionMode";
const char* const QVColorModeKey = "QVColorMode";
const char* const QVColorSpaceKey = "QVColorSpace";
const char* const QVRenderQualityModeKey = "QVRenderQualityMode";
const char* const QVTextRenderQualityKey = "QVTextRenderQuality";
const char* const QVHighQualityResamplingKey = "QVHighQualityResampling";
const char* const QVShapeAntialiasingKey = "QVShapeAntialiasing";
const char* const QV3DIntersectionAntialiasingKey = "QV3DIntersectionAntialiasing";
const char* const QVFieldsModeKey = "QVFieldsMode";
const char* const QVMotionBlurModeKey = "QVMotionBlurMode";
const char* const QVFrameBlendingModeKey = "QVFrameBlendingMode";
const char* const QVCameraModeKey = "QVCameraMode";
const char* const QVLightingModeKey = "QVLightingMode";
const char* const QVShadowsModeKey = "QVShadowsMode";
const char* const QVReflectionModeKey = "QVReflectionMode";
const char* const QVDepthOfFieldModeKey = "QVDepthOfFieldMode";
const char* const QVLocationModeKey = "QVLocationMode";
const char* const QVPremultiplyAlphaKey = "QVPremultiplyAlpha";
const char* const QVSharpScalingKey = "QVSharpScaling";

namespace {

// Checks each step of the chain, so callers have a single null to test whether the document, its
// inner document or the scene is absent.
QVScene* sceneOf(QVObjCDocument* document)
{
    return document && document->getDocument() ? document->getDocument()->getScene() : nullptr;
}

} // namespace

// Maps a colour space to its pop-up item, for example 6 to tag 1; -1 means that the pop-up has no
// item for it.
std::int32_t QVShareController::itemTagForColorSpec(QVShareColorSpec spec)
{
    switch (spec) {
    case 3: return 0;
    case 6: return 1;
    case 7: return 2;
    case -100: return 3;
    default: return -1;
    }
}

// Observers compare these contexts by address, not by text, so pass the constants themselves: an
// equal string literal elsewhere may have another address.
const void* const QVShareController::QVSummaryObservationContext = "QVSummaryObservationContext";
const void* const QVShareController::QVSettingObservationContext = "QVSettingObservationContext";

QVShareController::QVShareController(QVObjCDocument* document) : _objCDoc(document)
{
    // Points at the scene's own settings, not a copy, so edits take effect at once. The scene is
    // looked up only here; without one the pointer stays null for the controller's lifetime.
    if (QVScene* scene = sceneOf(document))
        _tmpSettings = &scene->getExportSettingsRef();
}

// The registered callbacks capture this controller, so they must be gone before it is. The panel
// therefore has to be alive here, or have been replaced with null earlier.
QVShareController::~QVShareController() { removeObservers(); }

// --- The view -----------------------------------------------------------------------------------

void QVShareController::setBaseExportPanel(QVSharePanel* panel)
{
    if (panel == _baseExportPanel)
        return;
    // Must come before the pointer changes, because removeObservers() works on the panel stored at
    // that moment. With a null panel, observeSettings() then does nothing and observing simply
    // ends.
    removeObservers();
    _baseExportPanel = panel;
    observeSettings();
}

void QVShareController::observeSettings()
{
    // The flag makes repeated calls harmless: a second registration would deliver each change
    // twice.
    if (!_baseExportPanel || _observing)
        return;
    auto tell = [this](const std::string& keyPath, const rt::PropertyList& newValue, const rt::PropertyList& oldValue,
                       const void* context) { observeValueForKeyPath(keyPath, newValue, oldValue, context); };
    _baseExportPanel->addObserver(this, "summary", QVSummaryObservationContext, tell);
    _baseExportPanel->addObserver(this, "setting", QVSettingObservationContext, tell);
    _observing = true;
}

void QVShareController::removeObservers()
{
    if (!_baseExportPanel || !_observing)
        return;
    // The observer, key path and context repeat those given to addObserver(), so keep the two
    // methods in step.
    _baseExportPanel->removeObserver(this, "summary", QVSummaryObservationContext);
    _baseExportPanel->removeObserver(this, "setting", QVSettingObservationContext);
    _observing = false;
}

void QVShareController::observeValueForKeyPath(const std::string&, const rt::PropertyList& newValue,
                                               const rt::PropertyList& oldValue, const void* context)
{
    // A change of setting refreshes the pop-up without comparing values, since a different setting
    // may allow other colour spaces.
    if (context == QVSettingObservationContext) {
        setUpColorSpacePopup();
        return;
    }
    if (context != QVSummaryObservationContext)
        return;
    // Values that are not strings read as empty text, so going from no value to an empty string
    // counts as no change and skips the redraw.
    auto text = [](const rt::PropertyList& v) { return v.isString() ? v.string() : std::string(); };
    if (text(newValue) == text(oldValue))
        return;
    setUpColorSpacePopup();
    // Only a changed summary redraws the preview, and a panel without a manager is passed over.
    if (QVShareManager* manager = _baseExportPanel ? _baseExportPanel->delegate() : nullptr)
        manager->redrawPreview();
}

std::set<QVShareColorSpec> QVShareController::getSelectedColorSpecs() const
{
    return _baseExportPanel ? getSelectedColorSpecs(_baseExportPanel->batch()) : std::set<QVShareColorSpec>();
}

void QVShareController::setUpColorSpacePopup()
{
    // Nothing is worked out until the pop-up has been loaded; the overload that takes the set does
    // the actual filling.
    if (_colorSpacePopUp)
        setUpColorSpacePopup(getSelectedColorSpecs());
}

// --- Actions ------------------------------------------------------------------------------------

rt::PropertyList::Dictionary QVShareController::userInfoForSettings(const QVExportSettings& s, const QVScene* scene)
{
    const KWColorGamutValue viewGamut = scene ? scene->getSanitizedViewGamut() : 0;
    const KWWorkingGamutValue workingGamut = scene ? scene->getWorkingGamut() : 0;
    rt::PropertyList::Dictionary d;
    d[QVResolutionModeKey] = rt::PropertyList(s.getResolutionMode());
    d[QVColorModeKey] = rt::PropertyList(s.getColorMode());
    d[QVColorSpaceKey] = rt::PropertyList(s.getColorSpace());
    // The number alone does not settle the output space: 3 depends on the scene's view gamut, as
    // in QVMovieExporter::outputColorSpace(), so the gamut is passed along.
    QVAddOutputColorSpaceKeys(d, static_cast<QVExportColorSpace>(s.getColorSpace()), viewGamut);
    QVAddWorkingColorSpaceKeys(d, workingGamut);
    d[QVRenderQualityModeKey] = rt::PropertyList(static_cast<unsigned>(s.getRenderQuality()));
    d[QVTextRenderQualityKey] = rt::PropertyList(static_cast<unsigned>(s.getTextRenderQuality()));
    d[QVHighQualityResamplingKey] = rt::PropertyList(s.getUseHighQualityResampling());
    d[QVShapeAntialiasingKey] = rt::PropertyList(s.getUseShapeAntialiasing());
    d[QV3DIntersectionAntialiasingKey] = rt::PropertyList(s.getUse3DIntersectionAntialiasing());
    d[QVFieldsModeKey] = rt::PropertyList(s.getFieldRenderingMode());
    d[QVMotionBlurModeKey] = rt::PropertyList(s.getMotionBlurMode());
    d[QVFrameBlendingModeKey] = rt::PropertyList(s.getFrameBlendingMode());
    d[QVCameraModeKey] = rt::PropertyList(s.getCamera());
    d[QVLightingModeKey] = rt::PropertyList(s.getLightingMode());
    d[QVShadowsModeKey] = rt::PropertyList(s.getShadowsMode());
    d[QVReflectionModeKey] = rt::PropertyList(s.getReflectionsMode());
    d[QVDepthOfFieldModeKey] = rt::PropertyList(s.getDepthOfFieldMode());
    return d;
}

rt::PropertyList::Dictionary QVShareController::userInfoAndDescription(std::string*) const
{
    if (!_tmpSettings)
        return {};
    return userInfoForSettings(*_tmpSettings, sceneOf(_objCDoc));
}

std::set<QVShareColorSpec> QVShareController::getValidColorSpecs(const QVShareSetting* setting,
                                                                        bool allowWideGamut)
{
    std::set<QVShareColorSpec> specs;
    if (!setting)
        return specs;
    // A setting that lists its colour spaces is judged by that list alone; the codec rules below
    // apply only when there is no list.
    if (setting->supportedColorSpaces) {
        for (const QVShareColorSpace& space : *setting->supportedColorSpaces) {
            const QVShareColorSpec spec = space.colorSpec;
            // -100 is left out because it depends on the scene, which is not known here;
            // getSelectedColorSpecs() adds it afterwards.
            if (spec == 0 || spec == 1 || spec == 2 || spec == -1000 || spec == -100)
                continue;
            if (!allowWideGamut && space.isWideColorGamut)
                continue;
            specs.insert(spec);
        }
        return specs;
    }
    const std::string& codec = setting->videoCodecType;
    // The rfind() call is a prefix test, since it may match only at position 0: "apcn" and "ap4h"
    // pass and get both spaces, while "hvc1" fails and gets only 3.
    if (setting->usesAllSourceProperties || codec.rfind("ap", 0) == 0 || codec == "2vuy" || codec == "v210" ||
        codec == "avc1")
        return {3, 6};
    return {3};
}

std::set<QVShareColorSpec> QVShareController::getSelectedColorSpecs(const QVShareSetting& setting, bool allowWideGamut,
                                                                 const QVScene* scene)
{
    std::vector<const QVShareSetting*> encoders;
    // A setting without parts is its own encoder. With parts but no enabled indexes, all the parts
    // count. The pointers refer into the setting, which must stay unchanged while they are used.
    if (setting.stompSettings.empty()) {
        encoders.push_back(&setting);
    } else if (setting.enabledStompSettingIndexes.empty()) {
        for (const QVShareSetting& part : setting.stompSettings)
            encoders.push_back(&part);
    } else {
        const auto [first, last] = std::minmax_element(setting.enabledStompSettingIndexes.begin(),
                                                       setting.enabledStompSettingIndexes.end());
        for (std::size_t i = *first; i <= *last && i < setting.stompSettings.size(); ++i)
            encoders.push_back(&setting.stompSettings[i]);
    }
    std::set<QVShareColorSpec> result;
    // The first encoder's set is taken whole, because intersecting with the empty starting set
    // would leave nothing.
    bool firstSet = true;
    for (const QVShareSetting* encoder : encoders) {
        const std::set<QVShareColorSpec> valid = getValidColorSpecs(encoder, allowWideGamut);
        if (firstSet) {
            result = valid;
            firstSet = false;
        } else {
            // std::set supplies the sorted order that set_intersection() needs, and the output
            // goes to a separate set because it may not overlap the inputs. {3, 6} and {3} leave
            // {3}.
            std::set<QVShareColorSpec> both;
            std::set_intersection(result.begin(), result.end(), valid.begin(), valid.end(),
                                  std::inserter(both, both.begin()));
            result.swap(both);
        }
    }
    // Done after the intersection, as no encoder's own set contains -100. With view gamut 0, {3,
    // 6} becomes {-100, 3, 6}; with view gamut 3, {3} stays as it is because 6 is absent.
    if (!result.empty() && scene) {
        const KWColorGamutValue view = scene->getSanitizedViewGamut();
        if ((view == 0 && result.count(3)) || (view == 3 && result.count(6)))
            result.insert(-100);
    }
    return result;
}

const QVShareSetting* QVShareController::getWJSetting(const QVShareBatch& batch)
{
    // The sizes are checked first because front() on an empty container is undefined. The pointer
    // returned leads into the batch and is valid only while the batch lives unchanged.
    if (batch.jobs.size() != 1 || batch.jobs.front().targets.size() != 1)
        return nullptr;
    return &batch.jobs.front().targets.front().setting;
}

std::set<QVShareColorSpec> QVShareController::getSelectedColorSpecs(const QVShareBatch& batch) const
{
    // No single target means an empty set, the same answer as when the encoders have no colour
    // space in common.
    const QVShareSetting* setting = getWJSetting(batch);
    return setting ? getSelectedColorSpecs(*setting, _allowWideGamut, sceneOf(_objCDoc)) : std::set<QVShareColorSpec>{};
}
