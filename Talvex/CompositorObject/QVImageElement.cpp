/*
 * Puts a still, a movie or a document page into the scene. It keeps the channels that say which
 * media is shown, how it is retimed and how a drop zone frames it, and builds the picture from
 * them. Both constructors run bindChannels early, because the other methods use the channel
 * pointers mostly without a check. New media goes through setFootage, which brings layers, pages,
 * duration, zone size and motion vectors into step. For a picture, getNimbrelGraph turns scene
 * time into footage time and hands over to one of four retiming methods. The motion vector file is
 * guarded by _cacheFileLock.
 */
#include <Talvex/CompositorObject/QVImageElement.h>

#include <Talvex/OpticalFlow/QVOpticalFlowNaming.h>
#include <Talvex/CompositorObject/QVMediaRenderReport.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/detail/QVTalvexBundle.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/Factories/QVRetimingBehavior_Factory.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <chronalg/Chronalg.h>
#include <paramlink/QVChannel.h>
#include <Talvex/Channels/QVChannelRetimeFrame.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Channels/QVChannelEnumLayer.h>
#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/RenderEngine/QVImageNodeRender.h>
#include <Talvex/RenderEngine/QVPDFRender.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Retiming/QVRetimingExaminerTemplate.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/CompositorObject/QVBlendRecord.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxGraphBuilder.h>
#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLMovieClip.h>
#include <footloom/FLReader.h>
#include <footloom/FLSequenceClip.h>
#include <footloom/FLResult.h>

#include <paramlink/QVFactory.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurveEnum.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelUint32.h>
#include <reelbase/HostBridge.h>
#include <reelbase/RBHostVideo.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBPlexaEffect.h>
#include <runtime/Bundle.h>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBTextureWrap.h>
#include <nimbrel/region/NBTransform.h>
#include <Talvex/RenderEngine/OpticalFlowXForm.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/RGBAVectorField.h>
#include <Talvex/RenderEngine/RetimeOpticalFlow.h>
#include <kernwell/KWHashWriteStream.h>
#include <pictora/RSNimbrel.h>
#include <Talvex/RenderEngine/Nodes/NbcRetimeBlend.h>
#include <kernwell/KWColorSpaceCache.h>

namespace {

// setFootage and the switch in getRetimedNimbrelGraph compare with a plain 3, so all of them have
// to change together.
constexpr int kOpticalFlowSampling = 3;

/// The type selectors are never saved nor keyframed; they mirror the type.
constexpr std::uint64_t kDropTypeSelectorFlags = 0x8220088 | kQVChannelFlagDoNotPublish | 0x2000000000;

/// Their item lists, 331 to 338.
constexpr std::array<const char*, 8> kDropTypeSelectorItems{
    "Channel Image Element Drop Type Enum (Composition)",
    "Channel Image Element Drop Type Enum (Generator)",
    "Channel Image Element Drop Type Enum (Effect)",
    "Channel Image Element Drop Type Enum (Effect, No Off)",
    "Channel Image Element Drop Type Enum (Title)",
    "Channel Image Element Drop Type Enum (Title, No Off)",
    "Channel Image Element Drop Type Enum (Transition)",
    "Channel Image Element Drop Type Enum (Transition, No Off)",
};

/// The channel of the folder with the ID when it has the type; otherwise a
/// new one appended by make.
template <class T, class Make>
T* adopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    // A child with the right ID but another type is not reused: the cast gives null and make adds
    // a new channel. In a copied element the channels are already in the folder, so this only
    // finds them again.
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

const CMTime kZero = kCMTimeZero;

// The records every image element's layer channel shares. Its limits stay
// those of its curve: a layer number read before the footage is bound (and
// the channel's maximum set from its layers) is kept as it was saved.
const QVChannelImpl* layerNumberImpl()
{
    // Made on first use and kept until the process ends, since the layer channel of every element
    // points to it.
    static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveEnum(0), 0.0, 0, true);
    return impl;
}

const QVChannelInfo* layerNumberInfo()
{
    static const QVChannelInfo* const info = new QVChannelInfo(0, 0, 0.01, 0.0001, 1, "%");
    return info;
}

/// "numberOfPages" of the element's scope.
constexpr std::uint32_t kFootageLayerElement = 1;
// parseElement matches these tags, so projects already saved depend on the numbers.
constexpr std::uint32_t kNumberOfPagesElement = 2;
constexpr std::uint32_t kValidTracksElement = 3;

constexpr std::uint64_t kRetimeShown = 0x410000;
constexpr std::uint64_t kRetimeFrameFlags = 0x20002;
constexpr std::uint64_t kLoopDurationFlags = 0x8002;

/// The image elements' retiming examiner, registered while the library is
/// loaded.
QVRetimingUtil::RetimingExaminerTemplate<QVImageElement> sImageElementRetimingExaminer;

/// The colour's red, green, blue and alpha at the time.
std::array<float, 4> matteAt(const QVChannelColor& colour, const CMTime& time)
{
    const KWColor value = colour.getColor(time);
    return {value.getRed(), value.getGreen(), value.getBlue(), value.getAlpha()};
}

/// The time scale as the conversions take it: the channel's value, except
/// that one which is no number counts as 1.
double usableTimeScale(double scale) { return std::isfinite(scale) ? scale : 1.0; }

} // namespace

