// The footage item's media: opening and binding clips, adopting the media's
// interpretation, and the item's frame rates, durations and media times.

#include <Talvex/CompositorObject/QVFootage.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVMediaRenderReport.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/state/QVProjectPresetManager.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGammaFootage.h>
#include <paramlink/QVChannelUint32.h>
#include <runtime/Bundle.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

const CMTime kFtZero = kCMTimeZero;

/// A rate a user or a file may have set that the item can go by.
bool ftUsableRate(double rate) { return std::isfinite(rate) && rate >= 0.5; }

/// The scene's frames a second; 30 outside a scene or below 1.
double ftSceneRate(const QVScene* scene)
{
    if (!scene)
        return 30.0;
    const double seconds = CMTimeGetSeconds(scene->getFrameDuration());
    const double rate = seconds > 0.0 ? 1.0 / seconds : 0.0;
    return std::isfinite(rate) && rate >= 1.0 ? rate : 30.0;
}

bool ftSceneHasSize(const QVScene* scene, std::int32_t width, std::int32_t height)
{
    if (!scene)
        return false;
    KWRect<double> bounds;
    scene->getSceneBounds(&bounds);
    return bounds.width == width && bounds.height == height;
}

/// The rate a scene shows its frames at: 29.97 for an NTSC 30 (the rate
/// project presets are matched against); 0 without a scene.
double ftSceneDisplayRate(const QVScene* scene)
{
    return scene ? scene->getSettings().getDisplayFrameRate() : 0.0;
}

/// The rate an image sequence (or a still of many frames) takes from the
/// project: a preset of its size (or the scene's own display rate when the
/// scene has that size), else the scene's display rate; `fallback` without
/// either.
double ftProjectRateForSize(const QVScene* scene, std::int32_t width, std::int32_t height, double fallback)
{
    double rate = 0.0;
    if (GetMatchingPresetInfo(width, height, scene, &rate, nullptr, nullptr)) {
        // A scene of the media's own size is the project the media was made
        // for: its rate wins over a preset's of another rate.
        if (ftSceneHasSize(scene, width, height) && ftUsableRate(ftSceneDisplayRate(scene)))
            return ftSceneDisplayRate(scene);
        if (ftUsableRate(rate))
            return rate;
    }
    if (ftUsableRate(ftSceneDisplayRate(scene)))
        return ftSceneDisplayRate(scene);
    return fallback;
}

std::int32_t ftClampSide(std::uint32_t side) { return side > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(side); }

} // namespace

// --- Binding --------------------------------------------------------------------------------

std::int32_t QVFootage::openURL(const KWURL& url, bool guessAlpha, bool gammaFromFile)
{
    std::shared_ptr<FLClip> clip;
    std::string reason;
    std::int32_t status = FLMediaManager::getInstance().open(url, clip, nullptr, true, &reason);
    if (status == kFLNoErr && !clip)
        status = kFLErrBadData;
    if (status == kFLNoErr) {
        _missingFileURL = clip->getURL().getPath();
        _missingReason.clear();
        setClip(std::move(clip), guessAlpha, gammaFromFile, true);
        _fileMissing = false;
    } else {
        _fileMissing = true;
        _missingFileURL = url.getPath();
        _missingReason = QVMediaRenderReport::reasonFor(url.getPath().toUTF8(), reason);
        _missingReportFile = url.getPath().toUTF8();
        if (status == kFLErrUnsupportedFormat)
            _codecMissing = true;
    }
    // The location asked for, which a registered clip may not carry.
    _url = url;
    return status;
}

std::int32_t QVFootage::openCandidate(const std::string& path, bool gammaFromFile)
{
    return openURL(KWURL(KWString(path)), false, gammaFromFile);
}

