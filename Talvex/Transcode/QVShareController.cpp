#include <Talvex/Transcode/QVShareController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/state/QVColorSpaceKeys.h>

#include <algorithm>
#include <iterator>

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

QVScene* sceneOf(QVObjCDocument* document)
{
    return document && document->getDocument() ? document->getDocument()->getScene() : nullptr;
}

constexpr QVShareColorSpec kTabSpecs[] = {3, 6, 7, -100};

} // namespace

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

QVShareController::QVShareController(QVObjCDocument* document) : _objCDoc(document)
{
    if (QVScene* scene = sceneOf(document))
        _tmpSettings = &scene->getExportSettingsRef();
}

rt::PropertyList::Dictionary QVShareController::userInfoForSettings(const QVExportSettings& s, const QVScene* scene)
{
    const KWColorGamutValue viewGamut = scene ? scene->getSanitizedViewGamut() : 0;
    const KWWorkingGamutValue workingGamut = scene ? scene->getWorkingGamut() : 0;
    rt::PropertyList::Dictionary d;
    d[QVResolutionModeKey] = rt::PropertyList(s.getResolutionMode());
    d[QVColorModeKey] = rt::PropertyList(s.getColorMode());
    d[QVColorSpaceKey] = rt::PropertyList(s.getColorSpace());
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

rt::PropertyList::Dictionary QVShareController::userInfo() const
{
    if (!_tmpSettings)
        return {};
    return userInfoForSettings(*_tmpSettings, sceneOf(_objCDoc));
}

std::vector<QVShareController::Item> QVShareController::buildCameraList()
{
    std::vector<Item> items;
    QVScene* scene = sceneOf(_objCDoc);
    if (!scene)
        return items;
    for (auto it = scene->begin_t<QVCamera>(); it != scene->end_t<QVCamera>(); ++it)
        if (QVCamera* camera = *it)
            items.push_back({camera->getName().toUTF8(), static_cast<std::int32_t>(camera->getInstanceID()), true});
    if (scene->getSettings().is360Project()) {
        items.push_back({QVLocalizedString("360 Camera Name").toUTF8(), 9, true});
        _cameraPopUpEnabled = false;
        if (_tmpSettings)
            _tmpSettings->setCamera(9);
    }
    return items;
}

std::set<QVShareColorSpec> QVShareController::validColorSpecsForSetting(const QVShareSetting* setting,
                                                                        bool allowWideGamut)
{
    std::set<QVShareColorSpec> specs;
    if (!setting)
        return specs;
    if (setting->supportedColorSpaces) {
        for (const QVShareColorSpace& space : *setting->supportedColorSpaces) {
            const QVShareColorSpec spec = space.colorSpec;
            if (spec == 0 || spec == 1 || spec == 2 || spec == -1000 || spec == -100)
                continue;
            if (!allowWideGamut && space.isWideColorGamut)
                continue;
            specs.insert(spec);
        }
        return specs;
    }
    const std::string& codec = setting->videoCodecType;
    if (setting->usesAllSourceProperties || codec.rfind("ap", 0) == 0 || codec == "2vuy" || codec == "v210" ||
        codec == "avc1")
        return {3, 6};
    return {3};
}

std::set<QVShareColorSpec> QVShareController::selectedColorSpecs(const QVShareSetting& setting, bool allowWideGamut,
                                                                 const QVScene* scene)
{
    std::vector<const QVShareSetting*> encoders;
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
    bool firstSet = true;
    for (const QVShareSetting* encoder : encoders) {
        const std::set<QVShareColorSpec> valid = validColorSpecsForSetting(encoder, allowWideGamut);
        if (firstSet) {
            result = valid;
            firstSet = false;
        } else {
            std::set<QVShareColorSpec> both;
            std::set_intersection(result.begin(), result.end(), valid.begin(), valid.end(),
                                  std::inserter(both, both.begin()));
            result.swap(both);
        }
    }
    if (!result.empty() && scene) {
        const KWColorGamutValue view = scene->getSanitizedViewGamut();
        if ((view == 0 && result.count(3)) || (view == 3 && result.count(6)))
            result.insert(-100);
    }
    return result;
}

std::set<QVShareColorSpec> QVShareController::selectedColorSpecs(const QVShareBatch& batch) const
{
    if (batch.jobs.size() != 1 || batch.jobs.front().targets.size() != 1)
        return {};
    return selectedColorSpecs(batch.jobs.front().targets.front().setting, _allowWideGamut, sceneOf(_objCDoc));
}

std::vector<QVShareController::Item> QVShareController::setUpColorSpacePopup(const std::set<QVShareColorSpec>& specs)
{
    static const char* const kTitles[] = {"Rec. 709", "Rec. 2020", "sRGB", "Project Color Space"};
    std::vector<Item> items;
    for (const QVShareColorSpec spec : kTabSpecs) {
        const std::int32_t tag = itemTagForColorSpec(spec);
        items.push_back({kTitles[tag], tag, specs.empty() || specs.count(spec) != 0});
    }
    auto enabled = [&](std::int32_t tag) { return tag >= 0 && tag < 4 && items[std::size_t(tag)].enabled; };
    std::int32_t a = _tmpSettings ? static_cast<std::int32_t>(_tmpSettings->getColorSpaceUserSetting()) : 0;
    if (!specs.empty() && !enabled(a)) {
        if (enabled(3)) {
            a = 3;
        } else if (enabled(0)) {
            a = 0;
        } else {
            a = 0;
            for (const Item& item : items)
                if (item.enabled) {
                    a = item.tag;
                    break;
                }
        }
    }
    _selectedColorSpaceTag = a;
    if (_tmpSettings)
        _tmpSettings->setColorSpace(static_cast<std::uint32_t>(a));
    return items;
}