QVImageElement::QVImageElement(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVElement(factory, name, objectID)
{
    // This comes first because everything below reads or changes the channels it binds.
    bindChannels();
    // The image-element mark of the channel root, part of its default state.
    if (QVChannelFolder* root = getRootChannel()) {
        root->setFoldFlag(kQVSceneNodeFoldLinked);
        root->saveStateAsDefault();
    }
    // A new element's tracks would be taken with its own timing.
    _retimingHash = getRetimingHash();
    // The element is in no scene yet, so there is no document and every type selector ends up
    // hidden. The states saved just below are taken from this.
    showHideDropZoneChannels(false);
    // A reset brings the zone's channels back hidden, as a new element has them.
    for (QVChannelBase* channel : dropZoneStateChannels())
        if (channel)
            channel->saveStateAsDefault();
    makeMediaRef();
}

QVImageElement::QVImageElement(const QVImageElement& source, std::uint32_t copyFlags)
    : QVElement(source, copyFlags), _pageCount(source._pageCount), _retimingHash(source._retimingHash),
      _validTracks(source._validTracks), _toneMapAdded(source._toneMapAdded), _opticalFlowFile(source._opticalFlowFile),
      _cacheFile(source.getOpticalFlowCacheFile()), _hiddenChannelFlag(source._hiddenChannelFlag),
      _recordedMediaURL(source._recordedMediaURL),
      _recordedMediaDuration(source._recordedMediaDuration)
{
    // The base class has already copied the folders, so the channels are found by their IDs and
    // not made a second time. Until this has run the pointers cannot be used.
    bindChannels();
    // A source whose tracks are valid makes a copy whose tracks are valid.
    if (source._retimingHash == source.getRetimingHash())
        _retimingHash = getRetimingHash();
    // The host's reference channel is the host's: the copied folder must not
    // hold a clone of it; the copy takes a reference of its own.
    const QVChannelBase* sourceChannel = source._mediaRefChannel ? source._mediaRefChannel->qvChannel() : nullptr;
    // The clone is looked up by the ID of the source's channel, and only if that channel lay in
    // the source's footage folder. It has to go before copyMediaRef gives the copy its own
    // reference.
    if (sourceChannel && sourceChannel->getParent() == source._footageFolder && _footageFolder)
        if (QVChannelBase* clone = _footageFolder->getChildWithID(sourceChannel->getID()))
            _footageFolder->deleteDescendant(clone);
    copyMediaRef(source);
}

QVImageElement::~QVImageElement()
{
    // No analysis runs for an element that is gone, and the analyzer must
    // not tell it.
    QVOpticalFlow::Analyzer::cancel(this);
    closeOpticalFlowCacheFile();
    // closeOpticalFlowCacheFile removes the observer only if a file was held, so it is removed
    // here as well; otherwise the analyzer could keep a pointer to a destroyed element.
    QVOpticalFlow::Analyzer::unobserve(this);
    releaseMediaRef();
}

QVSceneNode& QVImageElement::operator=(const QVSceneNode& other)
{
    // The cast is to a reference, so a node of another kind throws std::bad_cast before anything
    // has been changed.
    const auto& source = dynamic_cast<const QVImageElement&>(other);
    if (&source == this)
        return *this;
    // The type selectors only mirror this element's type.
    std::vector<std::unique_ptr<QVChannelBase>> selectors;
    // The selectors are cloned before the base class assigns and put back once the other channels
    // are done. Their order in the array ties each clone to its selector.
    for (QVChannelEnum* selector : _dropTypeSelectors)
        selectors.emplace_back(selector ? selector->clone() : nullptr);
    QVElement::operator=(other);
    for (auto [to, from] : std::initializer_list<std::pair<QVChannelBase*, const QVChannelBase*>>{
             {_footageFolder, source._footageFolder},
             {_footage, source._footage},
             {_legacyFootage, source._legacyFootage},
             {_hiddenChannel, source._hiddenChannel},
             {_pageNumber, source._pageNumber},
             {_backgroundColor, source._backgroundColor},
             {_layerNumber, source._layerNumber},
             {_timeScale, source._timeScale},
             {_timeReverse, source._timeReverse},
             {_timeRemap, source._timeRemap},
             {_retimeFrame, source._retimeFrame},
             {_retimeFrameCache, source._retimeFrameCache},
             {_retimeSampling, source._retimeSampling},
             {_endCondition, source._endCondition},
             {_loopDuration, source._loopDuration},
             {_durationCache, source._durationCache},
             {_dropZone, source._dropZone},
             {_dropFitMode, source._dropFitMode},
             {_passthrough, source._passthrough},
             {_dropInputID, source._dropInputID},
             {_dropUseDisplayAspect, source._dropUseDisplayAspect},
             {_dropType, source._dropType},
             {_dropMediaType, source._dropMediaType},
             {_dropReplaced, source._dropReplaced},
             {_dropFitFactor, source._dropFitFactor},
             {_dropPan, source._dropPan},
             {_dropScale, source._dropScale},
             {_dropFillOpaque, source._dropFillOpaque},
             {_dropFillColor, source._dropFillColor},
             {_dropClear, source._dropClear},
             {_dropWidth, source._dropWidth},
             {_dropHeight, source._dropHeight}})
        if (to && from)
            to->assign(from);
    for (std::size_t i = 0; i < _dropTypeSelectors.size(); ++i)
        if (_dropTypeSelectors[i] && selectors[i])
            _dropTypeSelectors[i]->assign(selectors[i].get());
    // The callback carries this element as its context. It is set again after the assignment so
    // that the button clears this zone and not the source's.
    _dropClear->setCallback(&QVImageElement::clearDropZoneStub, this);
    // The source's old hash is taken first. If the source's tracks were out of date it stays, and
    // the tracks here count as out of date too; only a source in step gets a fresh hash at the
    // end.
    _retimingHash = source._retimingHash;
    _validTracks = source._validTracks;
    _recordedMediaURL = source._recordedMediaURL;
    _recordedMediaDuration = source._recordedMediaDuration;
    _pageCount = source._pageCount;
    _hiddenChannelFlag = source._hiddenChannelFlag;
    // The motion vectors are taken over with the media.
    if (getOpticalFlowCacheFile())
        QVOpticalFlow::Analyzer::unobserve(this);
    // Both values are fetched before this element's lock is taken. The getters lock the source's
    // mutex, so the two locks are not held together and two elements assigned to each other cannot
    // block one another.
    const std::shared_ptr<QVOpticalFlow::CacheFile> file = source.getOpticalFlowCacheFile();
    const bool tried = source.hasTriedOpticalFlowCacheFile();
    {
        std::lock_guard<std::mutex> lock(_cacheFileLock);
        _cacheFile = file;
        _cacheFileTried = tried;
    }
    if (file)
        QVOpticalFlow::Analyzer::observe(this);
    // A source whose tracks are valid makes this element's valid too.
    if (source._retimingHash == source.getRetimingHash())
        _retimingHash = getRetimingHash();
    return *this;
}

void QVImageElement::didAddToScene(QVScene* scene)
{
    QVElement::didAddToScene(scene);
    // These values apply when there is no scene to ask. A pixel aspect of zero or less in the
    // settings also counts as 1, because it is divided by below.
    double width = 720.0, height = 486.0, par = 1.0;
    CMTime duration = kZero;
    if (scene) {
        const QVSceneSettings& settings = scene->getSettings();
        width = settings.width;
        height = settings.height;
        par = settings.pixelAspectRatio > 0.0 ? settings.pixelAspectRatio : 1.0;
        // The settings give the duration in frames, so it is multiplied by the length of one
        // frame: 300 frames at 1/30 s make 10 s.
        duration = CMTimeMultiply(scene->getFrameDuration(), static_cast<std::int32_t>(settings.duration));
    }
    // Width and height start out at 1, which stands for a size not set yet. A scene of 720 × 486
    // with a pixel aspect of 0.9 gives a zone 648 wide and 486 high, with a horizontal fit factor
    // of about 1.11.
    if (isDropZone() && (_dropWidth->getValueAsUint(kZero) == 1 || _dropHeight->getValueAsUint(kZero) == 1)) {
        _dropWidth->setValue(kZero, width * par);
        _dropHeight->setValue(kZero, height);
        _dropFitFactor->setValue(kZero, 1.0 / par, 1.0);
        auto* root = dynamic_cast<QVChannelObjectRoot*>(getRootChannel());
        // Only an extent of zero length is filled with the scene's duration, so a zone that was
        // already given a length keeps it.
        if (scene && root && CMTimeCompare(root->getTimeExtent().duration, kZero) == 0)
            QVRetimingUtil::SetTimeExtent(root, KWTimeRange(root->getTimeExtent().start, duration),
                                          scene->getFrameDuration());
    }
    showHideDropZoneChannels(false);
}

void QVImageElement::willRemoveFromScene(QVScene* scene)
{
    // The file is let go while the element still belongs to the scene; the base class takes it out
    // afterwards.
    closeOpticalFlowCacheFile();
    QVElement::willRemoveFromScene(scene);
}


// Finds or makes every channel the element uses and keeps pointers to them. What stands inside a
// make function applies only to a channel just created; what stands outside, such as the footage
// channel's switches and the clear button's callback, is applied again for a copy. The folder of
// the footage has to exist before the channel put into it.
void QVImageElement::bindChannels()
{
    QVChannelFolder& properties = getPropertiesFolder();
    QVChannelFolder& object = getObjectFolder();
    _footageFolder = adopt<QVChannelFolder>(properties, kFootageFolderID, [&] {
        return new QVChannelFolder(nullptr, QVLocalizedString("Channel Image Element Footage Folder"), &properties,
                                   kFootageFolderID, 0);
    });
    _footage = adopt<QVChanFootageRefWithPicker>(*_footageFolder, kFootageID, [&] {
        return new QVChanFootageRefWithPicker(QVLocalizedString("Channel Image Element Footage"), _footageFolder,
                                              kFootageID, 0);
    });
    // Older projects name the footage here; it is only read, and moved
    // into the footage folder after reading.
    _legacyFootage = adopt<QVChanFootageRefWithPicker>(properties, kFootageID, [&] {
        return new QVChanFootageRefWithPicker(QVLocalizedString("Channel Image Element Footage"), &properties,
                                              kFootageID, kQVChannelFlagHidden | kQVChannelFlagNotSaved);
    });
    _footage->setAllowsDelete(false);
    _footage->setAlwaysUpdateDefaultValue(true);
    _footage->setFootageNeedsLayers(true);
    _pageNumber = adopt<QVChannelUint32>(properties, kPageNumberID, [&] {
        // Hidden until footage with pages is bound.
        auto* channel = new QVChannelUint32(1, QVLocalizedString("Channel Image Element Page Number"), &properties,
                                            kPageNumberID, kQVChannelFlagHidden);
        channel->setMin(1.0);
        channel->setMax(1.0);
        channel->setSliderMax(1.0);
        return channel;
    });
    _backgroundColor = adopt<QVChannelColor>(properties, kBackgroundColorID, [&] {
        // The matte of media without a background of its own.
        auto* channel = new QVChannelColor(QVLocalizedString("Channel Image Element Background Color"), &properties,
                                           kBackgroundColorID, kQVChannelFlagSubChannel | kQVChannelFlagHidden);
        channel->setDefaultColor(KWColor(1.0f, 1.0f, 1.0f, 1.0f, KWColorSpaceHandle()));
        channel->reset();
        return channel;
    });
    // This has to be asked before the time scale is bound. Afterwards the child would be there in
    // any case and the set-up of new retiming channels below would never run.
    const bool made = !properties.getChildWithID(kTimeScaleID);
    _timeScale = adopt<QVChannelDouble>(properties, kTimeScaleID, [&] {
        return new QVChannelDouble(1.0, QVLocalizedString("Channel Image Element Time Scale"), &properties,
                                   kTimeScaleID, kRetimeShown);
    });
    _timeReverse = adopt<QVChannelBool>(properties, kTimeReverseID, [&] {
        return new QVChannelBool(false, QVLocalizedString("Channel Image Element Time Reverse"), &properties,
                                 kTimeReverseID, kRetimeShown);
    });
    _timeRemap = adopt<QVChannelEnum>(properties, kTimeRemapID, [&] {
        return new QVChannelEnum(QVLocalizedString("Channel Image Element Time Remap Enum"),
                                 QVLocalizedString("Channel Image Element Time Remap Label"), &properties,
                                 kTimeRemapID, kQVChannelFlagHidden);
    });
    _retimeFrame = adopt<QVChannelRetimeFrame>(properties, kRetimeFrameID, [&] {
        return new QVChannelRetimeFrame(1.0, QVLocalizedString("Channel Image Element Retime Frame"), &properties,
                                        kRetimeFrameID, kRetimeFrameFlags);
    });
    _retimeFrameCache = adopt<QVChannelDouble>(properties, kRetimeFrameCacheID, [&] {
        return new QVChannelDouble(1.0, QVLocalizedString("Channel Image Element Retime Frame Cache"), &properties,
                                   kRetimeFrameCacheID, kRetimeFrameFlags);
    });
    _retimeSampling = adopt<QVChannelEnumRetime>(properties, kRetimeSamplingID, [&] {
        return new QVChannelEnumRetime(QVLocalizedString("Channel Image Element Retime Sampling Enum"),
                                       QVLocalizedString("Channel Image Element Retime Sampling Label"), &properties,
                                       kRetimeSamplingID, kQVChannelFlagHidden);
    });
    _endCondition = adopt<QVChannelEnum>(properties, kEndConditionID, [&] {
        return new QVChannelEnum(QVLocalizedString("Channel Image Element End Condition Enum"),
                                 QVLocalizedString("Channel Image Element End Condition Label"), &properties,
                                 kEndConditionID, kQVChannelFlagHidden);
    });
    _loopDuration = adopt<QVChannelDouble>(properties, kLoopDurationID, [&] {
        return new QVChannelDouble(0.0, QVLocalizedString("Channel Image Element Loop Duration"), &properties,
                                   kLoopDurationID, kLoopDurationFlags);
    });
    _durationCache = adopt<QVChannelDouble>(properties, kDurationCacheID, [&] {
        return new QVChannelDouble(0.0, QVLocalizedString("Channel Image Element Duration Cache"), &properties,
                                   kDurationCacheID, kQVChannelFlagHidden);
    });
    // Only for channels just made, as a copy brings its own settings. The switches cannot be
    // keyframed, and the retimed frame and its cache stay out of the hash.
    if (made) {
        for (QVChannel* channel : {static_cast<QVChannel*>(_timeReverse), static_cast<QVChannel*>(_timeRemap),
                                   static_cast<QVChannel*>(_retimeSampling), static_cast<QVChannel*>(_endCondition)})
            channel->setKeyframable(false);
        for (QVChannel* channel : {static_cast<QVChannel*>(_retimeFrame), static_cast<QVChannel*>(_retimeFrameCache)})
            channel->setFlag(kQVChannelFlagNotHashed, true);
        _loopDuration->setMin(0.0);
    }
    _layerNumber = adopt<QVChannelEnum>(properties, kLayerNumberID, [&] {
        return new QVChannelEnumLayer(KWString(), QVLocalizedString("Channel Image Element Layer Number"), &properties,
                                      kLayerNumberID, kQVChannelFlagHidden, layerNumberImpl(), layerNumberInfo());
    });

    _dropZone = adopt<QVChannelBool>(object, kDropZoneID, [&] {
        return new QVChannelBool(false, QVLocalizedString("Channel Image Element Drop Zone"), &object, kDropZoneID,
                                 kQVChannelFlagNotHashed);
    });
    _dropFitMode = adopt<QVChannelEnum>(object, kDropFitModeID, [&] {
        return new QVChannelEnum(QVLocalizedString("Channel Image Element Drop Fit Mode Enum"),
                                 QVLocalizedString("Channel Image Element Drop Fit Mode Label"), &object,
                                 kDropFitModeID, 0);
    });
    _passthrough = adopt<QVChannelBool>(object, kPassthroughPlaceholderID, [&] {
        return new QVChannelBool(false, KWString("Passthrough Placeholder"), &object, kPassthroughPlaceholderID,
                                 kQVChannelFlagHidden | kQVChannelFlagNotSaved | kQVChannelFlagDoNotPublish |
                                     kQVChannelFlagNotHashed);
    });
    _dropInputID = adopt<QVChannelUint32>(object, kDropInputID, [&] {
        return new QVChannelUint32(0, KWString("Source ID"), &object, kDropInputID,
                                   kQVChannelFlagHidden | kQVChannelFlagNotSaved | kQVChannelFlagDoNotPublish |
                                       kQVChannelFlagNotHashed);
    });
    _dropUseDisplayAspect = adopt<QVChannelBool>(object, kDropUseDisplayAspectID, [&] {
        return new QVChannelBool(false, QVLocalizedString("Channel Image Element Drop Use Display Aspect"), &object,
                                 kDropUseDisplayAspectID, 0);
    });
    _dropType = adopt<QVChannelEnum>(object, kDropTypeID, [&] {
        return new QVChannelEnum(QVLocalizedString("Channel Image Element Drop Type Enum"),
                                 QVLocalizedString("Channel Image Element Drop Type Label"), &object, kDropTypeID, 0);
    });
    for (std::size_t i = 0; i < _dropTypeSelectors.size(); ++i) {
        // The IDs follow on from that of the composition, so the index picks both the ID and the
        // item list. The order of kDropTypeSelectorItems must therefore match the order of the
        // IDs.
        const auto id = static_cast<std::uint32_t>(kDropTypeCompositionID + i);
        _dropTypeSelectors[i] = adopt<QVChannelEnum>(object, id, [&] {
            return new QVChannelEnum(QVLocalizedString(kDropTypeSelectorItems[i]),
                                     QVLocalizedString("Channel Image Element Drop Type Label"), &object, id,
                                     kDropTypeSelectorFlags);
        });
    }
    _dropMediaType = adopt<QVChannelEnum>(object, kDropMediaTypeID, [&] {
        return new QVChannelEnum(QVLocalizedString("Channel Image Element Drop Media Type Enum"),
                                 QVLocalizedString("Channel Image Element Drop Media Type Label"), &object,
                                 kDropMediaTypeID, 0);
    });
    _dropReplaced = adopt<QVChannelBool>(object, kDropReplacedID, [&] {
        return new QVChannelBool(false, QVLocalizedString("Channel Image Element Drop Replaced"), &object,
                                 kDropReplacedID, kQVChannelFlagHidden);
    });
    _dropFitFactor = adopt<QVChannel2D>(object, kDropFitFactorID, [&] {
        auto* channel = new QVChannelScale(QVLocalizedString("Channel Image Element Drop Fit Factor"), &object,
                                           kDropFitFactorID, kQVChannelFlagHidden, 2);
        // Setting the default alone does not change the present value; reset brings the channel to
        // (1, 1), so a new zone's media is not scaled.
        channel->setDefaultValue(1.0, 1.0);
        channel->reset();
        return channel;
    });
    _dropPan = adopt<QVChannel2D>(object, kDropPanID, [&] {
        return new QVChannelPosition(QVLocalizedString("Channel Image Element Drop Pan"), &object, kDropPanID, 0, 2);
    });
    _dropScale = adopt<QVChannel2D>(object, kDropScaleID, [&] {
        auto* channel = new QVChannelScale(QVLocalizedString("Channel Image Element Drop Scale"), &object,
                                           kDropScaleID, 0, 2);
        channel->setDefaultValue(1.0, 1.0);
        channel->reset();
        return channel;
    });
    _dropFillOpaque = adopt<QVChannelBool>(object, kDropFillOpaqueID, [&] {
        return new QVChannelBool(false, QVLocalizedString("Channel Image Element Drop Fill Opaque"), &object,
                                 kDropFillOpaqueID, 0);
    });
    _dropFillColor = adopt<QVChannelColor>(object, kDropFillColorID, [&] {
        auto* channel =
            new QVChannelColor(QVLocalizedString("Channel Image Element Drop Fill Color"), &object, kDropFillColorID, 0);
        channel->setDefaultColor(KWColor(0.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceHandle()));
        channel->reset();
        return channel;
    });
    _dropClear = adopt<QVChannelButton>(object, kDropClearID, [&] {
        return new QVChannelButton(QVLocalizedString("Channel Image Element Drop Clear"), &object, kDropClearID, 0);
    });
    // A copy's button clears the copy.
    _dropClear->setCallback(&QVImageElement::clearDropZoneStub, this);
    // Channels a project did not bring stay out of it while at their defaults.
    for (QVChannelBase* channel : lateChannels())
        if (!channel->isModified(false))
            channel->setFlag(kQVChannelFlagNotSaved, true);
    // The starting value of 1 marks a size that was not set. didAddToScene, setFootage and
    // updatePropertiesFromFootage all test for it before they fill in a size.
    _dropWidth = adopt<QVChannelUint32>(object, kDropWidthID, [&] {
        return new QVChannelUint32(1, QVLocalizedString("Channel Image Element Drop Width"), &object, kDropWidthID,
                                   kQVChannelFlagHidden);
    });
    _dropHeight = adopt<QVChannelUint32>(object, kDropHeightID, [&] {
        return new QVChannelUint32(1, QVLocalizedString("Channel Image Element Drop Height"), &object, kDropHeightID,
                                   kQVChannelFlagHidden);
    });
    _hiddenChannel = adopt<QVChannelBool>(object, kHiddenChannelID, [&] {
        return new QVChannelBool(false, KWString("Hidden Channel"), &object, kHiddenChannelID,
                                 kQVChannelFlagHidden | kQVChannelFlagNotSaved);
    });
}

bool QVImageElement::isInputSource() const
{
    // A zone of any type but the plain one gets its picture from the host: the source of an effect
    // or one side of a transition.
    const int type = getDropZoneType();
    return isDropZone() && type != kDropZonePlain;
}
bool QVImageElement::isPassthroughPlaceholder() const { return false; }
bool QVImageElement::isBackgroundDropZone() const { return isDropZone() && getDropZoneType() == kDropZonePlain; }
bool QVImageElement::useDisplayAspect() const { return _dropUseDisplayAspect->getValueAsInt(kZero) != 0; }
void QVImageElement::setUseDisplayAspect(bool on, bool flag) { _dropUseDisplayAspect->setValue(kZero, on ? 1.0 : 0.0, flag); }

// --- Footage ---------------------------------------------------------------------------------------

QVFootage* QVImageElement::getFootage() const { return dynamic_cast<QVFootage*>(_footage->getNode()); }

bool QVImageElement::isStill() const
{
    QVFootage* footage = getFootage();
    return footage && footage->isStill();
}

// --- Icons -----------------------------------------------------------------------------------------

QVImageElement::ListIcon QVImageElement::chooseListIcon(const ListIconFacts& facts)
{
    // The order of the tests decides. A movie of 240 frames whose clip is no sequence passes the
    // second and third test and is judged by its reader, while 240 frames without a clip count as
    // an image sequence.
    if (!facts.hasFootage || facts.fileMissing)
        return ListIcon::missingObject;
    if (facts.clipFlaggedSequence)
        return ListIcon::imageSequence;
    if ((!facts.hasClip || facts.clipIsSequence) && facts.frames > 1)
        return ListIcon::imageSequence;
    if (!facts.hasReader)
        return ListIcon::missingObject;
    return facts.readerIsMovie ? ListIcon::movie : ListIcon::image;
}

QVImageElement::ListIcon QVImageElement::getListIcon() const
{
    ListIconFacts facts;
    QVFootage* footage = getFootage();
    facts.hasFootage = footage != nullptr;
    if (!footage)
        return chooseListIcon(facts);
    facts.fileMissing = footage->getIsFileMissing();
    // Once the file is known to be missing the icon is settled, so neither the clip nor a reader
    // is looked up.
    if (facts.fileMissing)
        return chooseListIcon(facts);
    const std::shared_ptr<FLClip>& clip = footage->getClip();
    facts.hasClip = clip != nullptr;
    facts.clipFlaggedSequence = clip && clip->isImageSequence();
    facts.clipIsSequence = dynamic_cast<const FLSequenceClip*>(clip.get()) != nullptr;
    facts.frames = footage->getFrames();
    // With a reader its own answer decides between movie and image. Without a reader and without a
    // clip, hasReader stays false and, unless the frames already made it a sequence, the missing
    // object's icon is shown.
    if (const std::optional<FLReader> reader = FLMediaManager::getInstance().findReader(footage->getURL(), true)) {
        facts.hasReader = true;
        facts.readerIsMovie = reader->isMovie();
    } else if (clip) {
        // Media served from memory has no file to read: the clip itself
        // tells, a movie when it is one or its picture changes over time.
        facts.hasReader = true;
        facts.readerIsMovie = dynamic_cast<const FLMovieClip*>(clip.get()) != nullptr || facts.frames > 1;
    }
    return chooseListIcon(facts);
}

namespace {

const char* listIconSuffix(QVImageElement::ListIcon icon)
{
    switch (icon) {
    case QVImageElement::ListIcon::imageSequence: return "ImageSequence";
    case QVImageElement::ListIcon::movie: return "Movie";
    case QVImageElement::ListIcon::image: return "Image";
    case QVImageElement::ListIcon::missingObject: break;
    }
    return "MissingObject";
}

} // namespace

KWString QVImageElement::getIconName() const
{
    // A movie gives "M_LayersList_ObjectIconColor-Movie"; the grey version differs only in the
    // middle part, so both need an image for each suffix.
    return KWString(std::string("M_LayersList_ObjectIconColor-") + listIconSuffix(getListIcon()));
}

KWString QVImageElement::getIconNameBW() const
{
    return KWString(std::string("M_LayersList_ObjectIconGrey-") + listIconSuffix(getListIcon()));
}

std::uint32_t QVImageElement::getIconID() const
{
    switch (getListIcon()) {
    case ListIcon::imageSequence: return 5;
    case ListIcon::movie: return 4;
    case ListIcon::image: return 6;
    case ListIcon::missingObject: break;
    }
    return 18;
}

// Binds new media, or none, and brings everything derived from it into step. The flag is true for
// a placeholder: it decides what happens to linked partners and whether a zone counts as replaced.
// A negative layer is stored as 0.
void QVImageElement::setFootage(QVFootage* footage, bool flag, std::int32_t layer)
{
    // What is needed of the old media is read before setNode, after which getFootage gives the new
    // one.
    QVFootage* previous = getFootage();
    const bool hadFootage = previous != nullptr;
    // The drop size was measured in the pixels of the media shown so far.
    const double oldPixelAspect = previous ? previous->getPixelAspectRatio() : 1.0;
    // Real media takes the element out of its link group; a placeholder
    // takes the place of its linked partners, which go (undoably).
    if (!flag)
        removeFromLinked();
    else if (isLinkOn())
        deleteLinkedPartners();
    _footage->setNode(footage);
    // The layer list and its maximum come before the value, so that the layer set below is
    // measured against the new media and not the old.
    updateLayerChannel(false);
    setPageCount(footage ? footage->getPages() : 0);
    _layerNumber->setValue(kZero, layer < 0 ? 0.0 : static_cast<double>(layer), flag);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(getRootChannel());
    if (footage && root) {
        // The element lasts as long as its media; a single frame as long as
        // a still does.
        QVScene* scene = getScene();
        const CMTime fd = scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
        CMTime d = footage->getNaturalDuration();
        // An item not yet given its extent (the importer binds before it
        // places the item) lasts as long as its media.
        if (CMTimeCompare(d, kZero) <= 0 && !footage->getIsFileMissing())
            d = footage->getDuration();
        // Media exactly one scene frame long counts as a still unless the lowest flag bit says
        // otherwise. At 30 frames a second that is 1/30 s, which is replaced by the project's
        // duration or the default for stills. Without preferences it stays one frame.
        if (CMTimeCompare(d, fd) == 0 && (footage->getNaturalDurationFlags() & 1u) == 0) {
            const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
            if (scene && preferences && preferences->getUseProjectDurationForStills())
                d = scene->getTimeRange().duration;
            else if (preferences)
                d = preferences->getDefaultStillDuration(fd);
        }
        const CMTime start = root->getTimeExtent().start;
        if (hadFootage) {
            // Media that replaces other media starts where the element started and takes the new
            // length; the element does not jump to the beginning of the scene.
            QVRetimingUtil::SetTimeOffsetAndExtentInteractive(root, start, KWTimeRange(start, d), fd);
        } else if (CMTIME_IS_NUMERIC(d) && CMTimeCompare(d, kZero) > 0) {
            // The first media starts at zero and is rounded to whole frames by adding half a frame
            // and cutting off: 2.6 frames become 3.1 and then 3, 2.4 become 2.9 and then 2.
            // Invalid times and lengths of zero or less leave the extent alone.
            root->setTimeExtent(
                KWTimeRange(kZero, KW_CMTimeFloorToSampleDuration(KW_CMTimeSaferAdd(d, KW_CMTimeHalve(fd)), fd)),
                false);
        }
        // New media plays from its first frame at the scene's speed.
        if (!hadFootage)
            QVRetimingUtil::SetDefaultRetimingState(root);
        // Nothing recorded yet (no URL, no duration): these are the
        // element's first media.
        if (_recordedMediaURL.isEmpty() && CMTimeCompare(_recordedMediaDuration, kZero) == 0)
            setRecordedMedia(footage->getURL(), root->getTimeExtent().duration);
    }
    // A zone given real media counts as replaced; its placeholder does not.
    if (isDropZone())
        _dropReplaced->setValue(kZero, flag ? 0.0 : 1.0);
    // The new media is fitted into the zone (a plain element takes its size).
    // A zone whose size was never set (still 1 x 1) takes the media's size
    // first, as after reading: fitted into one pixel it would vanish.
    if (footage) {
        // One side at 1 is enough to count as not set.
        if (isDropZone() && (_dropWidth->getValueAsUint(kZero) == 1 || _dropHeight->getValueAsUint(kZero) == 1)) {
            QVRenderState state;
            FLFrameRequest request;
            request.layer = static_cast<std::int32_t>(_layerNumber->getValueAsUint(kZero));
            KWRect<double> texture(0.0, 0.0, -1.0, -1.0);
            footage->getTextureResolution(texture, state, request);
            if (texture.width >= 1.0 && texture.height >= 1.0) {
                // Only the width depends on the pixel aspect. Media 720 wide with an aspect of
                // 0.9, taking the place of media with an aspect of 1, gives a zone 648 wide. Media
                // smaller than one pixel leaves the size unset.
                _dropWidth->setValue(kZero, texture.width * footage->getPixelAspectRatio() / oldPixelAspect);
                _dropHeight->setValue(kZero, texture.height);
            }
        }
        resetFitMode(oldPixelAspect, false);
    }
    // The motion vectors belong to the media: those of the old media are let
    // go, and an element retimed by optical flow opens those of the new.
    closeOpticalFlowCacheFile();
    // The old file has to be closed before this point: openOpticalFlowCacheFile returns at once
    // while one is held, and the new media would move by the old media's vectors.
    if (footage && getRetimeSamplingValue() == 3) {
        QVOpticalFlow::Analyzer::analyze(this);
        openOpticalFlowCacheFile();
    }
    if (footage)
        gridFit(footage);
    // This comes after the footage and the replaced mark are set, because both decide which
    // channels are shown.
    showHideDropZoneChannels(false);
    dirty();
    if (QVScene* scene = getScene())
        if (QVDocument* document = scene->getDocument())
            document->postNotification(0x80000);
}

void QVImageElement::deleteLinkedPartners()
{
    QVScene* scene = getScene();
    if (!scene)
        return;
    // A partner leaving its group edits this element's list: walk a copy.
    const std::vector<std::uint32_t> partners = getLinkedIDs();
    const KWString undoName = QVLocalizedString("Undo Footage Replace");
    for (std::uint32_t id : partners) {
        QVSceneNode* partner = scene->getNode(id);
        // Partners that are gone, locked or have their link switched off are left alone, as is
        // this element itself.
        if (!partner || partner == this || partner->isLocked() || !partner->isLinkOn())
            continue;
        if (partner->isLinked()) {
            // The partner leaves the group first, so no remaining list names a node that is about
            // to go. It is put into the undo step before it is deleted, since afterwards there
            // would be nothing left to record.
            partner->removeFromLinked();
            partner->unlink();
        }
        partner->addToUndo(undoName, 2);
        partner->deleteThis(partner->getRootChannel());
    }
}

// Opens the file as a new footage item and binds it in one undo step while the element keeps its
// place in time. False means that no scene, file or footage was to be had, and the element still
// shows its old media.
bool QVImageElement::replaceFootage(const KWURL& url, bool placeholder)
{
    QVScene* scene = getScene();
    if (!scene || url.isEmpty() || !theApp)
        return false;
    // Renders in progress may still be reading the old media, so they are stopped before anything
    // changes, and once more after the change for those begun meanwhile.
    scene->abortRenders(true);
    FLMediaManager& media = FLMediaManager::getInstance();
    std::shared_ptr<FLClip> clip;
    if (!media.findReader(url, true) || media.open(url, clip, nullptr, true) != kFLNoErr || !clip)
        return false;
    auto* footage =
        dynamic_cast<QVFootage*>(theApp->createSceneNode(qvChanRefClassID::kFootage, url.getFilename(), QVChannelBase::nextID()));
    if (!footage)
        return false;
    footage->setClip(std::move(clip), true, true, false);
    const KWString undoName = QVLocalizedString("Undo Footage Replace");
    // Everything up to endCaptureModifiedChannels falls into one undo step. No return may be put
    // between the two calls, or the capture would stay open.
    scene->startCaptureModifiedChannels(undoName);
    addToUndo(undoName, 0);
    scene->addNode(footage, undoName, 16, false, nullptr);
    // setFootage gives the element the new media's length. The old extent and offset are therefore
    // read beforehand and set again afterwards, so that a replaced clip stays where it was cut.
    const KWTimeRange extent = getTimeExtent();
    const CMTime offset = getRootChannel()->getTimeOffset();
    setFootage(footage, placeholder, 0);
    setTimeOffset(offset, true);
    setTimeExtent(extent, true);
    // The parent's range is worked out only after the old extent is back, otherwise it would
    // follow the new media's length for nothing.
    if (QVSceneNode* parent = getParent())
        if (auto* root = dynamic_cast<QVChannelObjectRoot*>(parent->getRootChannel()))
            root->recomputeTimeRangeFromChildren(true, true, true, true, false);
    scene->abortRenders(true);
    scene->endCaptureModifiedChannels();
    if (placeholder)
        scene->recalcDependencies();
    showHideDropZoneChannels(false);
    return true;
}

// --- After a project was read ----------------------------------------------------------------------

namespace {

/// The channel with the identifier in the folder or any folder below it.
QVChannelBase* findChannel(QVChannelFolder* folder, std::uint32_t id)
{
    if (!folder)
        return nullptr;
    // Direct children are searched before any folder below, so with a repeated ID the one nearest
    // the top wins. The cast of a child that is no folder gives null, which ends that branch.
    if (QVChannelBase* channel = folder->getChildWithID(id))
        return channel;
    for (QVChannelBase* child : folder->getChildren())
        if (QVChannelBase* found = findChannel(dynamic_cast<QVChannelFolder*>(child), id))
            return found;
    return nullptr;
}

double valueAtZero(QVChannelBase* channel)
{
    // A missing channel reads as 0, so a setting that an old file lacks counts as switched off.
    auto* value = dynamic_cast<QVChannel*>(channel);
    return value ? value->getValueAsDouble(kCMTimeZero) : 0.0;
}

/// A retimed picture made in `made`, delivered as its caller asked: in the
/// space the caller named (`asked`), or, when it named none, reporting the
/// space it was made in.
NBRef<NBNode> deliverRetimed(NBRef<NBNode> node, const KWColorSpaceHandle& made, const KWColorSpaceHandle& asked,
                             KWColorSpaceHandle& colorSpace)
{
    // The motion blur path passes one handle as both the space asked for and the output. Until the
    // last test of the asked space, the output must therefore not receive any other value.
    colorSpace = asked;
    if (node && !asked.isNull() && !made.isNull() && !KWColorSpaceHandle::isSameColorSpace(made, asked))
        return VxNimbrel::createColorConformNode(node, made, true, asked, true);
    if (asked.isNull())
        colorSpace = made;
    return node;
}

/// Whether the behaviour retimes the element: its factory is of the kind
/// of the retiming behaviours' factory (by identifier, as the registry ties
/// the bundles' retime behaviours to it).
bool isRetimingBehavior(const QVBehavior* behavior)
{
    // A null behaviour, or one without a factory, does not retime.
    const QVFactory* factory = behavior ? behavior->getFactory() : nullptr;
    return factory && factory->isKindOfClass(kQVRetimingBehaviorClassID);
}

/// The version of the file the element's scene was read from.
bool readFromVersionAtMost(const QVImageElement& element, std::uint32_t major, std::uint32_t minor)
{
    QVScene* scene = element.getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return false;
    // The minor number counts only when the major numbers are equal. With a limit of 5 and 5, a
    // file of 4.9 passes and one of 5.6 does not. An element without a document gives false.
    const std::uint32_t fileMajor = document->getMajorVersion(), fileMinor = document->getMinorVersion();
    return fileMajor < major || (fileMajor == major && fileMinor <= minor);
}

} // namespace

// Brings the channels in line with footage that is already bound, after loading and when the media
// is opened. What is done to the timing depends on the major version the element was loaded from.
void QVImageElement::updatePropertiesFromFootage()
{
    QVFootage* footage = getFootage();
    if (!footage)
        return;
    // The layer list is renewed before the request below reads the layer, since the size asked for
    // belongs to that layer.
    updateLayerChannel(true);
    // The media the element now holds, as a host's empty fill restores them.
    setRecordedMedia(footage->getURL(), getTimeExtent().duration);
    setPageCount(footage->getPages());
    QVScene* scene = getScene();
    const CMTime frame = scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
    // An input source takes its pan and scale from the host: neither is
    // offered for publishing.
    if (isInputSource()) {
        _dropPan->setFlag(kQVChannelFlagDoNotPublish, true);
        _dropScale->setFlag(kQVChannelFlagDoNotPublish, true);
    }
    QVRenderState state;
    FLFrameRequest request;
    request.layer = static_cast<std::int32_t>(_layerNumber->getValueAsUint(kZero));
    float width = 0.0f, height = 0.0f;
    footage->getDimensions(width, height, state, request);
    // A zone still at the size it was made with takes its media's size.
    if (isDropZone() && (_dropWidth->getValueAsUint(kZero) == 1 || _dropHeight->getValueAsUint(kZero) == 1) &&
        width >= 1.0f && height >= 1.0f) {
        // The size is stored in whole pixels, 1919.5 as 1919. Media of less than one pixel in
        // either direction leaves the zone unset, so a later call can still fill it.
        _dropWidth->setValue(kZero, std::floor(static_cast<double>(width)));
        _dropHeight->setValue(kZero, std::floor(static_cast<double>(height)));
    }
    auto* root = dynamic_cast<QVChannelObjectRoot*>(getRootChannel());
    if (root) {
        const std::uint32_t major = getLoadedMajorVersion();
        if (major <= 2) {
            // Files this old kept the timing on the footage.
            auto* footageRoot = dynamic_cast<QVChannelFolder*>(footage->getRootChannel());
            const int end = static_cast<int>(valueAtZero(findChannel(footageRoot, QVFootage::kEndConditionID)));
            // The defaults go in first because they reset the end condition and the direction; set
            // afterwards, they would wipe out what is carried over from the footage.
            QVRetimingUtil::SetDefaultRetimingState(root);
            QVRetimingUtil::SetEndCondition(root, end);
            QVRetimingUtil::SetReverse(root, valueAtZero(findChannel(footageRoot, QVFootage::kReverseID)) != 0.0);
            if (end >= 1 && end <= 3)
                QVRetimingUtil::SetLoopOffset(root, footage->getTimeExtent().duration);
            // The picture is centred on the origin: 1920 × 1080 gives a rectangle that starts at
            // (−960, −540).
            gridFit(KWRect<double>(-0.5 * width, -0.5 * height, width, height));
        } else if (major == 3) {
            QVRetimingUtil::FixLoadedRetimingState(root, frame);
        } else if (major == 4 && isLinkOn()) {
            // Taken as a copy, as removeLinkedID changes the list being walked. IDs that no longer
            // name a node in the scene are dropped, and without a scene all of them are.
            const std::vector<std::uint32_t> linked = getLinkedIDs();
            for (std::uint32_t id : linked)
                if (!scene || !scene->getNode(id))
                    removeLinkedID(id);
        }
        QVRetimingUtil::FixLoopOffset(root, frame);
    }
    // Tracks that were valid when saved stay valid with the timing read.
    if (_validTracks)
        resetRetimingHashToCurrent();
    // A zone whose media went missing shows its placeholder again.
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // An export document keeps its missing media and gets no placeholder. Media that belongs to
    // the zone itself is left alone as well.
    if (isDropZone() && !footage->getIsDropZoneMedia() && !(document && document->isEncodraDoc()) &&
        (footage->getIsFileMissing() || (getDropZoneType() == kDropZonePlain && footage->getIsDZFileMissing()))) {
        if (getLoadedMajorVersion() > 4)
            clearDropZoneCallback();
        else
            setDropZonePlaceholder();
    }
    // This looks the footage up again for itself, which matters because the placeholder may just
    // have taken the old item's place.
    addEXRToneMapIfNecessary();
    showHideDropZoneChannels(true);
}

// Gives 0 when there is nothing to open and the footage's own result otherwise. The channels are
// brought up to date in every case that has footage, whether or not a file is opened.
std::int64_t QVImageElement::openMedia()
{
    QVFootage* footage = getFootage();
    if (!footage)
        return 0;
    if (footage->getClip()) {
        updatePropertiesFromFootage();
        return 0;
    }
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // In an export document a waiting zone is not sent to its placeholder but opens its media like
    // any other element.
    const bool exportDocument = document && document->isEncodraDoc();
    if (isBackgroundDropZone() && !exportDocument && !isDropZoneReplaced()) {
        // The zone waits for media: it shows its placeholder unless its
        // footage is the zone's own media that the host's reference follows
        // by itself. Nothing is opened either way.
        if (!footage->getIsDropZoneMedia() || (_mediaRefChannel && !_mediaRefChannel->isAutomatic()))
            setDropZonePlaceholder();
        updatePropertiesFromFootage();
        return 0;
    }
    updatePropertiesFromFootage();
    // The refresh may have put the zone's placeholder in the missing media's
    // place (and let the old item go).
    QVFootage* current = getFootage();
    return current ? current->openMedia() : 0;
}

void QVImageElement::didFinishLoadingIntoScene()
{
    QVElement::didFinishLoadingIntoScene();
    // What the project gave the element is what a host's empty fill
    // restores; an empty zone records no media (and so restores its
    // placeholder).
    if (_recordedMediaURL.isEmpty() && CMTimeCompare(_recordedMediaDuration, kZero) == 0) {
        QVFootage* footage = getFootage();
        setRecordedMedia(footage ? footage->getURL() : KWURL(), getTimeExtent().duration);
    }
    if (QVFootage* footage = getFootage()) {
        // updateLayerChannel does nothing for a missing file, so no layer list sets a limit. The
        // maximum is opened to the largest float so that the saved layer number lasts until the
        // file is found.
        if (footage->getIsFileMissing())
            _layerNumber->setMax(3.4028234663852886e38);
        updatePropertiesFromFootage();
    }
    bool changed = false;
    auto* root = dynamic_cast<QVChannelObjectRoot*>(getRootChannel());
    // Fetched again because the refresh above may have put a placeholder in its place.
    QVFootage* still = getFootage();
    if (still && still->isStill() && root && readFromVersionAtMost(*this, 5, 5)) {
        // While this is set shouldHideRetiming gives false, so the retiming channels can be
        // reached. For a still of one frame the getters would otherwise return null and the state
        // could not be reset.
        _loading = true;
        QVScene* scene = getScene();
        const CMTime frame = scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
        const double frames = Chronalg::timeToFrames(root->getTimeExtent().duration, frame);
        // The state is compared first, so a project already in order is not marked as changed. The
        // duration cache must match the length in frames: 5 s at 30 frames a second is 150.
        if (_timeScale->getValueAsDouble(kZero) != 1.0 || _timeReverse->getValueAsDouble(kZero) != 0.0 ||
            _timeRemap->getValueAsDouble(kZero) != 0.0 || _endCondition->getValueAsDouble(kZero) != 0.0 ||
            _loopDuration->getValueAsDouble(kZero) != 0.0 || _durationCache->getValueAsDouble(kZero) != frames) {
            QVRetimingUtil::SetDefaultRetimingState(root);
            changed = true;
        }
        // Nor do the retime behaviours such a still carries.
        std::vector<QVBehavior*> retiming;
        // Collected first and removed in a second loop, since removing a behaviour changes the
        // list being walked. Once removed it belongs to this method, which deletes it.
        for (QVBehavior* behavior : getBehaviors())
            if (isRetimingBehavior(behavior))
                retiming.push_back(behavior);
        for (QVBehavior* behavior : retiming) {
            removeBehavior(behavior);
            delete behavior;
            changed = true;
        }
    }
    // Cleared outside the branch, so retiming is hidden again for stills on every path.
    _loading = false;
    addEXRToneMapIfNecessary();
    if (changed) {
        QVScene* scene = getScene();
        QVDocument* document = scene ? scene->getDocument() : nullptr;
        // Counts as an edit, so that the corrected timing is offered for saving.
        if (QVObjCDocument* window = document ? document->getObjCDocument() : nullptr)
            window->updateChangeCount(rt::Document::Change::done);
    }
}

void QVImageElement::addEXRToneMapIfNecessary()
{
    // Runs in full at most once for an element, although it is called from two places, because
    // _toneMapAdded stops later calls and is passed on to copies. The filter is only added for
    // footage of files up to 5.7 whose own tone map channel reads 0.
    QVFootage* footage = getFootage();
    if (_toneMapAdded || !footage || !footage->isOpenEXR() || !readFromVersionAtMost(*this, 5, 7))
        return;
    QVChannelFolder* footageRoot = footage->getRootChannel();
    if (valueAtZero(findChannel(footageRoot, QVFootage::kEXRToneMapID)) != 0.0)
        return;
    // The factory is made at first use and kept for later calls.
    if (!QVFxFilter_Factory::_instance)
        QVFxFilter_Factory::_instance = new QVFxFilter_Factory(QVFxFilter_Factory::kClassID,
                                                               QVFxFilter_Factory::kParentID, QVFxFilter_Factory::kFlags);
    const std::uint32_t id = QVChannelBase::nextID();
    QVEffect* filter = QVFxFilter_Factory::_instance->createEffect(KWString(kEXRToneMapPlugin), id, -1, false);
    if (!filter)
        return;
    KWString pluginName;
    // For a missing plug-in the name is whatever the test filled in, otherwise the filter's own.
    // An empty name leaves the filter's name untouched.
    if (!filter->isPluginMissing(&pluginName))
        pluginName = filter->getName();
    if (!pluginName.empty())
        filter->setName(pluginName, false);
    const QVEffectList& effects = getEffects();
    addEffect(filter, effects.empty() ? nullptr : effects.back());
    // The footage's values become the filter's parameters 1 to 4.
    const std::pair<std::uint32_t, std::uint32_t> parameters[] = {{QVFootage::kEXRExposureID, 1},
                                                                  {QVFootage::kEXRDefogID, 2},
                                                                  {QVFootage::kEXRKneeLowID, 3},
                                                                  {QVFootage::kEXRKneeHighID, 4}};
    // A channel absent on either side is passed over, and that parameter keeps the filter's
    // default.
    for (const auto& [from, to] : parameters)
        copyChannelToFilter(dynamic_cast<QVChannel*>(findChannel(footageRoot, from)), filter, to);
    // Set only at the very end: if the filter could not be made, the next call tries again.
    _toneMapAdded = true;
}

void QVImageElement::copyChannelToFilter(const QVChannel* channel, QVEffect* filter, std::uint32_t parameterID)
{
    auto* target = filter ? dynamic_cast<QVChannel*>(findChannel(filter->getRootChannel(), parameterID)) : nullptr;
    if (!target || !channel)
        return;
    // The value is read at time zero but written at the start of the filter's own time extent, the
    // first moment at which it applies. A filter without a channel root gets it at zero.
    const CMTime at = target->getChannelRoot() ? target->getChannelRoot()->getTimeExtent().start : kZero;
    target->setValue(at, channel->getValueAsDouble(kZero));
}

// --- Retiming ------------------------------------------------------------------------------------------

bool QVImageElement::shouldHideRetiming() const
{
    // This test comes first so that a file can fill the channels even of a still. After loading,
    // retiming is hidden for stills with fewer than two frames and for zones in documents whose
    // type lies above the generator's.
    if (_loading)
        return false;
    if (QVFootage* footage = getFootage(); footage && footage->isStill() && footage->getFrames() < 2)
        return true;
    if (isDropZone()) {
        QVScene* scene = getScene();
        QVDocument* document = scene ? scene->getDocument() : nullptr;
        if (document && document->getDocumentType() > kQVDocumentTypeGenerator)
            return true;
    }
    return false;
}

// These getters give null while retiming is hidden, so callers have to check. Code in this class
// that needs a channel in any case, such as getRetimeSamplingValue, uses the member directly.
QVChannelDouble* QVImageElement::getTimeScale() const { return shouldHideRetiming() ? nullptr : _timeScale; }
QVChannelBool* QVImageElement::getTimeReverse() const { return shouldHideRetiming() ? nullptr : _timeReverse; }
QVChannelEnum* QVImageElement::getTimeRemap() const { return shouldHideRetiming() ? nullptr : _timeRemap; }
QVChannelRetimeFrame* QVImageElement::getRetimeFrame() const { return shouldHideRetiming() ? nullptr : _retimeFrame; }
QVChannelDouble* QVImageElement::getRetimeFrameCache() const
{
    return shouldHideRetiming() ? nullptr : _retimeFrameCache;
}
QVChannelEnumRetime* QVImageElement::getRetimeSampling() const
{
    return shouldHideRetiming() ? nullptr : _retimeSampling;
}
QVChannelEnum* QVImageElement::getEndCondition() const { return shouldHideRetiming() ? nullptr : _endCondition; }
QVChannelDouble* QVImageElement::getLoopDuration() const { return shouldHideRetiming() ? nullptr : _loopDuration; }
QVChannelDouble* QVImageElement::getDurationCache() const
{
    return shouldHideRetiming() ? nullptr : _durationCache;
}

int QVImageElement::getRetimeSamplingValue() const { return _retimeSampling->getValueAsInt(kZero); }

CMTime QVImageElement::globalToLocalTime(const CMTime& t) const
{
    const double scale = usableTimeScale(_timeScale->getValueAsDouble(kZero));
    // The scale is applied after the node's own conversion: with a scale of 2, a local time of 3 s
    // becomes 6 s.
    return CMTimeMultiplyByFloat64(QVSceneNode::globalToLocalTime(t), scale);
}

CMTime QVImageElement::localToGlobalTime(const CMTime& t) const
{
    // The steps run in the opposite order to globalToLocalTime, the scale first and the node's
    // conversion second, otherwise the two would not undo each other.
    const double scale = usableTimeScale(_timeScale->getValueAsDouble(kZero));
    // A scale of 0 has no inverse: dividing by it would give no time at all.
    return QVSceneNode::localToGlobalTime(scale == 0.0 ? t : KW_CMTimeDivideByFloat64(t, scale));
}

CMTime QVImageElement::globalToFootageTime(const CMTime& t) const
{
    QVFootage* footage = getFootage();
    // A single frame is shown at every time, so the mapping is not worked out at all.
    if (footage && footage->getFrames() == 1)
        return kZero;
    CMTime r = QVRetimingUtil::RemapTimeValue(dynamic_cast<QVChannelObjectRoot*>(getRootChannel()), t);
    // Times that are invalid or lie before the media show its first frame.
    if (!CMTIME_IS_NUMERIC(r) || CMTimeCompare(r, kZero) < 0)
        return kZero;
    const CMTime natural = footage ? footage->getNaturalDuration() : kZero;
    // At or past the end the last frame is held: media of 10 s in a scene of 30 frames a second
    // stops at about 9.967 s. The step back is one scene frame. Media no longer than that, or no
    // media at all, gives zero.
    if (CMTimeCompare(r, natural) >= 0) {
        const QVScene* scene = getScene();
        r = KW_CMTimeSaferSubtract(natural, scene ? scene->getFrameDuration() : kZero);
        if (CMTimeCompare(r, kZero) < 0)
            r = kZero;
    }
    return r;
}

CMTime QVImageElement::globalToTrackingTime(const CMTime& t, CMTime* a, CMTime* b, double* fraction) const
{
    const QVScene* scene = getScene();
    CMTime fd = scene ? scene->getFrameDuration() : kZero;
    // An invalid or negative frame length becomes zero, so the additions below still give usable
    // times.
    if (!CMTIME_IS_NUMERIC(fd) || CMTimeCompare(fd, kZero) < 0)
        fd = kZero;
    const QVFootage* footage = getFootage();
    const bool interlaced = footage && footage->getFieldDominance(kZero) != 0;
    // Interlaced media holds two pictures in each frame, so tracking goes on by half frames.
    const CMTime step = interlaced ? KW_CMTimeHalve(fd) : fd;
    if (fraction)
        *fraction = 0;
    // With its timing unchanged since the tracks were made, the clip is tracked in scene time as
    // it comes, without rounding.
    if (!hasBeenRetimedFromLastHash()) {
        if (a)
            *a = t;
        if (b)
            *b = KW_CMTimeSaferAdd(t, step);
        return t;
    }
    // Tracks were made against the clip's frames before it was retimed:
    // the time to track is the footage frame (or field) the retimed clip
    // shows at t, on the footage's own grid.
    const auto* root = dynamic_cast<const QVChannelObjectRootBase*>(getRootChannel());
    CMTime at = KW_CMTimeSaferAdd(globalToFootageTime(t), root ? root->getTimeOffset() : kZero);
    if (footage) {
        // Rounded down to the start of the frame or field that is shown. With interlaced media at
        // 30 frames a second the step is 1/60 s, and 0.110 s becomes 0.100 s.
        at = KW_CMTimeFloorToSampleDuration(at, step);
        if (b)
            *b = KW_CMTimeSaferAdd(at, step);
    }
    if (a)
        *a = at;
    return at;
}

KWHash128 QVImageElement::getRetimingHash() const
{
    // The channels and retiming behaviours are written into a hashing stream just as they would be
    // into a file, so any saved change to them changes the hash. The order is part of the result.
    // The duration cache and the retimed frame's cache are not included, and a change to them
    // alone leaves the tracks valid.
    KWHashWriteStream stream;
    const std::array<QVChannelBase*, 7> channels = {_timeScale,    _timeReverse,  _timeRemap,  _retimeFrame,
                                                    _retimeSampling, _endCondition, _loopDuration};
    for (QVChannelBase* channel : channels) {
        if (!channel)
            continue;
        channel->writeHeader(stream, false);
        channel->writeBody(stream, false, true, true);
        stream.endElement();
    }
    for (QVBehavior* behavior : getBehaviors())
        if (isRetimingBehavior(behavior)) {
            behavior->writeHeader(stream, false);
            behavior->writeBody(stream, false, true, true);
            stream.endElement();
        }
    return stream.getHash();
}

void QVImageElement::GetBlendingParams(const QVFootage& footage, const CMTime& time, CMTime& t0, CMTime& t1,
                                       double& w, bool* upperField)
{
    // Finds the two media times to blend and the weight of the second. At 25 frames a second a
    // time of 0.05 s lies 0.01 s into its frame of 0.04 s, so the weight is 0.25 and the second
    // time is 0.09 s. The first is the time itself, not the start of its frame.
    CMTime T = kZero;
    footage.getFootageTime(time, T);
    const CMTime d = footage.getFrameDuration();
    t0 = T;
    w = 0.0;
    // Without a valid frame length the weight stays 0, which the callers take as a single frame
    // without blending.
    if (CMTIME_IS_NUMERIC(d) && CMTimeCompare(d, kZero) > 0)
        w = KW_CMTimeDivideToFloat64(KW_CMTimeSaferSubtract(T, KW_CMTimeFloorToSampleDuration(T, d)), d);
    if (upperField)
        *upperField = true;
    // With fields, each half of the frame gets a full run from 0 to 1. A weight of 0.25 becomes
    // 0.5 in the first field, 0.75 becomes 0.5 in the second, and the second time lies only half a
    // frame on.
    if (footage.getFieldDominance(kZero) != 0) {
        if (w < 0.5) {
            w *= 2.0;
        } else {
            w = (w - 0.5) * 2.0;
            if (upperField)
                *upperField = false;
        }
        t1 = KW_CMTimeSaferAdd(T, KW_CMTimeHalve(d));
    } else {
        t1 = KW_CMTimeSaferAdd(T, d);
    }
}

void QVImageElement::getMotionBlurTimes(std::vector<MotionBlurSample>& out, const CMTime& time, int samples,
                                        double shutter, bool sceneBlur) const
{
    // Cleared before the checks, so without samples or footage the caller gets an empty list and
    // not its old contents.
    out.clear();
    QVFootage* footage = getFootage();
    if (samples <= 0 || !footage)
        return;
    const double n = samples;
    // The step is a part of a scene frame. With 4 samples and a shutter of 1 it is 1/4 without
    // scene blur and 1/16 with it, so the samples then cover only a quarter of the shutter.
    const double step = sceneBlur ? shutter / (n * n) : shutter / n;
    const QVScene* scene = getScene();
    const CMTime fd = scene ? scene->getFrameDuration() : CMTimeMake(1, 30);
    // Footage times seen so far, each with its entry in `out`: samples on
    // one footage time (a still stretch, a slowed clip) share it.
    std::map<CMTime, std::size_t, bool (*)(const CMTime&, const CMTime&)> seen(
        [](const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) < 0; });
    for (int i = 0; i < samples; ++i) {
        const CMTime t = KW_CMTimeSaferAdd(time, CMTimeMultiplyByFloat64(fd, static_cast<double>(i) * step));
        CMTime f = kZero;
        // The samples lie evenly in scene time and are mapped one at a time, so they follow the
        // speed of the clip within the shutter.
        footage->getFootageTime(globalToFootageTime(t), f);
        const auto found = seen.find(f);
        if (found != seen.end()) {
            // A repeated time adds its share to the entry already there, so the weights still sum
            // to 1. Four samples of which two meet give weights of 0.25, 0.25 and 0.5 in some
            // order.
            out[found->second].weight += 1.0 / n;
            continue;
        }
        seen.emplace(f, out.size());
        out.push_back({f, 1.0 / n});
    }
}