std::int64_t QVFootage::openMedia()
{
    // One attempt for an item read from a project; a bound clip, present or
    // gone missing since, is for reconnection to replace.
    if (_mediaOpened || _clip)
        return 0;
    std::int32_t result = kFLNoErr;
    bool tried = false;
    // A file at the stored location that does not open says more than the
    // other locations' missing files.
    KWString absoluteFile;
    std::string absoluteReason;
    if (!_absoluteURL.isEmpty()) {
        tried = true;
        const std::string absolute = _absoluteURL.getPath().toUTF8();
        static constexpr std::pair<int, bool> kPlaceholders[] = {{0, false}, {3, false}, {3, true}, {1, false}, {2, false}};
        bool placeholder = false;
        for (const auto& [type, flag] : kPlaceholders) {
            if (!QVImageElement::isDefaultDropZoneFootageForType(_absoluteURL, type, flag))
                continue;
            placeholder = true;
            const KWURL current = QVImageElement::defaultDropZoneFootageForType(type, flag);
            if (_dropZoneMedia)
                _dropZoneFileMissing = true;
            else if (!current.isEmpty())
                result = openURL(current, false, true);
            break;
        }
        if (!placeholder) {
            result = openURL(_absoluteURL, false, false);
            if (result != kFLNoErr) {
                _fileMissing = true;
                absoluteFile = _missingFileURL;
                absoluteReason = _missingReason;
                // Media of the shared content folder of older installations
                // lies in the current content folder now.
                static const std::string kShared = "Users/Shared/Plexa";
                const std::size_t at = absolute.find(kShared);
                if (at != std::string::npos) {
                    const std::string content = QVPreferenceManager::Instance()
                                                    ? QVPreferenceManager::Instance()->getContentPath().toUTF8()
                                                    : std::string();
                    std::string moved = content + absolute.substr(at + kShared.size());
                    result = openCandidate(moved, true);
                    static const std::string kContent = "Content.localized";
                    const std::size_t inContent = moved.find(kContent);
                    if (result != kFLNoErr && inContent != std::string::npos) {
                        moved.replace(inContent, kContent.size(), "Content.localized/Template Media.localized");
                        result = openCandidate(moved, true);
                    }
                }
            }
        }
        // Media inside an application bundle lies in this one's now.
        static const std::string kBundle = "Plexa.app/";
        const std::size_t inBundle = absolute.find(kBundle);
        if (result != kFLNoErr && inBundle != std::string::npos) {
            if (const std::shared_ptr<rt::Bundle> main = rt::Bundle::mainBundle()) {
                std::string base = main->path();
                if (!base.empty() && base.back() != '/')
                    base += '/';
                result = openCandidate(base + absolute.substr(inBundle + kBundle.size()), false);
            }
        }
    }
    if (_fileMissing && !_relativeFileURL.isEmpty()) {
        tried = true;
        result = openURL(_relativeFileURL, false, true);
        if (!_fileMissing)
            _mediaOpened = true;
    } else if (!_fileMissing) {
        _mediaOpened = true;
    }
    // A missing item goes on naming the location its project gives.
    if (_fileMissing && !_absoluteURL.isEmpty())
        _url = _absoluteURL;
    // What a render reports: the stored location, unless only another one
    // found a file (that did not open).
    if (_fileMissing && !absoluteReason.empty() && (absoluteReason != "missing" || _missingReason == "missing")) {
        _missingReportFile = absoluteFile.toUTF8();
        _missingReason = absoluteReason;
    }
    return tried && result != kFLNoErr ? 1 : 0;
}

void QVFootage::show(QVChannelBase* channel, bool visible, bool)
{
    if (channel)
        channel->setFlag(kQVChannelFlagHidden, !visible);
}