CMTime QVImageElement::getNaturalDuration()
{
    QVFootage* footage = getFootage();
    return footage ? footage->getNaturalDuration() : kZero;
}

std::uint32_t QVImageElement::getNaturalDurationFlags()
{
    QVFootage* footage = getFootage();
    if (!footage)
        return 6;
    // The flags of the media and those of the retiming are combined, so a bit set by either is set
    // in the answer.
    return footage->getNaturalDurationFlags() |
           QVRetimingUtil::GetRetimeNaturalDurationFlags(dynamic_cast<QVChannelObjectRoot*>(getRootChannel()));
}

void QVImageElement::updateLayerChannel(bool show)
{
    QVFootage* footage = getFootage();
    // A missing file has no layers to list. The items and the saved number stay as they are until
    // the media is back.
    if (!footage || footage->getIsFileMissing())
        return;
    // The lock is lifted for the changes below and put back at the end; every way out between the
    // two has to restore it.
    const bool locked = _layerNumber->testFlag(kQVChannelFlagLocked);
    if (locked)
        _layerNumber->setFlag(kQVChannelFlagLocked, false);
    std::vector<QVLayerChannelItems::Layer> layers;
    const std::int32_t count = footage->getLayers();
    // The footage counts its layers from 1, so the loop runs up to and including the count.
    for (std::int32_t i = 1; i <= count; ++i)
        layers.push_back({footage->getLayerName(i).toUTF8(), footage->getLayerFlags(i)});
    // The saved value may be any number a file held.
    const double saved = _layerNumber->getValueAsDouble(kZero);
    // Converting a double that does not fit into an integer is undefined in C++, so the value is
    // tested first. No number, zero and negative values become 0, and very large ones are held at
    // 4294967295.
    const std::uint32_t value = std::isfinite(saved) && saved > 0.0
                                    ? static_cast<std::uint32_t>(std::min(saved, 4294967295.0))
                                    : 0u;
    QVLayerChannelItems::List list =
        QVLayerChannelItems::build(layers, value, QVLocalizedString("Channel Image Element Merged Layer").toUTF8(),
                                   QVLocalizedString("Channel Image Element Missing Layer").toUTF8());
    // The pop-up's items with the layer number of each as its tag; a ";" in
    // a layer's name would split it into two items.
    std::string items;
    std::vector<std::int32_t> tags;
    for (const QVLayerChannelItems::Item& item : list.items) {
        if (!tags.empty())
            items += ';';
        std::string title = item.title;
        std::replace(title.begin(), title.end(), ';', ',');
        items += title;
        tags.push_back(item.tag);
    }
    _layerNumber->setStrings(KWString(items), false);
    // The tags follow the order of the items, one for each, and turn the entry picked in the
    // pop-up back into a layer number.
    _layerNumber->setTags(tags);
    _layerNumber->setMax(static_cast<double>(list.maximum));
    _layerNumber->setSliderMax(static_cast<double>(list.maximum));
    (void)show;
    _layerNumber->setFlag(kQVChannelFlagHidden, list.hidden);
    _layerItems = std::move(list.items);
    if (locked)
        _layerNumber->setFlag(kQVChannelFlagLocked, true);
}

std::int32_t QVImageElement::getLayerNumber() const { return _layerNumber->getValueAsInt(kZero); }

void QVImageElement::setPageCount(std::uint32_t count)
{
    // The count is kept apart from the channel's maximum, which is at least 1: a count of 0 means
    // media without pages, and then the channel is hidden.
    _pageCount = count;
    const double maximum = count > 0 ? static_cast<double>(count) : 1.0;
    _pageNumber->setMax(maximum);
    _pageNumber->setSliderMax(maximum);
    _pageNumber->setFlag(kQVChannelFlagHidden, count == 0);
}

std::uint32_t QVImageElement::getPageIndex(const CMTime& time) const
{
    if (_pageCount == 0)
        return 0;
    // The channel counts pages from 1 and the request from 0. With 5 pages, number 3 gives index
    // 2, number 0 gives 0 and number 9 gives 4, so the index stays within the document.
    const std::uint32_t number = _pageNumber->getValueAsUint(time);
    return std::min(number > 0 ? number - 1 : 0u, _pageCount - 1);
}

void QVImageElement::fillFrameRequest(const CMTime& time, FLFrameRequest& request) const
{
    // The layer is read at time zero and so is the same for the whole clip, while the page is read
    // at the given time and can be animated. The page is not touched for media without pages.
    request.layer = static_cast<std::int32_t>(_layerNumber->getValueAsUint(kZero));
    if (_pageCount > 0)
        request.page = getPageIndex(time);
}