void QVFootage::setClip(std::shared_ptr<FLClip> clip, bool guessAlpha, bool gammaFromFile, bool changeFlag)
{
    // The new clip replaces the old one.
    const bool wasMissing = _fileMissing;
    _clip = std::move(clip);
    _textureCache.clear();
    if (!_clip) {
        _fileMissing = true;
        dirty();
        return;
    }
    _url = _clip->getURL();
    _missingFileURL = _clip->getURL().getPath();
    // What the item remembers for when the file goes missing.
    _missingWidth = ftClampSide(_clip->getWidth());
    _missingHeight = ftClampSide(_clip->getHeight());
    const double seconds = _clip->getSeconds();
    _missingDuration = std::isfinite(seconds) && seconds >= 0.0 ? seconds : 0.0;
    _requires32Bit = false;
    _fileMissing = false;
    _codecMissing = false;
    if (_frameRate->getValueAsDouble(kFtZero) == 0.0)
        _initialised = false;
    // An item in a scene takes its media's identity.
    if (getScene())
        _mediaID = KWString(_clip->getMediaID());
    // A sequence's files carry no rate: it takes the project's.
    double mediaRate = _clip->getFrameRate();
    if (_clip->isImageSequence()) {
        // Without a scene of its own (and no preset of its size) the
        // sequence goes by the current document's.
        QVScene* current = getScene() ? nullptr : sceneOrCurrentDocument();
        const double fallback = ftSceneDisplayRate(current);
        const double rate = ftProjectRateForSize(getScene(), _missingWidth, _missingHeight, fallback);
        if (ftUsableRate(rate) && _clip->setFrameRate(rate))
            mediaRate = _clip->getFrameRate();
    }
    // The media's interpretation, unless the user's is kept.
    if (!(wasMissing && _initialised)) {
        _fieldDominance->setValue(kFtZero, static_cast<double>(_clip->getFieldDominance()), changeFlag);
        if (std::fabs(_frameRate->getValueAsDouble(kFtZero) - mediaRate) < 1e-7) {
            if (!_frameRateApplied)
                adjustDurationForChangedFrameRate(changeFlag);
        } else {
            _frameRate->setValue(kFtZero, mediaRate, changeFlag);
            _frameRateApplied = false;
            adjustDurationForChangedFrameRate(changeFlag);
        }
        setPixelAspectRatioFromFile(changeFlag);
        if (gammaFromFile && !_fileMissing) {
            const double gamma = _clip->getGamma();
            _gamma->setValue(kFtZero, gamma > 0.0 ? gamma : kWorkingGamma, false);
        }
        if (guessAlpha)
            guessAlphaFormat(changeFlag);
    }
    // What the inspector shows.
    for (QVChannelBase* channel :
         {static_cast<QVChannelBase*>(_alphaFolder), static_cast<QVChannelBase*>(_alphaType),
          static_cast<QVChannelBase*>(_alphaColor), static_cast<QVChannelBase*>(_invertAlpha),
          static_cast<QVChannelBase*>(_pixelAspectRatio), static_cast<QVChannelBase*>(_fieldDominance),
          static_cast<QVChannelBase*>(_pulldown), static_cast<QVChannelBase*>(_frameRate),
          static_cast<QVChannelBase*>(_crop), static_cast<QVChannelBase*>(_colorSpaceOverride)})
        show(channel, true, changeFlag);
    for (QVChannelBase* channel :
         {static_cast<QVChannelBase*>(_fixedResolution), static_cast<QVChannelBase*>(_fixedWidth),
          static_cast<QVChannelBase*>(_fixedHeight), static_cast<QVChannelBase*>(_useBGColor),
          static_cast<QVChannelBase*>(_bgColor), static_cast<QVChannelBase*>(_gamma),
          static_cast<QVChannelBase*>(_missingIsStill)})
        show(channel, false, changeFlag);
    _missingIsStill->setValue(kFtZero, isStill() ? 1.0 : 0.0, changeFlag);
    // Sound alone: nothing of the picture applies.
    const bool hasVideo = _clip->hasVideo();
    if (!hasVideo) {
        for (QVChannelBase* channel :
             {static_cast<QVChannelBase*>(_alphaFolder), static_cast<QVChannelBase*>(_alphaType),
              static_cast<QVChannelBase*>(_alphaColor), static_cast<QVChannelBase*>(_invertAlpha),
              static_cast<QVChannelBase*>(_pixelAspectRatio), static_cast<QVChannelBase*>(_fieldDominance),
              static_cast<QVChannelBase*>(_pulldown), static_cast<QVChannelBase*>(_frameRate),
              static_cast<QVChannelBase*>(_crop), static_cast<QVChannelBase*>(_gamma),
              static_cast<QVChannelBase*>(_colorSpaceOverride)})
            show(channel, false, changeFlag);
        _alphaColor->setColor(kFtZero, KWColor(0.0f, 0.0f, 0.0f, KWColorSpaceHandle()), changeFlag);
        _invertAlpha->setValue(kFtZero, 0.0, changeFlag);
        _alphaType->setValue(kFtZero, 0.0, changeFlag);
        _pixelAspectRatio->setValue(kFtZero, 1.0, changeFlag);
        _fieldDominance->setValue(kFtZero, 0.0, changeFlag);
        _gamma->setValue(kFtZero, kWorkingGamma, changeFlag);
    }
    // Vector media is drawn at a size the user sets.
    if (!_fileMissing && _clip->isResolutionIndependent()) {
        for (QVChannelBase* channel :
             {static_cast<QVChannelBase*>(_alphaFolder), static_cast<QVChannelBase*>(_alphaType),
              static_cast<QVChannelBase*>(_alphaColor), static_cast<QVChannelBase*>(_invertAlpha),
              static_cast<QVChannelBase*>(_fieldDominance), static_cast<QVChannelBase*>(_pulldown),
              static_cast<QVChannelBase*>(_frameRate), static_cast<QVChannelBase*>(_colorSpaceOverride)})
            show(channel, false, changeFlag);
        for (QVChannelBase* channel :
             {static_cast<QVChannelBase*>(_fixedResolution), static_cast<QVChannelBase*>(_fixedWidth),
              static_cast<QVChannelBase*>(_fixedHeight), static_cast<QVChannelBase*>(_useBGColor),
              static_cast<QVChannelBase*>(_bgColor)})
            show(channel, true, changeFlag);
        _fieldDominance->setValue(kFtZero, 0.0, changeFlag);
    }
    // The colour-space choices are listed only while the override is shown.
    if (!_colorSpaceOverride->testFlag(kQVChannelFlagHidden))
        rebuildColorSpaceOverrideItems();
    // The fixed size of stills.
    if (_clip->getFrameCount() == 1)
        show(_fixedWidth, true, changeFlag), show(_fixedHeight, true, changeFlag);
    if (hasVideo && (_fileMissing || !(_clip->isResolutionIndependent() || _clip->isOpenEXR())) &&
        !_clip->ignoresUserGamma())
        show(_gamma, true, changeFlag);
    const std::uint32_t w = _clip->getWidth(), h = _clip->getHeight();
    // A clip without picture has no aspect ratio to keep.
    if (!(wasMissing && _initialised) && w != 0 && h != 0) {
        if (w > h) {
            const double most = _fixedWidth->getMax();
            const float scale = static_cast<float>(w / most);
            _fixedHeight->setMax(std::trunc(h / scale));
        } else {
            const double most = _fixedHeight->getMax();
            _fixedWidth->setMax(static_cast<float>(w / (h / most)));
        }
        _fixedWidth->setDefaultValue(static_cast<double>(w));
        _fixedHeight->setDefaultValue(static_cast<double>(h));
        _fixedWidth->setValue(kFtZero, static_cast<double>(w), changeFlag);
        _fixedHeight->setValue(kFtZero, static_cast<double>(h), changeFlag);
    }
    // The item is set up now, and notes the file's modification date.
    _initialised = true;
    const std::int32_t date = _clip->getModificationDate();
    if (date != _modificationDate)
        _modificationDate = date;
    dirty();
}