void QVImageElement::calculateFrameRequestSettings(const QVRenderParams& params, QVFootage& footage,
                                                   QVRenderParams*& adjusted, FLFrameRequest& request, float& width,
                                                   float& height) const
{
    // The new params belong to the caller, who has to delete them; getFootageNimbrelGraph puts
    // them into a unique pointer straight away.
    adjusted = new QVRenderParams(params);
    adjusted->setTime(globalToFootageTime(params.getTime()));
    // The copy still carries hashes made for the caller's time. They have to go once the time is
    // changed, or the wrong frame could be found under them.
    adjusted->clearHashes();
    // Pages are keyed on the layer's own timeline: a still's footage time
    // is always zero, and an animated page would never turn.
    fillFrameRequest(params.getTime(), request);
    // The matte colour is taken at the footage's time, unlike the page, which follows the layer's.
    request.matteColor = matteAt(*_backgroundColor, adjusted->getTime());
    QVRenderState state;
    state.setTime(adjusted->getTime());
    footage.fitRequestToRenderSize(params, state, request, width, height);
    const int imageWidth = params.getWidth(), imageHeight = params.getHeight();
    // A negative size is raised to 0 first, as converting it to an unsigned number would ask for a
    // gigantic picture.
    request.requestedWidth = static_cast<std::uint32_t>(std::max(imageWidth, 0));
    request.requestedHeight = static_cast<std::uint32_t>(std::max(imageHeight, 0));
    request.renderFlag = params.getRenderFlag();
    if (const QVScene* scene = getScene())
        request.frameDuration = scene->getFrameDuration();
    request.workingColorSpace = static_cast<std::uint32_t>(params.getWorkingGamut());
    request.overrideColorSpace = footage.getOverrideColorSpaceTag();
    request.setImageLocationHint(!params.getRenderingTechnology().getIsCPU(), params.getVirtualScreen());
    request.hostStream = params.getRBOpenStream();
    request.hostContext = params.getRBInputContext();
}

std::shared_ptr<KWBitmap> QVImageElement::getResIndependentNimbrel(const QVRenderParams& params,
                                                                   const KWColorSpaceHandle& colorSpace,
                                                                   const KWMatrix44Tmpl<double>& matrix,
                                                                   std::int32_t& value)
{
    // Stays 0 for a picture and for the plain failures; only a request that the footage turned
    // down is reported, with 2.
    value = 0;
    QVFootage* footage = getFootage();
    const int width = params.getWidth(), height = params.getHeight();
    // A size of 0 asks for the page at its own size.
    if (!footage || width < 0 || height < 0)
        return nullptr;
    // Time and hashes are changed on a copy, as in calculateFrameRequestSettings, and the page is
    // again looked up at the layer's own time.
    QVRenderParams copy = params;
    copy.setTime(globalToFootageTime(params.getTime()));
    copy.clearHashes();
    FLFrameRequest request;
    request.workingColorSpace = static_cast<std::uint32_t>(params.getWorkingGamut());
    fillFrameRequest(params.getTime(), request);
    request.matteColor = matteAt(*_backgroundColor, copy.getTime());
    request.renderFlag = params.getRenderFlag();
    // Missing media still draws its placeholder.
    if (footage->prepareFrameRequest(copy, request) != 0 && !footage->getIsFileMissing()) {
        value = 2;
        return nullptr;
    }
    QVRenderState state;
    state.setTime(copy.getTime());
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    footage->getBounds(bounds, state, request);
    // Only the scale and the translation of the matrix are used. Scales of zero or less are
    // refused, so the page is neither mirrored nor drawn at no size.
    const double sx = matrix[0][0], sy = matrix[1][1];
    // Written as "not greater than zero", the tests on the bounds turn away values that are no
    // number as well.
    if (!(bounds.width > 0.0) || !(bounds.height > 0.0) || !std::isfinite(sx) || !std::isfinite(sy) || sx <= 0.0 ||
        sy <= 0.0)
        return nullptr;
    // The page drawn at the scale has its top-left corner at pixel
    // (tx - w sx / 2, ty + h sy / 2) (y up); the region is the rows and
    // columns of that drawing which land on 0 .. width, 0 .. height.
    const double left = matrix[0][3] - 0.5 * bounds.width * sx;
    // A page of 600 × 800 at a scale of 0.5, moved by (150, 200) into a picture of 300 × 400, has
    // its left edge at 0 and its top at 400. The region is then (0, 0, 300, 400), the whole page.
    const double top = matrix[1][3] + 0.5 * bounds.height * sy;
    request.transform = {sx, 0.0, 0.0, 0.0, sy, 0.0, 0.0, 0.0, 1.0};
    // The size wanted is given by the region below, so the request's own size is set to 0.
    request.requestedWidth = request.requestedHeight = 0;
    request.region = {static_cast<std::int32_t>(std::lround(-left)), static_cast<std::int32_t>(std::lround(top - height)),
                      width, height};
    CMTime mediaTime = kZero;
    footage->getFootageTime(copy.getTime(), mediaTime);
    // The key is made last, when layer, page, scale and region are all in the request. Made
    // earlier, it would be the same for different pictures.
    const KWHash128 key = footage->getCacheHashKey(mediaTime, request, copy);
    return footage->getBitmap(copy, request, key, colorSpace);
}

// --- Project file ------------------------------------------------------------------------------------

void QVImageElement::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    stream.pushScope(QVImageElementScope);
    // Media without pages writes no count, and on reading the count then stays as it was.
    if (getFootage() && _pageCount != 0) {
        stream.startElement(kNumberOfPagesElement);
        stream.writeValue(_pageCount);
        stream.endElement();
    }
    // Whether the tracks taken of the element still fit its timing: read
    // back, it decides whether the stored retiming hash is renewed.
    stream.startElement(kValidTracksElement);
    // True means that the timing has not changed since the tracks were made. parseElement keeps
    // it, and updatePropertiesFromFootage acts on it once the timing has been read.
    stream.writeValue(!hasBeenRetimedFromLastHash());
    stream.endElement();
    stream.popScope();
    // The element's own scope is closed before the base class writes, so the base's elements do
    // not end up under it.
    withDefaultLateChannelsUnsaved([&] { QVElement::writeBody(stream, flag1, flag2, flag3); });
}

void QVImageElement::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    withDefaultLateChannelsUnsaved([&] { QVElement::markFactoriesForSerialization(stream, flag); });
}

template <class Write>
void QVImageElement::withDefaultLateChannelsUnsaved(Write write)
{
    // The background colour, the fill, the display-aspect switch and the
    // clear button came after projects were first saved: they stay unsaved
    // (neither written nor in the factory table, whichever walk meets them)
    // while they hold their defaults, so those projects keep their bytes.
    // Changed, they are written by the element's own walks.
    std::vector<QVChannelBase*> saved;
    // Only channels that carry the not-saved flag and have been changed are freed of it, and
    // exactly those are remembered. A channel that was saved anyway is not touched.
    for (QVChannelBase* channel : lateChannels())
        if (channel->testFlag(kQVChannelFlagNotSaved) && channel->isModified(false)) {
            channel->resetFlag(kQVChannelFlagNotSaved, false);
            saved.push_back(channel);
        }
    write();
    // The flag goes back on after writing, so that saving leaves the channels as it found them and
    // a later return to the default drops them from the file again.
    for (QVChannelBase* channel : saved)
        channel->setFlag(kQVChannelFlagNotSaved, true);
}

std::vector<QVChannelBase*> QVImageElement::dropZoneStateChannels() const
{
    // The selectors are listed with the other channels so that a reset hides them along with the
    // rest. The caller checks for null, so an unbound one does no harm.
    std::vector<QVChannelBase*> channels{_dropZone, _dropType};
    channels.insert(channels.end(), _dropTypeSelectors.begin(), _dropTypeSelectors.end());
    channels.insert(channels.end(), {_dropMediaType, _dropFitMode, _dropPan, _dropScale, _dropFillOpaque,
                                     _dropFillColor, _dropUseDisplayAspect, _dropClear});
    return channels;
}

std::array<QVChannelBase*, 5> QVImageElement::lateChannels() const
{
    return {_backgroundColor, _dropUseDisplayAspect, _dropFillOpaque, _dropFillColor, _dropClear};
}

bool QVImageElement::parseBegin(KWSerializerReadStream& stream)
{
    // While read the element shows every retiming channel.
    _loading = true;
    QVElement::parseBegin(stream);
    // The element's scope goes on after the base class has set up its own, so both kinds of child
    // can be told apart by their scope table.
    stream.pushScope(QVImageElementScope);
    return true;
}

bool QVImageElement::parseEnd(KWSerializerReadStream& stream)
{
    QVElement::parseEnd(stream);
    // The retimed frame is never itself retimed, whatever the file says.
    _retimeFrame->setFlag(kQVChannelFlagNotRetimed, true);
    _retimeFrameCache->setFlag(kQVChannelFlagNotRetimed, true);
    // A project of the older layout named the footage outside the footage
    // folder: the folder's reference takes it over.
    if (_legacyFootage && _legacyFootage->getObjectID() != 0 && _footage->getObjectID() == 0) {
        // This runs only if the old reference names something and the new one does not, so a file
        // that has both keeps the one in the folder. Hidden and not saved are the flags the old
        // channel was made with; left on the new one, they would keep the reference out of the
        // next save.
        _footage->assign(_legacyFootage);
        _footage->resetFlag(kQVChannelFlagHidden, true);
        _footage->resetFlag(kQVChannelFlagNotSaved, true);
        // With its ID cleared, the old reference no longer names the footage, and the move is not
        // repeated.
        _legacyFootage->setObjectID(0);
        _legacyFootage->setFlag(kQVChannelFlagHidden, true);
        _legacyFootage->setFlag(kQVChannelFlagNotSaved, true);
    }
    _loading = false;
    // Whatever the file held, the channel goes back to 0 and the flag follows it.
    _hiddenChannel->setValue(kZero, 0.0);
    _hiddenChannelFlag = _hiddenChannel->getValueAsInt(kZero) != 0;
    return true;
}

bool QVImageElement::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    QVElement::parseElement(stream, element);
    // The base class is offered every child first. Tags are compared only for this element's own
    // scope, because the same numbers can mean something else in another.
    if (element.getScopeTable() != QVImageElementScope)
        return true;
    if (element.getTag() == kFootageLayerElement) {
        // Older files name the layer here; a layer beyond the list is kept.
        std::uint32_t layer = 0;
        if (stream.getAsUInt32(element, layer)) {
            // The limit is raised before the value is set, otherwise a layer beyond it could be
            // cut down to the old maximum.
            if (_layerNumber->getMax() < layer)
                _layerNumber->setMax(layer);
            _layerNumber->setValue(kZero, layer);
        }
    } else if (element.getTag() == kNumberOfPagesElement) {
        std::uint32_t count = 0;
        if (stream.getAsUInt32(element, count))
            setPageCount(count);
    } else if (element.getTag() == kValidTracksElement) {
        bool valid = true;
        // Only noted here: the retiming channels may still be to come, so the hash cannot be
        // renewed until the whole element is read.
        if (stream.getAsBool(element, valid))
            _validTracks = valid;
    }
    return true;
}

KWURL QVImageElement::getDefaultDropZoneMedia(int kind, bool title)
{
    // Only the two sides of a transition have pictures of their own here; every other kind gets
    // the plain zone's.
    return defaultDropZoneFootageForType(kind == kDropZoneTransitionA || kind == kDropZoneTransitionB ? kind
                                                                                                      : kDropZonePlain,
                                         title);
}

bool QVImageElement::isDefaultDropZoneFootage(const KWURL& url)
{
    // Tried for four types, each in the version that is not for titles.
    for (int type : {kDropZonePlain, kDropZoneEffectSource, kDropZoneTransitionA, kDropZoneTransitionB})
        if (isDefaultDropZoneFootageForType(url, type, false))
            return true;
    return false;
}

// --- Drop zones ---------------------------------------------------------------------------------------

bool QVImageElement::isDropZone() const { return _dropZone->getValueAsInt(kZero) != 0; }

void QVImageElement::setIsDropZone(int on, bool flag) { _dropZone->setValue(kZero, on ? 1.0 : 0.0, flag); }

int QVImageElement::getDropZoneType() const { return _dropType->getValueAsInt(kZero); }

void QVImageElement::setDropZoneType(int type, bool flag) { _dropType->setValue(kZero, type, flag); }

bool QVImageElement::isEffectSource() const { return isDropZone() && getDropZoneType() == kDropZoneEffectSource; }
bool QVImageElement::isTransitionSourceA() const
{
    return isDropZone() && getDropZoneType() == kDropZoneTransitionA;
}
bool QVImageElement::isTransitionSourceB() const
{
    return isDropZone() && getDropZoneType() == kDropZoneTransitionB;
}

// The "Passthrough Placeholder" and "Source ID" channels are kept for the
// project file only: no zone passes its input through, none has an input ID
// of its own, and neither changes.
std::uint32_t QVImageElement::getDropZoneInputID() const { return 0; }
void QVImageElement::setDropZoneInputID(std::uint32_t) {}

void QVImageElement::setIsPassthroughPlaceholder(int, bool) {}

void QVImageElement::resetIsPassthroughPlaceholder() {}

bool QVImageElement::isDropZoneReplaced() const { return _dropReplaced->getValueAsInt(kZero) != 0; }

int QVImageElement::getDropZoneMediaType() const { return _dropMediaType->getValueAsInt(kZero); }

void QVImageElement::setDropZoneReplaced(bool replaced, bool flag)
{
    _dropReplaced->setValue(kZero, replaced ? 1.0 : 0.0, flag);
}

void QVImageElement::setDropZoneMediaType(int kind, bool flag) { _dropMediaType->setValue(kZero, kind, flag); }

// Settles which of the zone's channels are visible. It starts by hiding the type channels and
// selectors, then shows what suits the zone, and later lines overrule earlier ones, so their order
// matters. It has to run again whenever the zone, its type, its media or the document changes.
void QVImageElement::showHideDropZoneChannels(bool flag)
{
    // A null channel is accepted, so the callers need not check. The flag is handed on only when a
    // channel is shown, and a channel already hidden is not hidden a second time.
    const auto show = [flag](QVChannelBase* channel, bool on) {
        if (!channel)
            return;
        if (on)
            channel->resetFlag(kQVChannelFlagHidden, flag);
        else if (!channel->testFlag(kQVChannelFlagHidden))
            channel->setFlag(kQVChannelFlagHidden, true);
    };
    show(_dropZone, false);
    show(_dropType, false);
    for (QVChannelEnum* selector : _dropTypeSelectors)
        show(selector, false);

    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    const bool dropZone = isDropZone();
    const int type = getDropZoneType();
    if (document) {
        QVFootage* footage = getFootage();
        // A zone that still shows default media is waiting to be filled. It cannot be switched off
        // in a transition, effect or title, and in a composition or generator it gets no selector
        // at all.
        const bool placeholder = dropZone && footage && isDefaultDropZoneFootage(footage->getURL());
        std::uint32_t shown = 0;
        switch (document->getDocumentType()) {
        case kQVDocumentTypeComposition: shown = placeholder ? 0 : std::uint32_t(kDropTypeCompositionID); break;
        case kQVDocumentTypeGenerator: shown = placeholder ? 0 : std::uint32_t(kDropTypeGeneratorID); break;
        case kQVDocumentTypeTransition: shown = placeholder ? kDropTypeTransitionNoOffID : kDropTypeTransitionID; break;
        case kQVDocumentTypeEffect: shown = placeholder ? kDropTypeEffectNoOffID : kDropTypeEffectID; break;
        case kQVDocumentTypeTitle: shown = placeholder ? kDropTypeTitleNoOffID : kDropTypeTitleID; break;
        default: break;
        }
        // The ID stays 0 where no selector applies, and for that the null test in the helper is
        // needed.
        show(getDropTypeSelectorChannel(shown), true);
    }

    if (dropZone) {
        show(_dropMediaType, true);
        show(_dropFitMode, true);
        // Pan and scale act on the media put into the zone, so they are offered only once real
        // media has replaced the placeholder.
        show(_dropPan, isDropZoneReplaced());
        show(_dropScale, isDropZoneReplaced());
        show(_dropFillOpaque, true);
        show(_dropFillColor, true);
        show(_dropUseDisplayAspect, true);
        show(_dropClear, true);
        // These three types take their framing from the host, so two of the channels just shown
        // are hidden again.
        if (type == kDropZoneEffectSource || type == kDropZoneTransitionA || type == kDropZoneTransitionB) {
            show(_dropFitMode, false);
            show(_dropUseDisplayAspect, false);
        }
    } else {
        for (QVChannelBase* channel :
             {static_cast<QVChannelBase*>(_dropMediaType), static_cast<QVChannelBase*>(_dropFitMode),
              static_cast<QVChannelBase*>(_dropPan), static_cast<QVChannelBase*>(_dropScale),
              static_cast<QVChannelBase*>(_dropFillOpaque), static_cast<QVChannelBase*>(_dropFillColor),
              static_cast<QVChannelBase*>(_dropUseDisplayAspect), static_cast<QVChannelBase*>(_dropClear)})
            show(channel, false);
    }
    // The media type is left visible in one case only, a plain zone in a transition document. The
    // test comes after the branch above because it overrules what was shown there.
    if (!(dropZone && type == kDropZonePlain && document &&
          document->getDocumentType() == kQVDocumentTypeTransition))
        show(_dropMediaType, false);
    if (document)
        updateDropZoneTypeChannels(flag);
}

// The clear button can stand for all of them: it is shown for every drop zone and hidden for every
// other element, whatever the type.
bool QVImageElement::areDropZoneChannelsShown() const { return !_dropClear->testFlag(kQVChannelFlagHidden); }



// --- Optical flow ------------------------------------------------------------------------------------

bool QVImageElement::isUsingOpticalFlow() const
{
    return _retimeSampling->getValueAsInt(kZero) == kOpticalFlowSampling;
}

void QVImageElement::setRetimeSamplingValue(int value)
{
    const int previous = _retimeSampling->getValueAsInt(kZero);
    // Setting the same value again must not close and reopen the file.
    if (previous == value)
        return;
    // Leaving optical flow lets go of the cache file.
    if (previous == kOpticalFlowSampling) {
        // The element's own path is forgotten too, so that a later return to optical flow uses the
        // file that belongs to the clip.
        _opticalFlowFile = KWString();
        closeOpticalFlowCacheFile();
    }
    _retimeSampling->setValue(kZero, value);
    // Entering it opens the cache file (analysing what it lacks).
    if (value == kOpticalFlowSampling)
        openOpticalFlowCacheFile();
}

// --- The scene renderer (the least: stills) ---------------------------------------------------

NBRef<NBNode> QVImageElement::getNimbrelGraph(const QVRenderParams& params, NBRenderer* renderer,
                                              KWColorSpaceHandle& colorSpace, KWMatrix44Tmpl<double>& pixelTransform)
{
    // Builds the picture and reports its colour space and the transform from the element's space
    // to its pixels. The sources are tried in order: without footage a grid or the error picture,
    // for a plain element the footage, for a zone the host's material and then its footage.
    QVFootage* footage = getFootage();
    if (!footage) {
        // An empty drop zone shows its grid, any other element the error
        // picture.
        if (isDropZone())
            return createDropZoneGridNimbrelGraph(params, renderer, colorSpace, pixelTransform);
        return QVFootage::getErrorNimbrelGraph(params, colorSpace, pixelTransform);
    }
    if (!isDropZone())
        return getFootageNimbrelGraph(*footage, params, colorSpace, pixelTransform);
    // Inside a host the host's material comes first.
    if (NBRef<NBNode> hosted = getHostNimbrelGraph(params, colorSpace, pixelTransform))
        return hosted;
    // A drop zone shows its footage through the zone's transform: pixels of
    // the footage's picture come from the zone's space through its inverse
    // (with the pixel aspect taken out and put back). A singular transform
    // shows nothing.
    KWMatrix44Tmpl<double> inverse;
    if (!getInverseDropZoneTransform(inverse, params))
        return newEmptyNode();
    const double p = getPixelAspectRatio();
    // Dividing the first column and multiplying the first row takes the aspect out before the
    // inverse and puts it back after. The corner entry is divided and multiplied and so stays the
    // same; with an aspect of 2, the other entries of the first row double and those of the first
    // column halve. An aspect that is not usable changes nothing.
    if (std::isfinite(p) && p > 0.0 && p != 1.0) {
        for (int r = 0; r < 4; ++r)
            inverse[r][0] /= p;
        for (int c = 0; c < 4; ++c)
            inverse[0][c] *= p;
    }
    // A zone filled opaque draws its footage, in the working space, over
    // the fill colour across the element's bounds.
    const bool fill = _dropFillOpaque->getValueAsInt(kZero) != 0;
    // The handle is both a wish and an answer, so the caller's wish is kept before the footage
    // graph can write over it.
    const KWColorSpaceHandle callerSpace = colorSpace;
    KWColorSpaceHandle space = fill ? params.getWorkingColorSpace() : colorSpace;
    NBRef<NBNode> node = getFootageNimbrelGraph(*footage, params, space, pixelTransform);
    if (!node)
        return node;
    // The inverse stands on the right and so acts first: a point of the zone goes to the footage's
    // space and from there to the footage's pixels.
    pixelTransform = pixelTransform * inverse;
    if (!fill) {
        colorSpace = space;
        return node;
    }
    return fillDropZone(node, params, space, callerSpace, colorSpace, pixelTransform);
}

NBRef<NBNode> QVImageElement::fillDropZone(NBRef<NBNode> node, const QVRenderParams& params, KWColorSpaceHandle space,
                                           const KWColorSpaceHandle& callerSpace, KWColorSpaceHandle& colorSpace,
                                           const KWMatrix44Tmpl<double>& pixelTransform)
{
    // Used when the footage did not name the space it delivered.
    if (space.isNull())
        space = params.getWorkingColorSpace();
    const KWColor colour = _dropFillColor->getColorInColorSpace(params.getTime(), space);
    // A size of −1 stands for no bounds. If getBounds leaves it so, or the rectangle cannot be
    // mapped, nothing is filled and the footage is used as it is.
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    getBounds(&bounds, params.getRenderState());
    KWRect<double> area;
    if (bounds.width >= 0.0 && bounds.height >= 0.0 && pixelTransform.transformRect(bounds, area)) {
        const auto left = static_cast<int>(area.x);
        const auto top = static_cast<int>(area.y);
        NBRef<NBNode> solid(new NBSolidColor(colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha()));
        // The solid colour has no edges of its own, so it is cut to the zone's area in the
        // footage's pixels before blending.
        NBRef<NBNode> cut(new NBCrop(left, top, left + static_cast<int>(area.width),
                                     top + static_cast<int>(area.height)));
        cut->SetInput(0, solid);
        NBRef<NBGLMultiBlend> blend(new NBGLMultiBlend());
        // Input 0 is the fill and lies under input 1, the footage; swapped, the fill would cover
        // the picture.
        blend->set(0, cut, 9, 1.0f, 0);
        blend->set(1, node, 9, 1.0f, 1);
        node = blend;
    }
    // A caller that asked for no space is told which one was used. Otherwise the picture is
    // converted, and the caller's handle still names the right space, because the footage graph
    // was given a different one.
    if (callerSpace.isNull()) {
        colorSpace = space;
        return node;
    }
    return VxNimbrel::createColorConformNode(node, space, true, callerSpace, true);
}