void QVFootage::rebuildColorSpaceOverrideItems()
{
    _colorSpaceOverride->clearStrings();
    _colorSpaceOverride->clearTags();
    std::vector<std::int32_t> tags;
    _colorSpaceOverride->addString(QVLocalizedString("Color Space None"));
    tags.push_back(0);
    std::int32_t group = 0;
    for (const ColorSpaceOverride& entry : getColorSpaceOverrides()) {
        if (!_clip || !_clip->isOverrideColorSpaceSupported(entry.space))
            continue;
        if (entry.group != group) {
            _colorSpaceOverride->addString(QVLocalizedString("Color Space Separator"));
            tags.push_back(0);
        }
        _colorSpaceOverride->addString(QVLocalizedString(entry.nameKey));
        tags.push_back(entry.tag);
        group = entry.group;
    }
    _colorSpaceOverride->setTags(tags);
}

void QVFootage::setClipMinimal(std::shared_ptr<FLClip> clip)
{
    _clip = std::move(clip);
    _textureCache.clear();
    _fileMissing = !_clip;
    if (_clip && getScene())
        _mediaID = KWString(_clip->getMediaID());
    if (_clip) {
        const std::int32_t date = _clip->getModificationDate();
        if (date != _modificationDate)
            _modificationDate = date;
    }
    dirty();
}

void QVFootage::makeClipIdle()
{
    if (const std::shared_ptr<FLClip> clip = _clip)
        clip->makeIdle();
}

void QVFootage::setCachingHint(bool hint)
{
    if (_clip)
        _clip->setCachingHint(hint);
}

bool QVFootage::updateModifiedDate()
{
    if (!_clip)
        return false;
    const std::int32_t date = _clip->getModificationDate();
    if (date == _modificationDate)
        return false;
    _modificationDate = date;
    return true;
}

void QVFootage::guessAlphaFormat(bool changeFlag)
{
    if (!hasMedia())
        return;
    FLClip::AlphaFormat format;
    if (_clip->guessAlphaFormat(0, format) != kFLNoErr)
        return;
    const float matte = format.type == kFLAlphaTypePremultipliedWhite ? 1.0f : 0.0f;
    _alphaType->setValue(kFtZero, static_cast<double>(format.type), changeFlag);
    _alphaColor->setColor(kFtZero, KWColor(matte, matte, matte, KWColorSpaceHandle()), changeFlag);
    _invertAlpha->setValue(kFtZero, format.type != 0 && format.invert ? 1.0 : 0.0, changeFlag);
    format.matte[0] = format.matte[1] = format.matte[2] = matte;
    format.invert = format.type != 0 && format.invert;
    _clip->setAlphaFormat(0, format);
}

void QVFootage::setAlphaFormat(std::int32_t alphaType, const KWColor& matte, bool invert)
{
    if (!_clip)
        return;
    FLClip::AlphaFormat format;
    format.type = alphaType;
    format.matte[0] = matte.getRed();
    format.matte[1] = matte.getGreen();
    format.matte[2] = matte.getBlue();
    format.invert = invert;
    _clip->setAlphaFormat(0, format);
}

void QVFootage::setPixelAspectRatioFromFile(bool changeFlag)
{
    if (_fileMissing)
        return;
    const double fromClip = clipPixelAspectRatio();
    if (fromClip > 0.0) {
        _pixelAspectRatio->setValue(kFtZero, fromClip, changeFlag);
        return;
    }
    double preset = 1.0;
    GetMatchingPresetInfo(_missingWidth, _missingHeight, nullptr, nullptr, &preset, nullptr);
    _pixelAspectRatio->setValue(kFtZero, preset > 0.0 ? preset : 1.0, changeFlag);
    QVScene* scene = getScene();
    if (ftSceneHasSize(scene, _missingWidth, _missingHeight))
        _pixelAspectRatio->setValue(kFtZero, scene->getPixelAspectRatio(), changeFlag);
}

void QVFootage::setGammaFromFile(bool changeFlag)
{
    if (_fileMissing || !_clip)
        return;
    const double gamma = _clip->getGamma();
    _gamma->setValue(kFtZero, gamma > 0.0 ? gamma : kWorkingGamma, changeFlag);
}

void QVFootage::showFixedResolutionParams(bool show)
{
    // A clip still bound to a file gone missing counts as it did.
    const bool visible = show && _clip && _clip->getFrameCount() == 1;
    _fixedWidth->setFlag(kQVChannelFlagHidden, !visible);
    _fixedHeight->setFlag(kQVChannelFlagHidden, !visible);
}

bool QVFootage::getFixedResolutionParamsShown() const { return !_fixedWidth->testFlag(kQVChannelFlagHidden); }

void QVFootage::updateLayerChannels()
{
    // An item outside every scene goes by the current document's: the
    // elements there that name its identifier.
    QVScene* scene = sceneOrCurrentDocument();
    if (!scene)
        return;
    const std::set<std::uint32_t>* dependants = scene->getDependantNodes(getInstanceID());
    if (!dependants)
        return;
    for (std::uint32_t id : *dependants)
        if (auto* element = dynamic_cast<QVImageElement*>(scene->getObject(id)))
            element->updateLayerChannel(false);
}

void QVFootage::replaceCallback()
{
    QVScene* scene = getScene();
    if (!scene)
        return;
    if (_fileMissing)
        scene->reconnectMissingFootageSelected();
    else
        scene->reconnectFootageSelected();
}

void QVFootage::replaceCallbackStub(void* footage)
{
    if (footage)
        static_cast<QVFootage*>(footage)->replaceCallback();
}

// --- Frame rates, durations, times -----------------------------------------------------------

CMTime QVFootage::getRateAsTime(double rate)
{
    if (!std::isfinite(rate) || rate < 0.5)
        return CMTimeMake(0, 256);
    const double n = std::floor(rate + 0.5 + 1e-7);
    const double d = rate - n;
    const auto whole = static_cast<std::int64_t>(std::min(n, 1.0e9));
    if (d > -0.1 && d < 0.0 && (whole == 30 || whole == 24 || whole == 60))
        return CMTimeMake(whole * 256000, 256256);
    return CMTimeMake(whole * 256, 256);
}

double QVFootage::usableUserRate() const
{
    const double user = getUserFrameRate();
    return ftUsableRate(user) ? user : getFrameRate();
}