NBRef<NBNode> QVImageElement::getFootageNimbrelGraph(QVFootage& footageItem, const QVRenderParams& params,
                                                     KWColorSpaceHandle& colorSpace,
                                                     KWMatrix44Tmpl<double>& pixelTransform)
{
    QVFootage* footage = &footageItem;
    // Media the footage draws without is reported as this layer's.
    const QVMediaRenderReport::LayerScope reportedLayer(getName().toUTF8());
    // The footage shows the frame of the element's retimed time; its graph
    // already places the picture on the centred origin.
    FLFrameRequest request;
    QVRenderParams* adjusted = nullptr;
    float width = 0.0f, height = 0.0f;
    calculateFrameRequestSettings(params, *footage, adjusted, request, width, height);
    // Takes over the params allocated by calculateFrameRequestSettings, so they are freed once the
    // graph is built.
    const std::unique_ptr<QVRenderParams> footageParams(adjusted);
    return getRetimedNimbrelGraph(*footage, params, *footageParams, request, colorSpace, pixelTransform);
}

NBRef<NBNode> QVImageElement::getRetimedNimbrelGraph(QVFootage& footage, const QVRenderParams& params,
                                                     const QVRenderParams& footageParams, const FLFrameRequest& request,
                                                     KWColorSpaceHandle& colorSpace,
                                                     KWMatrix44Tmpl<double>& pixelTransform)
{
    // A single frame has nothing to blend between.
    const int sampling = params.getShowFrameBlending() && !footage.isSingleFrame()
                             ? _retimeSampling->getValueAsInt(kZero)
                             : 0;
    // Every frame the retiming asks of the footage is of the element's
    // request: its page (of a document) and layer at this time, its size,
    // matte colour, colour spaces and the host's stream.
    switch (sampling) {
    // At 0, the value also used for single frames and when frame blending is off, the frame is
    // taken as it is. A value outside 0 to 3 gives no picture.
    case 0: return getRetimedNimbrelGraphNoInterpolation(footage, footageParams, request, colorSpace, pixelTransform);
    case 1: return getRetimedNimbrelGraphBlending(footage, footageParams, request, colorSpace, pixelTransform);
    // Motion blur alone also needs the scene's params: it spreads its samples in scene time and
    // maps each one to the footage itself.
    case 2: return getRetimedNimbrelGraphMotionBlur(footage, params, footageParams, request, colorSpace, pixelTransform);
    // Optical flow has no vectors to follow until its analysis wrote a
    // cache file: it blends the frames meanwhile.
    case 3: return getRetimedNimbrelGraphOpticalFlow(footage, footageParams, request, colorSpace, pixelTransform);
    default: return NBRef<NBNode>();
    }
}

NBRef<NBNode> QVImageElement::getRetimedNimbrelGraphNoInterpolation(QVFootage& footage,
                                                                    const QVRenderParams& footageParams,
                                                                    const FLFrameRequest& request,
                                                                    KWColorSpaceHandle& colorSpace,
                                                                    KWMatrix44Tmpl<double>& pixelTransform)
{
    std::int32_t result = 0;
    return footage.getNimbrelGraph(footageParams, request, nullptr, colorSpace, pixelTransform, result, false);
}

NBRef<NBNode> QVImageElement::retimedFrame(QVFootage& footage, const QVRenderParams& footageParams,
                                           const FLFrameRequest& request, const CMTime& mediaTime,
                                           KWColorSpaceHandle& colorSpace, KWMatrix44Tmpl<double>& pixelTransform)
{
    // Through the footage's request form, so that missing media draws as
    // it does for a frame alone (nothing in the host's renders).
    std::int32_t result = 0;
    // The time passed last names the frame wanted, since the params and the request are the same
    // for every frame of one blend.
    return footage.getNimbrelGraph(footageParams, request, nullptr, colorSpace, pixelTransform, result, false,
                                   &mediaTime);
}

NBRef<NBNode> QVImageElement::getRetimedNimbrelGraphMotionBlur(QVFootage& footage, const QVRenderParams& params,
                                                      const QVRenderParams& footageParams,
                                                      const FLFrameRequest& request, KWColorSpaceHandle& colorSpace,
                                                      KWMatrix44Tmpl<double>& pixelTransform)
{
    std::vector<MotionBlurSample> samples;
    getMotionBlurTimes(samples, params.getTime(), params.getMotionBlurSamples(), params.getMotionBlurDuration(),
                       params.getShowMotionBlur());
    // No samples across the shutter: no frame to show.
    if (samples.empty())
        return NBRef<NBNode>();
    // When all samples fall on one footage time there is nothing to mix. The frame is fetched
    // straight in the caller's space, which saves the way through the working space.
    if (samples.size() < 2)
        return retimedFrame(footage, footageParams, request, samples.front().time, colorSpace, pixelTransform);
    KWColorSpaceHandle working = footageParams.getWorkingColorSpace();
    std::vector<QVBlendRecord> records;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        NBRef<NBNode> node = retimedFrame(footage, footageParams, request, samples[i].time, space, transform);
        // One missing frame gives up the whole picture, since the weights of the others would no
        // longer sum to 1.
        if (!node)
            return NBRef<NBNode>();
        // The first frame's transform is reported for the whole blend. Its colour space also
        // serves as the working space when the params name none.
        if (i == 0) {
            pixelTransform = transform;
            if (working.isNull())
                working = space;
        }
        // Frames that arrive in another space are converted before mixing. If either space is
        // unknown, the frame is taken as it is.
        if (!space.isNull() && !working.isNull() && !KWColorSpaceHandle::isSameColorSpace(space, working))
            node = VxNimbrel::createColorConformNode(node, space, true, working, true);
        records.push_back(QVBlendRecord{node, static_cast<float>(samples[i].weight)});
    }
    // Blended in the working space, delivered in the space asked for.
    return deliverRetimed(makeBalancedBlendTree(records), working, colorSpace, colorSpace);
}

void QVImageElement::openOpticalFlowCacheFileWhileRendering()
{
    // The lock is held for the whole attempt, so when several threads render at once only one
    // opens the file and the others then find the result. Unlike openOpticalFlowCacheFile, this
    // starts no analysis and registers no observer.
    std::lock_guard<std::mutex> lock(_cacheFileLock);
    if (_cacheFileTried)
        return;
    // Marked before the outcome is known: a file that cannot be opened is not tried again for
    // every frame. Closing the file clears the mark.
    _cacheFileTried = true;
    if (_cacheFile)
        return;
    // Without a file of its own the element reads its clip's cache file,
    // the one the analysis writes.
    KWURL url;
    if (!_opticalFlowFile.empty())
        url = KWURL(_opticalFlowFile);
    else if (QVFootage* footage = getFootage(); footage && footage->getClip())
        url = QVOpticalFlow::GetMotionVectorFileForClip(*footage);
    if (url.getPath().empty())
        return;
    auto file = std::make_shared<QVOpticalFlow::CacheFile>();
    if (QVOpticalFlow::CacheFile::openForReading(url, *file) == 0) {
        _cacheFile = std::move(file);
        if (QVFootage* footage = getFootage())
            _cacheFileHash = QVOpticalFlow::GetMotionVectorFileHash(*footage);
    }
}

namespace {

/// Whether a and b map the plane alike: rows and columns 0, 1 and 3 agree
/// within 1e-7.
bool samePlaneMapping(const KWMatrix44Tmpl<double>& a, const KWMatrix44Tmpl<double>& b)
{
    // A picture lies in the plane, so the row and column for z say nothing about where its pixels
    // go.
    static constexpr int kPlane[3] = {0, 1, 3};
    for (int r : kPlane)
        for (int c : kPlane)
            if (!(std::fabs(a[r][c] - b[r][c]) <= 1e-7))
                return false;
    return true;
}

/// The error an image element records for a cache file it cannot open.
QVOpticalFlow::ErrorCode imageElementOpenError(int code)
{
    switch (code) {
    case QVOpticalFlow::CacheFile::kFileNotFound: return QVOpticalFlow::kErrorMissing;
    case QVOpticalFlow::CacheFile::kAccessDenied: return QVOpticalFlow::kErrorAccessDenied;
    case QVOpticalFlow::CacheFile::kReadOnly: return QVOpticalFlow::kErrorReadOnly;
    case QVOpticalFlow::CacheFile::kBadHeader: return QVOpticalFlow::kErrorOutdated;
    case QVOpticalFlow::CacheFile::kDiskFull: return QVOpticalFlow::kErrorDiskFull;
    default: return QVOpticalFlow::kErrorIO;
    }
}

} // namespace

// Opens the vectors outside of rendering. It may run the analysis, records an error when it fails
// and registers the element with the analyzer. With a file already held it returns at once, so a
// change of media has to close the old one first.
bool QVImageElement::openOpticalFlowCacheFile()
{
    if (getOpticalFlowCacheFile())
        return true;
    QVFootage* footage = getFootage();
    if (!footage || !footage->getClip())
        return false;
    const KWURL url =
        _opticalFlowFile.empty() ? QVOpticalFlow::GetMotionVectorFileForClip(*footage) : KWURL(_opticalFlowFile);
    if (url.getPath().empty())
        return false;
    auto file = std::make_shared<QVOpticalFlow::CacheFile>();
    int code = QVOpticalFlow::CacheFile::openForReading(url, *file);
    // Only these three results lead to an analysis. Denied access, a read-only place or a full
    // disk would not be cured by it and go straight to the error below.
    if (code == QVOpticalFlow::CacheFile::kOpenFailed || code == QVOpticalFlow::CacheFile::kFileNotFound ||
        code == QVOpticalFlow::CacheFile::kBadHeader) {
        // Missing, unreadable or outdated: analysed (again), then opened once more.
        QVOpticalFlow::Analyzer::analyze(this);
        // From here on only the second result counts; the first is forgotten even if the analysis
        // changed nothing.
        code = QVOpticalFlow::CacheFile::openForReading(url, *file);
    }
    // Whatever came of it, the render side may make its own attempt.
    if (code != QVOpticalFlow::CacheFile::kSuccess) {
        QVOpticalFlow::Analyzer::addOpticalFlowError(footage, imageElementOpenError(code));
        std::lock_guard<std::mutex> lock(_cacheFileLock);
        _cacheFileTried = false;
        return false;
    }
    {
        // File, mark and hash change under one lock, so that a render does not meet the new file
        // with the old hash and take it for out of date.
        std::lock_guard<std::mutex> lock(_cacheFileLock);
        _cacheFile = std::move(file);
        _cacheFileTried = false;
        _cacheFileHash = QVOpticalFlow::GetMotionVectorFileHash(*footage);
    }
    // Called after the lock is released, so the analyzer can ask this element for its file without
    // blocking.
    QVOpticalFlow::Analyzer::observe(this);
    return true;
}

void QVImageElement::closeOpticalFlowCacheFile()
{
    {
        std::lock_guard<std::mutex> lock(_cacheFileLock);
        // Cleared even when no file is held, so that after a failed attempt the next render may
        // try again.
        _cacheFileTried = false;
        if (!_cacheFile)
            return;
        _cacheFile.reset();
    }
    // Reached only if a file was held, and by then the lock is free.
    QVOpticalFlow::Analyzer::unobserve(this);
}

std::shared_ptr<QVOpticalFlow::CacheFile> QVImageElement::getOpticalFlowCacheFile() const
{
    std::lock_guard<std::mutex> lock(_cacheFileLock);
    // The caller gets a share in the file. A render that works with it can finish even if the
    // element closes it meanwhile.
    return _cacheFile;
}

bool QVImageElement::hasTriedOpticalFlowCacheFile() const
{
    std::lock_guard<std::mutex> lock(_cacheFileLock);
    return _cacheFileTried;
}

void QVImageElement::setOpticalFlowCacheFile(std::shared_ptr<QVOpticalFlow::CacheFile> file)
{
    QVFootage* footage = getFootage();
    std::lock_guard<std::mutex> lock(_cacheFileLock);
    _cacheFile = std::move(file);
    // With a null file the mark is cleared, which leaves the renderer free to open one by itself.
    _cacheFileTried = _cacheFile != nullptr;
    _cacheFileHash = footage ? QVOpticalFlow::GetMotionVectorFileHash(*footage) : KWHash128();
}

KWHash128 QVImageElement::OpticalFlowVectorsKey(const KWString& cacheFilePath, double frame, const QVFootage& footage)
{
    KWHash128 reading;
    // The key covers the file, the frame and the way the footage is read. Without the last,
    // vectors converted for one field setting would be found again after the setting changed.
    footage.getHashForOpticalFlow(reading);
    KWHashWriteStream stream;
    stream.writeValue(cacheFilePath);
    stream.writeValue(frame);
    stream.writeValue(reading.w0);
    stream.writeValue(reading.w1);
    stream.writeValue(reading.w2);
    stream.writeValue(reading.w3);
    return stream.getHash();
}

NBRef<NBNode> QVImageElement::getRetimedNimbrelGraphOpticalFlow(QVFootage& footage, const QVRenderParams& footageParams,
                                                                const FLFrameRequest& request,
                                                                KWColorSpaceHandle& colorSpace,
                                                                KWMatrix44Tmpl<double>& pixelTransform)
{
    // Makes the picture between two frames by moving both along the stored motion vectors. The
    // frames are blended instead as long as there is no file or it lacks this frame.
    openOpticalFlowCacheFileWhileRendering();
    std::shared_ptr<QVOpticalFlow::CacheFile> file = getOpticalFlowCacheFile();
    if (!file)
        return getRetimedNimbrelGraphBlending(footage, footageParams, request, colorSpace, pixelTransform);
    // A new interpretation of the footage (fields, pulldown, rate) names
    // other motion vectors: the file opened for the old one is let go and
    // the one for the new opened.
    bool stale = false;
    {
        std::lock_guard<std::mutex> lock(_cacheFileLock);
        stale = _cacheFileHash != QVOpticalFlow::GetMotionVectorFileHash(footage);
    }
    // Handled after the lock is released, as closing and opening take the same mutex, and a thread
    // must not lock a std::mutex it already holds.
    if (stale) {
        closeOpticalFlowCacheFile();
        openOpticalFlowCacheFile();
        file = getOpticalFlowCacheFile();
        if (!file)
            return getRetimedNimbrelGraphBlending(footage, footageParams, request, colorSpace, pixelTransform);
    }

    CMTime t0 = kZero, t1 = kZero;
    double w = 0.0;
    bool upperField = true;
    GetBlendingParams(footage, footageParams.getTime(), t0, t1, w, &upperField);
    // The vectors were found at the media's full resolution: so are the
    // frames they move read.
    QVRenderParams flowParams(footageParams);
    flowParams.setReducedResolutionOverride(true);
    // A weight within 1e-7 of zero counts as lying on a media frame, so rounding does not cause a
    // needless interpolation.
    const bool between = !(w > -1e-7 && w < 1e-7);
    // Fetching the first frame writes over the handle, so the caller's wish is kept for the
    // fallback and for the final conversion.
    const KWColorSpaceHandle asked = colorSpace;
    KWColorSpaceHandle working = between ? footageParams.getWorkingColorSpace() : colorSpace;
    if (working.isNull())
        working = colorSpace;

    // Frame A places the picture; on a media frame it is the picture, and
    // no vectors are needed (nor asked of the analysis).
    NBRef<NBNode> a = retimedFrame(footage, flowParams, request, t0, colorSpace, pixelTransform);
    if (!a || !between)
        return a;
    // Without the frame's vectors the two frames are blended, in the space
    // the caller asked for.
    auto blendFrames = [&] {
        // The first frame's answer is still in the handle and has to be replaced by the caller's
        // wish before the blend reads it.
        colorSpace = asked;
        return getRetimedNimbrelGraphBlending(footage, footageParams, request, colorSpace, pixelTransform);
    };

    // The vectors of the frame at t0, converted once per frame and shared
    // through the render image cache.
    const CMTime frameDuration = footage.getFrameDuration();
    // The small addition keeps rounding from losing a frame: 4.99999999 counts as frame 5 and not
    // 4.
    const double frame = std::floor(Chronalg::timeToFrames(t0, frameDuration) + 1e-7);
    QVOpticalFlow::Info info;
    file->getInfo(info);
    const KWHash128 key = OpticalFlowVectorsKey(file->getFilePath(), frame, footage);
    // Without a cache manager the vectors are converted for every render. An entry of another type
    // under the key counts as not found.
    QVCacheManager* cache = QVCacheManager::Instance();
    std::shared_ptr<RGBAVectorField> vectors =
        cache ? std::dynamic_pointer_cast<RGBAVectorField>(cache->getImageForKey(key)) : nullptr;
    if (!vectors) {
        // An empty grid or a time before the first frame has no vectors, and a negative frame
        // could not become an unsigned field number.
        if (info.vectorsWidth == 0 || info.vectorsHeight == 0 || frame < 0.0)
            return blendFrames();
        const auto fieldNumber = static_cast<std::uint32_t>(frame);
        // A damaged record is refused before its field is allocated.
        const int check = file->checkField(fieldNumber);
        // After a failed check the field is made with size 0, so the sizes in a damaged file do
        // not lead to a large allocation.
        QVOpticalFlow::VectorField field(check == 0 ? info.vectorsWidth : 0, check == 0 ? info.vectorsHeight : 0);
        if (check != 0 || file->readField(fieldNumber, field) != 0) {
            // Tells the analyzer which field is being waited for; until it is there, the frames
            // are blended.
            QVOpticalFlow::Analyzer::setInterestingField(this, fieldNumber);
            return blendFrames();
        }
        float maxX = 0.0f, maxY = 0.0f;
        field.getMaxDisplacement(maxX, maxY);
        // In field mode each pixel has two vectors side by side, so the stored width is twice the
        // picture's: 1920 stored vectors cover 960 pixels.
        const std::uint32_t width = info.fieldMode ? info.vectorsWidth / 2 : info.vectorsWidth;
        if (width == 0)
            return blendFrames();
        vectors = std::make_shared<RGBAVectorField>(static_cast<int>(width), static_cast<int>(info.vectorsHeight),
                                                    maxX, maxY);
        const std::size_t rowFloats = field.getRowFloats();
        // Footage with fields takes two vectors a pixel, one per field.
        const bool fields = footage.getFieldDominance() != 0;
        for (std::uint32_t y = 0; y < info.vectorsHeight; ++y) {
            const float* in = field.getRow(y);
            float* out = vectors->getFloatRow(static_cast<int>(y));
            for (std::uint32_t x = 0; x < width; ++x) {
                if (fields) {
                    // Two vectors side by side, never past the row's end (a
                    // file not in field mode holds half as many).
                    for (std::size_t k = 0; k < 4; ++k) {
                        // Four floats belong to each pixel here, so pixel 3 reads floats 12 to 15
                        // of the row: the first field's vector goes to red and green, the second
                        // field's to blue and alpha.
                        const std::size_t at = std::size_t(x) * 4 + k;
                        out[4 * x + k] = at < rowFloats ? in[at] : 0.0f;
                    }
                } else {
                    // Without fields a pixel has a single vector, and blue and alpha are cleared
                    // rather than left to chance.
                    out[4 * x] = in[2 * x];
                    out[4 * x + 1] = in[2 * x + 1];
                    out[4 * x + 2] = 0.0f;
                    out[4 * x + 3] = 0.0f;
                }
            }
        }
        // Added only once completely filled in, since other renders may pick it up from then on.
        if (cache)
            cache->addImage(vectors, key, 150.0, t0);
    }

    // B is drawn in A's place: a frame that lies otherwise (a frame of
    // another size in a sequence) is moved into A's pixels first.
    KWColorSpaceHandle spaceB;
    KWMatrix44Tmpl<double> transformB;
    NBRef<NBNode> b = retimedFrame(footage, flowParams, request, t1, spaceB, transformB);
    if (!b)
        return NBRef<NBNode>();
    if (!samePlaneMapping(transformB, pixelTransform)) {
        // A pixel transform takes the element's space to the frame's pixels:
        // B's pixels reach A's through P · P_B⁻¹ (the identity standing in
        // for a singular inverse).
        KWMatrix44Tmpl<double> fromB;
        if (!fromB.planarInverseZ(transformB, 0.0))
            fromB.setIdentity();
        b = VxNimbrel::createTransformNode(pixelTransform * fromB, b, false, false, KWVector2<float>(1.0f, 1.0f),
                                           false);
    }
    auto conform = [&](const NBRef<NBNode>& node, const KWColorSpaceHandle& space) {
        // Frames already in the working space, or whose space is unknown, pass through without a
        // conversion.
        if (space.isNull() || working.isNull() || KWColorSpaceHandle::isSameColorSpace(space, working))
            return node;
        return VxNimbrel::createColorConformNode(node, space, true, working, true);
    };
    auto wrap = [](const NBRef<NBNode>& node) {
        // A vector may point past the picture's edge. Clamping gives the edge pixel there instead
        // of nothing, which would draw a dark rim into the frame.
        NBRef<NBNode> wrapped(new NBTextureWrap(NBTextureWrap::kClamp));
        wrapped->SetInput(0, node);
        return wrapped;
    };
    KWVector2<float> size{0.0f, 0.0f};
    footage.getDimensions(size.x, size.y, flowParams.getRenderState());
    // The vectors lie over the frame's pixels as the frames do (first row
    // the top); a half-resolution file's grid is stretched over the whole
    // picture.
    NBRef<NBNode> vectorImage = RSNimbrel::createBitmapNode(vectors, KWVector2<int>{0, 0}, true);
    NBRef<OpticalFlowXForm> place(new OpticalFlowXForm());
    // A grid of half resolution is enlarged by 2: the vector at (100, 50) belongs to the pixel at
    // (200, 100).
    const double grid = info.resolution == 1 ? 2.0 : 1.0;
    const double h[9] = {grid, 0.0, 0.0, 0.0, grid, 0.0, 0.0, 0.0, 1.0};
    NBRef<NBTransform> map(NBTransform::MakeFrom3x3(h));
    place->SetTransform(map.get());
    place->SetInput(0, vectorImage);

    // The largest movement is rounded up to whole pixels, 3.2 to 4; rounded down, the filter would
    // be told of a smaller reach than the vectors have.
    NBRef<RetimeOpticalFlow> flow(new RetimeOpticalFlow(std::ceil(vectors->getMaxDisplacementX()),
                                                        std::ceil(vectors->getMaxDisplacementY())));
    // The order of the inputs is fixed: the frame before, the frame after, then the vectors. Both
    // frames are brought into the working space first.
    flow->SetInput(0, wrap(conform(a, colorSpace)));
    flow->SetInput(1, wrap(conform(b, spaceB)));
    flow->SetInput(2, NBRef<NBNode>(place));
    const float weight = static_cast<float>(w);
    // The first field's vectors (red, green) or the second's (blue, alpha).
    flow->SetParameter(0, weight, 1.0f - weight, upperField ? 1.0f : -1.0f, 0.0f);
    flow->SetParameter(1, 0.0f, 0.0f, size.x, size.y);
    flow->SetParameter(2, -1.0f, -1.0f, -1.0f, -1.0f);
    // Clamping has extended the frames beyond their edges, so the result is cut back to the size
    // of the picture.
    NBRef<NBNode> cut(new NBCrop(0.0f, 0.0f, size.x, size.y));
    cut->SetInput(0, NBRef<NBNode>(flow));
    return deliverRetimed(cut, working, asked, colorSpace);
}

NBRef<NBNode> QVImageElement::getRetimedNimbrelGraphBlending(QVFootage& footage, const QVRenderParams& footageParams,
                                                   const FLFrameRequest& request, KWColorSpaceHandle& colorSpace,
                                                   KWMatrix44Tmpl<double>& pixelTransform)
{
    // Kept for the end, because fetching the first frame writes the space it was delivered in over
    // the handle.
    const KWColorSpaceHandle asked = colorSpace;
    CMTime t0 = kZero, t1 = kZero;
    double w = 0.0;
    GetBlendingParams(footage, footageParams.getTime(), t0, t1, w);
    NBRef<NBNode> a = retimedFrame(footage, footageParams, request, t0, colorSpace, pixelTransform);
    // On a media frame the first picture is the answer, already in the caller's space. It is also
    // returned when it is null, so a missing frame gives no picture.
    if (!a || (w > -1e-7 && w < 1e-7))
        return a;
    // Both frames are blended in the working space.
    KWColorSpaceHandle working = footageParams.getWorkingColorSpace();
    if (working.isNull())
        working = colorSpace;
    KWColorSpaceHandle spaceB;
    KWMatrix44Tmpl<double> transformB;
    NBRef<NBNode> b = retimedFrame(footage, footageParams, request, t1, spaceB, transformB);
    if (!b)
        return NBRef<NBNode>();
    auto conform = [&](const NBRef<NBNode>& node, const KWColorSpaceHandle& space) {
        if (space.isNull() || working.isNull() || KWColorSpaceHandle::isSameColorSpace(space, working))
            return node;
        return VxNimbrel::createColorConformNode(node, space, true, working, true);
    };
    NBRef<NBNode> blend(new NbcRetimeBlend());
    blend->SetInput(0, conform(a, colorSpace));
    blend->SetInput(1, conform(b, spaceB));
    const float weight = static_cast<float>(w);
    // All four components get the same weight, so transparency changes at the same pace as the
    // colours.
    blend->SetParameter(0, weight, weight, weight, weight);
    return deliverRetimed(blend, working, asked, colorSpace);
}

KWPtr<VxImageSource> QVImageElement::makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                           bool flag)
{
    QVFootage* footage = getFootage();
    // Media that can be drawn at any size goes through a source of its own, which is given this
    // element and so can ask it for the page at the size needed.
    if (footage && footage->isResolutionIndependent())
        return KWPtr<VxImageSource>(new QVPDFRender(this, params));
    // Without footage the element's own source still draws what its graph
    // gives (a drop zone's grid).
    return QVElement::makeRenderImageSource(params, state, flag);
}

double QVImageElement::castShadowMaxScale(const QVRenderParams& params)
{
    // A picture with holes throws a shadow that may reach twice as far.
    const double scale = QVElement::castShadowMaxScale(params);
    QVFootage* footage = getFootage();
    return footage && footage->hasAlpha() ? 2.0 * scale : scale;
}

double QVImageElement::getPixelAspectRatio() const
{
    // The media's ratio comes first, then the element's own if it is above zero, then the scene's,
    // and 1 when there is no scene.
    if (QVFootage* footage = getFootage())
        return footage->getPixelAspectRatio();
    // An element not yet given a ratio of its own shows its scene's.
    const double own = QVElement::getPixelAspectRatio();
    if (own > 0.0)
        return own;
    if (const QVScene* scene = getScene())
        return scene->getPixelAspectRatio();
    return 1.0;
}

void QVImageElement::getFootageBounds(KWRect<double>* rect, const QVRenderParams& params, bool exact)
{
    if (!rect)
        return;
    // A hosted zone shows its host source's frame.
    if (isDropZone() && HostBridge::current()->isHosted()) {
        bool hasSource = false;
        const RBVideoProperties* properties = nullptr;
        if (isBackgroundDropZone()) {
            if (RBSourceVideo* source = _mediaRefChannel ? _mediaRefChannel->sourceObjectForTime(params.getTime())
                                                         : nullptr) {
                hasSource = true;
                properties = source->videoProperties();
            }
        } else if (const RBPlexaEffect* effect = params.getPlexaEffect()) {
            if (const RBAnchoredObject* anchored = effect->effectStackAnchoredObject()) {
                hasSource = true;
                properties = anchored->videoProps();
            }
        }
        if (hasSource) {
            // The size used when the host has a source but gives no usable frame for it.
            double width = 720.0, height = 486.0;
            if (properties && !properties->pixelSpaceFrameBounds.isEmpty()) {
                width = properties->pixelSpaceFrameBounds.width;
                height = properties->pixelSpaceFrameBounds.height;
            }
            *rect = KWRect<double>(-0.5 * width, -0.5 * height, width, height);
            return;
        }
    }
    QVFootage* footage = getFootage();
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    if (footage) {
        QVRenderState state = params.state;
        // The bounds are asked for at the footage's time, as the frames of a sequence may differ
        // in size.
        state.setTime(globalToFootageTime(params.getTime()));
        FLFrameRequest request;
        request.layer = static_cast<std::int32_t>(_layerNumber->getValueAsUint(kZero));
        if (exact)
            footage->getBounds(bounds, state, request);
        else
            footage->getTextureResolution(bounds, state, request);
    }
    if (bounds.isEmpty()) {
        // A size of −1 tells the caller there are no bounds. The position is not written in that
        // case, so it must not be read.
        rect->width = -1.0;
        rect->height = -1.0;
        return;
    }
    *rect = KWRect<double>(-0.5 * bounds.width, -0.5 * bounds.height, bounds.width, bounds.height);
}

uint64_t QVImageElement::estimateRenderMemory(std::set<KWHash128>& counted, const QVRenderParams& params)
{
    // The depth counts bits per channel: 32 bits and 4 channels make 16 bytes a pixel. Negative
    // values count as 0.
    const auto bytesPerPixel = static_cast<uint64_t>(std::max(params.getDepth(), 0) / 8) *
                               static_cast<uint64_t>(std::max(params.getNumChannels(), 0));
    QVFootage* footage = getFootage();
    if (!footage) {
        // Without footage the estimate is a picture of the size being rendered.
        return static_cast<uint64_t>(std::max(params.getWidth(), 0)) *
               static_cast<uint64_t>(std::max(params.getHeight(), 0)) * bytesPerPixel;
    }
    KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
    footage->getBounds(&bounds, params.state);
    if (bounds.isEmpty())
        return 0;
    // One frame of each footage item per render, however many elements show it.
    const auto address = reinterpret_cast<std::uintptr_t>(footage);
    // The address of the footage item, split into two halves of 32 bits, makes the key, so two
    // elements that show the same item give the same one.
    const KWHash128 key(0x51564654u, 0u, static_cast<std::uint32_t>(static_cast<std::uint64_t>(address) >> 32),
                        static_cast<std::uint32_t>(address));
    // The insertion fails if the item has been counted before, by this or another element, and it
    // then adds nothing. The caller has to pass one set through the whole render.
    if (!counted.insert(key).second)
        return 0;
    // Sides are rounded up to whole pixels. A picture of 1920 × 1080 at 16 bytes a pixel comes to
    // 33,177,600 bytes.
    return static_cast<uint64_t>(std::ceil(bounds.width)) * static_cast<uint64_t>(std::ceil(bounds.height)) *
           bytesPerPixel;
}