QVScene* QVFootage::sceneForRates() const { return getScene(); }

QVScene* QVFootage::sceneOrCurrentDocument() const
{
    if (QVScene* scene = getScene())
        return scene;
    QVDocument* current = theApp ? theApp->getCurrentDoc() : nullptr;
    return current ? current->getScene() : nullptr;
}

CMTime QVFootage::getFrameRateAsTime() const { return getRateAsTime(getFrameRate()); }

CMTime QVFootage::getUserFrameRateAsTime() const { return getRateAsTime(getUserFrameRate()); }

double QVFootage::getSeconds() const
{
    if (!hasMedia())
        return getMissingDuration();
    double r = getUserFrameRate();
    if (r == 0.0)
        r = 1.0;
    else if (!ftUsableRate(r))
        r = ftUsableRate(_clip->getFrameRate()) ? _clip->getFrameRate() : 1.0;
    const double f = r - std::floor(r);
    FLVideoDescription description;
    if (_clip->getVideoDescription(description) == kFLNoErr && description.frameCount > 0) {
        const double frames = static_cast<double>(std::max<std::uint64_t>(getFrames(), 1));
        const double rate = 1.0 - f < 0.1 ? std::ceil(r - 0.01) : r;
        return frames / rate;
    }
    return _clip->getSeconds();
}

CMTime QVFootage::getDuration() const
{
    if (!hasMedia()) {
        const auto timescale = static_cast<CMTimeScale>(std::trunc(ftSceneRate(sceneForRates())));
        return CMTimeMakeWithSeconds(getMissingDuration(), timescale);
    }
    const double user = getUserFrameRate();
    if (ftUsableRate(user) && user != _clip->getFrameRate() && _clip->hasVideo()) {
        // Frames at the user's rate, as getFootageTime plays them.
        const CMTime rate = getRateAsTime(user);
        const auto frames = static_cast<std::int64_t>(std::min<std::uint64_t>(_clip->getFrameCount(), INT32_MAX));
        return CMTimeMake(frames * rate.timescale, static_cast<CMTimeScale>(rate.value));
    }
    return _clip->getDuration();
}

double QVFootage::getMaximumDuration() const { return std::ceil(getSeconds() * ftSceneRate(sceneForRates())); }

double QVFootage::getMaximumDuration()
{
    if (isSingleFrame())
        return 1.0;
    QVScene* scene = sceneOrCurrentDocument();
    if (!scene)
        return 1.0;
    return std::ceil(getSeconds() * ftSceneRate(scene));
}

CMTime QVFootage::getNaturalDuration() const { return getTimeExtent().duration; }

void QVFootage::setUserFrameRate(double rate, bool changeFlag)
{
    if (std::fabs(rate - getUserFrameRate()) >= 1e-7) {
        _frameRate->setValue(kFtZero, rate, changeFlag);
        _frameRateApplied = false;
        adjustDurationForChangedFrameRate(changeFlag);
    } else if (!_frameRateApplied) {
        adjustDurationForChangedFrameRate(changeFlag);
    }
}

void QVFootage::adjustDurationForChangedFrameRate(bool changeFlag)
{
    QVScene* scene = sceneOrCurrentDocument();
    if (!scene)
        return;
    const CMTime frame = scene->getFrameDuration();
    const bool single = isSingleFrame();
    const CMTime duration = single ? frame : getDuration();
    const KWTimeRange extent = getTimeExtent();
    if (extent.duration == _naturalDuration || single)
        setTimeExtent(KWTimeRange(kFtZero, duration));
    if (!(duration == frame) && !(_naturalDuration == frame)) {
        if (const std::set<std::uint32_t>* dependants = scene->getDependantNodes(getInstanceID())) {
            const std::set<std::uint32_t> ids = *dependants;
            scene->startCaptureModifiedChannels(QVLocalizedString("Undo Footage Replace"));
            for (std::uint32_t id : ids) {
                auto* element = dynamic_cast<QVImageElement*>(scene->getObject(id));
                if (!element || element->getFootage() != this)
                    continue;
                const KWTimeRange own = element->getTimeExtent();
                // Elements as long as the media was follow it; trimmed ones keep
                // their length.
                // Through the retiming rules, so that a retimed element's
                // speed, loop and dependants follow.
                if (std::fabs(CMTimeGetSeconds(own.duration) - CMTimeGetSeconds(_naturalDuration)) < 1e-4)
                    if (auto* root = dynamic_cast<QVChannelObjectRoot*>(element->getRootChannel()))
                        QVRetimingUtil::SetTimeExtent(root, KWTimeRange(own.start, duration), frame);
            }
            scene->endCaptureModifiedChannels();
        }
    }
    _naturalDuration = duration;
    if (!changeFlag && getScene())
        if (QVDocument* document = getScene()->getDocument())
            document->postNotification(0x1800);
    _frameRateApplied = true;
}

void QVFootage::getFootageTime(const CMTime& sceneTime, CMTime& mediaTime) const
{
    const KWTimeRange extent = getTimeExtent();
    CMTime s = CMTimeMinimum(sceneTime, extent.duration);
    s = CMTimeAdd(s, extent.start);
    s = CMTimeMaximum(s, kFtZero);
    const double media = hasMedia() ? getFrameRate() : 30.0;
    const CMTime mediaR = getRateAsTime(static_cast<float>(media));
    // A user rate the item cannot go by counts as the media's own.
    const double user = getUserFrameRate();
    const CMTime userR = ftUsableRate(user) ? getRateAsTime(static_cast<float>(user)) : mediaR;
    if (mediaR.value == 0 || userR.value == 0) {
        mediaTime = s;
        return;
    }
    mediaTime = KW_CMTimeMultiply64Divide64(s, userR.value * mediaR.timescale, userR.timescale * mediaR.value);
}

// --- Scene hooks --------------------------------------------------------------------------------

void QVFootage::didAddToScene(QVScene* scene)
{
    QVSceneNode::didAddToScene(scene);
    // Sequences (and stills of many frames) take the project's rate; a clip
    // still bound to a missing file counts its remembered frames.
    if (_clip && (_clip->isImageSequence() || (isStill() && getFrames() > 1))) {
        const double rate = scene ? ftProjectRateForSize(scene, _missingWidth, _missingHeight, _clip->getFrameRate())
                                  : _clip->getFrameRate();
        if (ftUsableRate(rate)) {
            // A clip other footage shares, renders may be reading: written
            // only when its rate changes.
            if (_clip->getFrameRate() != rate)
                _clip->setFrameRate(rate);
            setUserFrameRate(rate, false);
        }
    }
    // A clip whose rate follows the project's plays at the scene's, also
    // while still bound to a file gone missing.
    if (scene && _clip && _clip->frameRateFollowsProject()) {
        const double rate = ftSceneRate(scene);
        // The same length in the scene's frames.
        const double clipRate = _clip->getFrameRate();
        const double seconds = clipRate > 0.0 ? static_cast<double>(_clip->getFrameCount()) / clipRate : 0.0;
        if (_clip->getFrameRate() != rate)
            _clip->setFrameRate(rate);
        _clip->setFrameCount(static_cast<std::uint64_t>(std::trunc(seconds * rate)));
        setUserFrameRate(rate, false);
    }
    // Without a pixel aspect of its clip's own, the item takes the scene's.
    if ((!_clip || clipPixelAspectRatio() <= 0.0) && ftSceneHasSize(getScene(), _missingWidth, _missingHeight))
        _pixelAspectRatio->setValue(kFtZero, getScene()->getPixelAspectRatio(), true);
    if (hasMedia())
        _mediaID = KWString(_clip->getMediaID());
    // A natural duration stored as a frame count.
    if (QVScene* own = getScene(); own && _naturalDuration.timescale == 1)
        _naturalDuration = creationDurationAtFrameDuration(_naturalDuration.value, own->getFrameDuration());
    // An item bound before it joined a scene has no extent yet: it takes
    // its media's length, or its frames would all read as the first.
    lengthenEmptyExtent();
}

void QVFootage::lengthenEmptyExtent()
{
    if (getScene() && hasMedia() && _clip->hasVideo() && CMTimeCompare(getTimeExtent().duration, kFtZero) <= 0)
        adjustDurationForChangedFrameRate(true);
}

void QVFootage::didFinishLoadingIntoScene()
{
    QVSceneNode::didFinishLoadingIntoScene();
    if (QVScene* own = getScene(); own && _naturalDuration.timescale == 1)
        _naturalDuration = creationDurationAtFrameDuration(_naturalDuration.value, own->getFrameDuration());
    lengthenEmptyExtent();
}
