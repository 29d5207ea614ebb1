/*
 * Implements the item that stands for one piece of media: it keeps the channels that say how the
 * media is to be read, answers questions about the open clip, and turns a frame into a Nimbrel
 * node with the transform that places it. bindChannels fills the channel pointers after
 * construction, copying and assignment; the methods here use them without a null check, so it has
 * to run first. Accessors ask the clip while there is media and otherwise give remembered values
 * or fixed fallbacks. For drawing, getNimbrelGraph settles request and media time, then
 * getNimbrelGraphInternal fetches and crops the frame and writes colour space and transform for
 * the caller.
 */
#include <Talvex/CompositorObject/QVFootage.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVMediaRenderReport.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/RenderEngine/QVPlaybackEngine.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <footloom/FLClip.h>
#include <footloom/FLClipFinalizer.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLReader.h>
#include <footloom/FLResult.h>
#include <footloom/FLSequenceClip.h>
#include <footloom/FLStillClip.h>
#include <footloom/FLVideoDescription.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWMatrix44Tmpl.h>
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
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelUint32.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/core/NBRenderer.h> // RSNimbrel.h needs it complete
#include <pictora/RSNimbrel.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

// The key under which getFieldDominanceWithOverride looks in the render parameters. The value
// behind it is read through a plain pointer cast, so whoever sets it must store a std::int32_t.
const char* const QVFootage::kFieldOrderOverride = "QVFootage::kFieldOrderOverride";

namespace {

/// A clip of its own for a copy of an item: the source's media opened again,
/// read as the source's clip is (its frame rate and alpha format). A clip
/// whose file no longer opens stays shared.
std::shared_ptr<FLClip> copyOfClip(const std::shared_ptr<FLClip>& source)
{
    // Without a URL there is nothing to open again, so the source's own clip goes back; a null
    // source comes back as null.
    if (!source || source->getURL().isEmpty())
        return source;
    FLMediaManager& media = FLMediaManager::getInstance();
    std::shared_ptr<FLClip> copy;
    // A reader is looked up first, so open is not tried on a URL that no reader claims. Each
    // failure here ends in the source's clip rather than in null, so a copied item does not lose a
    // clip its source had.
    if (!media.findReader(source->getURL(), true) || media.open(source->getURL(), copy, nullptr, true) != kFLNoErr ||
        !copy)
        return source;
    if (source->hasVideo()) {
        // A rate set on the source's clip is not part of the file, so the freshly opened clip has
        // to be told again: media of 24 frames a second that the source reads at 30 would
        // otherwise run at 24 in the copy. A rate of 0 or less is not passed on.
        const double rate = source->getFrameRate();
        if (rate > 0.0 && rate != copy->getFrameRate())
            copy->setFrameRate(rate);
        copy->setAlphaFormat(0, source->getAlphaFormat());
    }
    return copy;
}

} // namespace

namespace {

constexpr std::uint64_t ftKFlagNotInHUD = kQVChannelFlagInHUD;
/// The flags the OpenEXR channels carry.
constexpr std::uint64_t ftKEXRFlags = 0x801000A;

// The channel infos are function statics handed to the channels by address: each is built on first
// use and then lives until the program ends, so a channel can hold the address for as long as it
// exists. A local object in its place would leave a dangling pointer.
const QVChannelInfo& ftFixedSideInfo()
{
    static const QVChannelInfo info(1, 2000, 1, 1, 1, KWString());
    return info;
}
const QVChannelInfo& ftExposureInfo()
{
    static const QVChannelInfo info(-10, 10, 1, 0.01, 1, KWString());
    return info;
}
const QVChannelInfo& ftDefogInfo()
{
    static const QVChannelInfo info(0, 0.01, 0.001, 0.0001, 1, KWString());
    return info;
}
const QVChannelInfo& ftKneeLowInfo()
{
    static const QVChannelInfo info(-3, 3, 1, 0.01, 1, KWString());
    return info;
}
const QVChannelInfo& ftKneeHighInfo()
{
    static const QVChannelInfo info(3.5, 7.5, 1, 0.01, 1, KWString());
    return info;
}

/// The channel of the folder with the ID (its occurrence-th, for IDs that
/// two channels share) when it has the type; otherwise a new one made by
/// make.
template <class T, class Make>
T* ftAdopt(QVChannelFolder& folder, std::uint32_t id, Make make, std::uint32_t occurrence = 0)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id, occurrence)))
        return existing;
    // Reached when there is no such child and also when the child has another type, since the cast
    // gives null for both. Whatever a make function sets up therefore reaches new channels only;
    // an adopted channel keeps the values, flags and defaults it came with.
    return make();
}

/// Clears the inspector flag and saves the state as the default.
template <class T>
T* ftSettle(T* channel)
{
    // The flag is cleared before the state is saved, so the saved default is the cleared state.
    // Callers finish their own settings, such as limits and keyframability, before they pass the
    // channel in, because later changes would count as departures from the default.
    channel->setFlag(ftKFlagNotInHUD, false);
    channel->saveStateAsDefault();
    return channel;
}

} // namespace

// The channels are bound before anything else is done with the item. The natural duration starts
// as that of the time extent the scene node has given itself.
QVFootage::QVFootage(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
    bindChannels();
    _naturalDuration = getTimeExtent().duration;
}

// Unlike assignment, which shares the clip, this constructor opens the media again through
// copyOfClip, so that frame rate and alpha format can be set on one item's clip without changing
// the other's. Only when the file does not open do both items hold the same clip.
QVFootage::QVFootage(QVFootage& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags), _url(source._url), _clip(copyOfClip(source._clip)), _relativeURL(source._relativeURL),
      _absoluteURL(source._absoluteURL), _relativeFileURL(source._relativeFileURL),
      _missingFileURL(source._missingFileURL), _missingReason(source._missingReason), _missingReportFile(source._missingReportFile), _naturalDuration(source._naturalDuration),
      _modificationDate(source._modificationDate), _missingWidth(source._missingWidth),
      _missingHeight(source._missingHeight), _missingDuration(source._missingDuration),
      _pathPending(source._pathPending), _fileMissing(source._fileMissing), _mediaOpened(source._mediaOpened),
      _codecMissing(source._codecMissing), _dropZoneFileMissing(source._dropZoneFileMissing),
      _dropZoneMedia(source._dropZoneMedia), _requires32Bit(source._requires32Bit),
      _frameRateApplied(source._frameRateApplied), _initialised(source._initialised)
{
    // The scene-node copy brought the channels along; only the pointers are
    // taken again (and the replace button bound to this item).
    bindChannels();
}

// Finds each channel by ID in the object folder and creates those that are not there, so it serves
// a new item, a copied one and an assigned one alike, and running it twice adds nothing once every
// channel is in place. A folder is bound before the channels inside it, because their lookups
// dereference the folder's pointer.
void QVFootage::bindChannels()
{
    // The item's own channels sit in its object folder, which the scene
    // node saves and copies.
    QVChannelFolder& root = getObjectFolder();
    _alphaFolder = ftAdopt<QVChannelFolder>(root, kAlphaFolderID, [&] {
        return new QVChannelFolder(nullptr, QVLocalizedString("Channel Alpha Type"), &root, kAlphaFolderID, 0);
    });
    _alphaType = ftAdopt<QVChannelEnum>(*_alphaFolder, kAlphaTypeID, [&] {
        return ftSettle(new QVChannelEnum(0, QVLocalizedString("Channel Alpha Type Enum"),
                                        QVLocalizedString("Channel Alpha Type"), _alphaFolder, kAlphaTypeID, 0));
    });
    _alphaColor = ftAdopt<QVChannelColorNoAlpha>(*_alphaFolder, kAlphaColorID, [&] {
        auto* channel = new QVChannelColorNoAlpha(QVLocalizedString("Channel Alpha Color"), _alphaFolder,
                                                  kAlphaColorID, 0, 5);
        channel->setKeyframable(false);
        return ftSettle(channel);
    });
    _invertAlpha = ftAdopt<QVChannelBool>(root, kInvertAlphaID, [&] {
        return ftSettle(new QVChannelBool(false, QVLocalizedString("Channel Invert Alpha"), &root, kInvertAlphaID, 0));
    });
    _pixelAspectRatio = ftAdopt<QVChannelAspectRatioFootage>(root, kPixelAspectRatioID, [&] {
        auto* channel = new QVChannelAspectRatioFootage(1.0, QVLocalizedString("Channel Pixel Aspect Ratio"), &root,
                                                        kPixelAspectRatioID, kQVChannelFlagAlwaysSave);
        channel->setKeyframable(false);
        return ftSettle(channel);
    });
    _fieldDominance = ftAdopt<QVChannelEnum>(root, kFieldDominanceID, [&] {
        return ftSettle(new QVChannelEnum(0, QVLocalizedString("Channel Field Dominance Enum"),
                                        QVLocalizedString("Channel Field Dominance"), &root, kFieldDominanceID, 0));
    });
    _pulldown = ftAdopt<QVChannelEnum>(root, kPulldownID, [&] {
        return ftSettle(new QVChannelEnum(0, QVLocalizedString("Channel ThreeTwo Pulldown Enum"),
                                        QVLocalizedString("Channel ThreeTwo Pulldown"), &root, kPulldownID, 0));
    });
    _frameRate = ftAdopt<QVChannelDouble>(root, kFrameRateID, [&] {
        return ftSettle(new QVChannelDouble(0.0, QVLocalizedString("Channel Frame Rate"), &root, kFrameRateID, 0));
    });
    _endCondition = ftAdopt<QVChannelEnum>(root, kEndConditionID, [&] {
        auto* channel = new QVChannelEnum(0, QVLocalizedString("Channel End Condition Enum"),
                                          QVLocalizedString("Channel End Condition Label"), &root, kEndConditionID,
                                          kQVChannelFlagHidden | kQVChannelFlagNotSaved);
        channel->saveStateAsDefault();
        return channel;
    });
    _reverse = ftAdopt<QVChannelBool>(root, kReverseID, [&] {
        auto* channel = new QVChannelBool(false, QVLocalizedString("Channel Reverse"), &root, kReverseID,
                                          kQVChannelFlagHidden | kQVChannelFlagNotSaved);
        channel->saveStateAsDefault();
        return channel;
    });
    _fixedResolution = ftAdopt<QVChannelBool>(root, kFixedResolutionID, [&] {
        auto* channel = new QVChannelBool(true, QVLocalizedString("Channel PDF Fixed Resolution"), &root,
                                          kFixedResolutionID, kQVChannelFlagHidden);
        return ftSettle(channel);
    });
    // Builds one side of the fixed size. The default of 0 means that no size is fixed: sourceSize
    // replaces the media's own size only when both sides are non-zero. The ID is passed in because
    // width and height differ in nothing but ID and label.
    auto fixedSide = [&](std::uint32_t id, const char* key) {
        auto* channel = new QVChannelUint32(0u, QVLocalizedString(key), &root, id, 0, nullptr, &ftFixedSideInfo());
        channel->setMax(8192);
        channel->setKeyframable(false);
        return ftSettle(channel);
    };
    _fixedWidth = ftAdopt<QVChannelUint32>(root, kFixedWidthID, [&] { return fixedSide(kFixedWidthID, "Channel PDF Width"); });
    _fixedHeight =
        ftAdopt<QVChannelUint32>(root, kFixedHeightID, [&] { return fixedSide(kFixedHeightID, "Channel PDF Height"); });
    _useBGColor = ftAdopt<QVChannelBool>(root, kUseBGColorID, [&] {
        return ftSettle(
            new QVChannelBool(false, QVLocalizedString("Channel PDF Enable BG Color"), &root, kUseBGColorID, 0));
    });
    _bgColor = ftAdopt<QVChannelColorNoAlpha>(root, kBGColorID, [&] {
        auto* channel = new QVChannelColorNoAlpha(QVLocalizedString("Channel PDF BG Color"), &root, kBGColorID,
                                                  kQVChannelFlagDisabled, 5);
        // The default is set first and reset() then makes it the current value, so a new item
        // starts with white instead of what the constructor chose. The gamma channel below is set
        // up in the same order for the same reason.
        channel->setDefaultColor(KWColor(1.0f, 1.0f, 1.0f, KWColorSpaceHandle()));
        channel->reset();
        // The components are channels of their own, so each is given the disabled flag as well as
        // the colour that holds them.
        for (QVChannelBase* component : {static_cast<QVChannelBase*>(&channel->getRed()),
                                         static_cast<QVChannelBase*>(&channel->getGreen()),
                                         static_cast<QVChannelBase*>(&channel->getBlue())})
            component->setFlag(kQVChannelFlagDisabled, true);
        channel->setKeyframable(false);
        return ftSettle(channel);
    });
    _crop = ftAdopt<QVChannelCrop>(root, kCropID, [&] {
        return ftSettle(new QVChannelCrop(QVLocalizedString("Channel Crop"), &root, kCropID, 0, 4));
    });
    auto infoFolder = [&](std::uint32_t id, const char* key) {
        auto* folder = new QVChannelFolder(nullptr, QVLocalizedString(key), &root, id, kQVChannelFlagNotSaved);
        folder->setFoldFlag(0x800000);
        return ftSettle(folder);
    };
    _linkedObjects = ftAdopt<QVChannelFolder>(root, kLinkedObjectsFolderID,
                                            [&] { return infoFolder(kLinkedObjectsFolderID, "Footage Inspector Linked Objects"); });
    _summary = ftAdopt<QVChannelFolder>(root, kSummaryFolderID,
                                      [&] { return infoFolder(kSummaryFolderID, "Footage Inspector Summary"); });
    _replaceButton = ftAdopt<QVChannelButton>(root, kReplaceButtonID, [&] {
        // A button holds no value: it is not written to files.
        return new QVChannelButton(QVLocalizedString("Channel Do Footage Replace"), &root, kReplaceButtonID,
                                   kQVChannelFlagNotSaved);
    });
    // Set outside the make function so that it also runs for an adopted button. After a copy or an
    // assignment the button was not created here, and only this call makes a press reach this
    // item.
    _replaceButton->setCallback(&QVFootage::replaceCallbackStub, this);
    _openEXR = ftAdopt<QVChannelFolder>(root, kOpenEXRFolderID, [&] {
        return new QVChannelFolder(nullptr, QVLocalizedString("Channel OpenEXR"), &root, kOpenEXRFolderID, ftKEXRFlags);
    });
    auto exr = [&](std::uint32_t id, const char* key, double value, const QVChannelInfo& info) {
        return new QVChannelDouble(value, QVLocalizedString(key), _openEXR, id, ftKEXRFlags, nullptr, &info);
    };
    _exrExposure = ftAdopt<QVChannelDouble>(*_openEXR, kEXRExposureID,
                                          [&] { return exr(kEXRExposureID, "Channel EXR Exposure", 0.0, ftExposureInfo()); });
    _exrDefog = ftAdopt<QVChannelDouble>(*_openEXR, kEXRDefogID,
                                       [&] { return exr(kEXRDefogID, "Channel EXR Defog", 0.0, ftDefogInfo()); });
    _exrKneeLow = ftAdopt<QVChannelDouble>(*_openEXR, kEXRKneeLowID,
                                         [&] { return exr(kEXRKneeLowID, "Channel EXR KneeLow", 0.0, ftKneeLowInfo()); });
    _exrKneeHigh = ftAdopt<QVChannelDouble>(*_openEXR, kEXRKneeHighID,
                                          [&] { return exr(kEXRKneeHighID, "Channel EXR KneeHigh", 5.0, ftKneeHighInfo()); });
    _exrToneMap = ftAdopt<QVChannelDouble>(root, kEXRToneMapID, [&] {
        auto* channel = new QVChannelDouble(0.0, QVLocalizedString("Channel EXR ToneMap"), &root, kEXRToneMapID,
                                            kQVChannelFlagHidden);
        channel->setKeyframable(false);
        channel->saveStateAsDefault();
        return channel;
    });
    _gamma = ftAdopt<QVChannelGammaFootage>(root, kGammaID, [&] {
        auto* channel = new QVChannelGammaFootage(QVLocalizedString("Channel Gamma"), &root, kGammaID, 0);
        channel->setDefaultValue(kWorkingGamma);
        channel->reset();
        channel->setKeyframable(false);
        return ftSettle(channel);
    });
    // The second channel of ID 101 in the alpha folder.
    _colorSpaceOverride = ftAdopt<QVChannelEnum>(
        *_alphaFolder, kColorSpaceOverrideID,
        [&] {
            auto* channel = new QVChannelEnum(0, QVLocalizedString("Color Space None"),
                                              QVLocalizedString("Channel Color Space Override"), _alphaFolder,
                                              kColorSpaceOverrideID, 0);
            channel->setTags(std::vector<std::int32_t>{0});
            return ftSettle(channel);
        },
        1);
    _missingIsStill = ftAdopt<QVChannelBool>(root, kMissingIsStillID, [&] {
        return new QVChannelBool(false, KWString("Missing Is Still"), &root, kMissingIsStillID, 0);
    });
}

QVFootage::~QVFootage() = default;

// Compares the channels listed here at time zero, then the crop, the alpha colour and finally the
// media. The cheap number comparisons come first, so most differing items are told apart before
// any URL is fetched.
bool QVFootage::operator==(const QVFootage& other) const
{
    const CMTime t = kCMTimeZero;
    auto same = [&](const QVChannel& a, const QVChannel& b) { return a.getValueAsDouble(t) == b.getValueAsDouble(t); };
    if (!same(*_alphaType, *other._alphaType) || !same(*_invertAlpha, *other._invertAlpha) ||
        !same(*_pixelAspectRatio, *other._pixelAspectRatio) || !same(*_gamma, *other._gamma) ||
        !same(*_fieldDominance, *other._fieldDominance) || !same(*_pulldown, *other._pulldown) ||
        !same(*_frameRate, *other._frameRate) || !same(*_colorSpaceOverride, *other._colorSpaceOverride) ||
        !same(*_missingIsStill, *other._missingIsStill))
        return false;
    // The crop's components are walked by ID, which needs the IDs from kLeftID to kTopID to be
    // consecutive. A component that either side does not have is passed over and does not make the
    // items differ.
    for (std::uint32_t component = QVChannelCrop::kLeftID; component <= QVChannelCrop::kTopID; ++component) {
        auto* a = dynamic_cast<const QVChannel*>(_crop->getChildWithID(component));
        auto* b = dynamic_cast<const QVChannel*>(other._crop->getChildWithID(component));
        if (a && b && !same(*a, *b))
            return false;
    }
    const KWColor mine = _alphaColor->getColor(t), theirs = other._alphaColor->getColor(t);
    if (mine.getRed() != theirs.getRed() || mine.getGreen() != theirs.getGreen() || mine.getBlue() != theirs.getBlue())
        return false;
    // Two items without a clip are equal once their channels match, and one with a clip never
    // equals one without. Two clips count as the same when their URLs match, even if they are
    // separate objects, as they are after a copy.
    if (!_clip || !other._clip)
        return !_clip && !other._clip;
    return _clip->getURL() == other._clip->getURL();
}

QVSceneNode& QVFootage::operator=(const QVSceneNode& other)
{
    // A cast to a reference throws std::bad_cast when the other node is not footage. It stands
    // before the first change, so this item is then left as it was.
    const auto& source = dynamic_cast<const QVFootage&>(other);
    if (this == &source)
        return *this;
    // The scene node takes the root and with it every channel of the object
    // folder; the pointers are taken again and the replace button bound to
    // this item.
    QVSceneNode::operator=(other);
    bindChannels();
    _naturalDuration = source._naturalDuration;
    _frameRateApplied = source._frameRateApplied;
    _fileMissing = source._fileMissing;
    _mediaOpened = source._mediaOpened;
    _initialised = source._initialised;
    _codecMissing = source._codecMissing;
    _dropZoneFileMissing = source._dropZoneFileMissing;
    _requires32Bit = source._requires32Bit;
    _missingFileURL = source._missingFileURL;
    _missingReason = source._missingReason;
    _missingReportFile = source._missingReportFile;
    _missingWidth = source._missingWidth;
    _missingHeight = source._missingHeight;
    _missingDuration = source._missingDuration;
    {
        // Both items' locks are taken in one step. std::scoped_lock orders them so that two
        // threads assigning a to b and b to a cannot block each other, which two separate locks
        // could. The placeholder picture and its scale are copied under the same lock so that they
        // stay a matching pair.
        std::scoped_lock lock(_frameLock, source._frameLock);
        _placeHolderBitmap = source._placeHolderBitmap;
        _placeHolderScale[0] = source._placeHolderScale[0];
        _placeHolderScale[1] = source._placeHolderScale[1];
    }
    // Clips are shared, not duplicated: reading one is safe from several
    // items.
    _clip = source._clip;
    _url = source._url;
    _modificationDate = source._modificationDate;
    // An empty URL in the source does not wipe the one this item already has; the same goes for
    // the relative file URL below.
    if (!source._absoluteURL.isEmpty())
        _absoluteURL = source._absoluteURL;
    if (!source._relativeFileURL.isEmpty())
        _relativeFileURL = source._relativeFileURL;
    return *this;
}

// An item outside a scene cannot be deleted. Inside one, a single dependent image element that is
// locked or is a locked drop zone is enough to refuse; dependants of other types are ignored. With
// no such element, the item's own lock decides.
bool QVFootage::canDelete() const
{
    QVScene* scene = getScene();
    if (!scene)
        return false;
    if (const std::set<std::uint32_t>* dependants = scene->getDependantNodes(getInstanceID())) {
        for (std::uint32_t id : *dependants) {
            auto* element = dynamic_cast<QVImageElement*>(scene->getObject(id));
            if (element && (element->isLocked(true) || element->isLockedDropZone()))
                return false;
        }
    }
    return !isLocked();
}

// --- Properties -----------------------------------------------------------------------------

KWURL QVFootage::getURL() const { return _url; }

KWString QVFootage::getShortFilename() const { return getURL().getFilename(); }

KWString QVFootage::getFilename() const { return getURL().getPath(); }

// Takes what follows the last dot, without the dot: "shot.v2.mov" gives "mov". A name without a
// dot, or one that ends in a dot, gives an empty string.
KWString QVFootage::getExtension() const
{
    const std::string name = getShortFilename().toUTF8();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? KWString() : KWString(name.substr(dot + 1));
}

KWString QVFootage::getAsFileSystemString() const { return hasMedia() ? _clip->getURL().getPath() : KWString(); }

KWString QVFootage::getAsURLString() const
{
    return hasMedia() ? KWString("file://" + _clip->getURL().getPath().toUTF8()) : _missingFileURL;
}

KWString QVFootage::getFormatName() const { return hasMedia() ? KWString(_clip->getFormatName()) : KWString(); }

KWString QVFootage::getCodecName() const { return hasMedia() ? KWString(_clip->getCodecName()) : KWString(); }

// The tests run from the special case to the general one. An image sequence is settled before any
// reader is asked, and the PDF test precedes the movie test. The audio answer is reached only
// without video, so a movie with sound is still named a movie. A clip with video but no reader
// gets an empty name.
KWString QVFootage::getKindName() const
{
    if (!hasMedia())
        return KWString();
    if (_clip->hasVideo()) {
        if (_clip->isImageSequence())
            return QVLocalizedString("Media Info Image Sequence");
        const std::optional<FLReader> reader = FLMediaManager::getInstance().findReader(_clip->getURL(), true);
        if (!reader)
            return KWString();
        if (reader->getFormatType() == 0x50444620u)
            return QVLocalizedString("Media Info PDF");
        if (reader->isMovie())
            return QVLocalizedString("Media Info QuickTime Movie");
        return QVLocalizedString("Media Info Still Image");
    }
    if (_clip->getAudioTrackCount() > 0)
        return QVLocalizedString("Media Info QuickTime Audio");
    return KWString();
}

std::uint32_t QVFootage::getComponentDepth() const { return hasMedia() ? _clip->getComponentDepth() : 0; }

// Turns bits per component into bits per pixel by counting four components, also for media without
// alpha: 8 becomes 32 and 16 becomes 64. Without media the name is empty.
KWString QVFootage::getDepthName() const
{
    if (!hasMedia())
        return KWString();
    // The depth code: bits of every component of a pixel (32 for RGBA8,
    // 64 for RGBA16, 128 for RGBA float).
    return QTDepthToName(_clip->getComponentDepth() * 4);
}

KWString QVFootage::QTDepthToName(std::uint32_t depth)
{
    static constexpr std::uint32_t kNamed[] = {0, 1, 2, 4, 8, 16, 24, 32, 34, 36, 40, 41, 48, 64, 128, 1064};
    // The code becomes part of a localisation key, so only depths with a listed name may pass. Any
    // other is shown under the name for 40: a depth of 56, for example, looks up "Media Info Depth
    // 40".
    const std::uint32_t code =
        std::find(std::begin(kNamed), std::end(kNamed), depth) != std::end(kNamed) ? depth : 40u;
    return QVLocalizedString(("Media Info Depth " + std::to_string(code)).c_str());
}

std::uint32_t QVFootage::getDisplayWidth() const
{
    return hasMedia() ? _clip->getWidth() : static_cast<std::uint32_t>(getMissingWidth());
}

std::uint32_t QVFootage::getDisplayHeight() const
{
    return hasMedia() ? _clip->getHeight() : static_cast<std::uint32_t>(getMissingHeight());
}

KWString QVFootage::getColorSpaceDescription() const
{
    return hasMedia() ? KWString(_clip->getColorSpaceDescription()) : KWString();
}

// Missing media counts as one layer, whereas getPages answers 0 for it. The count is capped before
// the cast, since a value above INT32_MAX would not fit the signed result.
std::int32_t QVFootage::getLayers() const
{
    if (!hasMedia())
        return 1;
    return static_cast<std::int32_t>(std::min<std::uint32_t>(_clip->getLayerCount(), INT32_MAX));
}

std::uint32_t QVFootage::getPages() const { return hasMedia() ? _clip->getPageCount() : 0; }

KWString QVFootage::getLayerName(std::int32_t layer) const
{
    if (!hasMedia())
        return QVLocalizedString("Missing file");
    FLLayerDescription description;
    if (_clip->getLayerDescription(layer, description) != kFLNoErr)
        return KWString();
    return KWString(description.name);
}

std::uint32_t QVFootage::getLayerFlags(std::int32_t layer) const
{
    FLLayerDescription description;
    if (!hasMedia() || _clip->getLayerDescription(layer, description) != kFLNoErr)
        return 0;
    return description.flags;
}

// The fallback of 30 has to agree with the 1/30 in getFrameDuration and the 30 in
// ftMissingFrameCount; changed in one place only, the frame count, rate and duration of missing
// media would contradict one another.
double QVFootage::getFrameRate() const { return hasMedia() ? _clip->getFrameRate() : 30.0; }

CMTime QVFootage::getFrameDuration() const { return hasMedia() ? _clip->getFrameDuration() : CMTimeMake(1, 30); }

namespace {

/// The frame count of a remembered duration at 30 frames a second.
std::int64_t ftMissingFrameCount(double seconds)
{
    // Rounds to the nearest frame: 2.5 seconds give 75, and 1.01 seconds give 30.3 and so 30. The
    // tiny addition lifts a product that floating point left a hair below a half. The limit lies
    // under INT64_MAX, so the cast never gets a value too large for it.
    const double frames = std::floor(seconds * 30.0 + 0.5 + 1e-7);
    return frames >= 9.0e18 ? INT64_MAX : static_cast<std::int64_t>(frames);
}

} // namespace

// Missing media has at least one frame: a remembered duration of 0 gives a count of 0, which is
// returned as 1. isSingleFrame uses the same count and so calls that case a single frame.
std::uint64_t QVFootage::getFrames() const
{
    if (hasMedia())
        return _clip->getFrameCount();
    const std::int64_t n = ftMissingFrameCount(getMissingDuration());
    return n > 1 ? static_cast<std::uint64_t>(n) : 1u;
}

bool QVFootage::isSingleFrame() const
{
    if (hasMedia())
        return _clip->getFrameCount() == 1;
    return ftMissingFrameCount(getMissingDuration()) <= 1;
}

// Returns 0 for "no ratio known", whether there is no clip, no video description or no usable
// number. The negated comparison also turns away NaN, which a test for less than or equal to 0
// would let through.
double QVFootage::clipPixelAspectRatio() const
{
    FLVideoDescription description;
    if (!_clip || _clip->getVideoDescription(description) != kFLNoErr || !(description.pixelAspectRatio > 0.0))
        return 0.0;
    return description.pixelAspectRatio;
}

// The channel comes first, then the ratio the media states, then 1. A channel value of 0 hands the
// choice to the media: with a stated ratio of 1.5 the answer is 1.5, while a channel value of 1
// gives square pixels for the same file.
double QVFootage::getPixelAspectRatio() const
{
    if (!hasMedia())
        return 1.0;
    const double value = _pixelAspectRatio->getValueAsDouble(kCMTimeZero);
    if (value > 0.0)
        return value;
    const double fromClip = clipPixelAspectRatio();
    return fromClip > 0.0 ? fromClip : 1.0;
}

double QVFootage::getDataRate() const
{
    if (!hasMedia())
        return 0.0;
    double rate = _clip->getVideoDataRate();
    for (std::uint32_t track = 0; track < _clip->getAudioTrackCount(); ++track)
        rate += _clip->getAudioDataRate(track);
    return rate;
}

// The first number of each entry is the tag that the override channel holds and
// getOverrideColorSpaceFromTag searches for, so a renumbered entry would change what an existing
// channel value selects. Tag 0 is kept for "no override" and must stay out of the table.
const std::vector<QVFootage::ColorSpaceOverride>& QVFootage::getColorSpaceOverrides()
{
    static const std::vector<ColorSpaceOverride> table = {
        {1, "Color Space Rec. 601 NTSC", KWColorSpaceCache::cgRec601_170M(), 1},
        {2, "Color Space Rec. 601 PAL", KWColorSpaceCache::cgRec601_EBU(), 1},
        {3, "Color Space Rec. 709", KWColorSpaceCache::cgRec709(), 1},
        {4, "Color Space Rec. 2020", KWColorSpaceCache::cgRec2020(), 2},
        {5, "Color Space sRGB", KWColorSpaceCache::cgsRGB(), 3},
        {6, "Color Space Adobe RGB", KWColorSpaceCache::cgAdobeRGB1998(), 3},
    };
    return table;
}

KWColorSpaceHandle QVFootage::getOverrideColorSpaceFromTag(std::int32_t tag)
{
    if (tag == 0)
        return KWColorSpaceHandle();
    for (const ColorSpaceOverride& entry : getColorSpaceOverrides())
        if (entry.tag == tag)
            return entry.space;
    return KWColorSpaceHandle();
}

KWColorSpaceHandle QVFootage::getOverrideColorSpace() const
{
    if (!hasMedia() || !_colorSpaceOverride->hasTags())
        return KWColorSpaceHandle();
    return getOverrideColorSpaceFromTag(_colorSpaceOverride->getValueAsInt(kCMTimeZero));
}

// Goes through the colour space and not straight to the channel, so a tag that the table does not
// know is reported as 0, in line with the null space returned for it.
std::uint32_t QVFootage::getOverrideColorSpaceTag() const
{
    if (getOverrideColorSpace().isNull())
        return 0;
    return static_cast<std::uint32_t>(_colorSpaceOverride->getValueAsInt(kCMTimeZero));
}

bool QVFootage::isResolutionIndependent() const { return hasMedia() && _clip->isResolutionIndependent(); }

bool QVFootage::isOpenEXR() const { return hasMedia() && _clip->isOpenEXR(); }

// Without media the remembered switch answers. With media the reader for its URL decides, and when
// no reader is found the item counts as a still.
bool QVFootage::isStill() const
{
    if (!hasMedia())
        return _missingIsStill->getValueAsInt(kCMTimeZero) != 0;
    const std::optional<FLReader> reader = FLMediaManager::getInstance().findReader(_clip->getURL(), true);
    return !reader || reader->isStill();
}

std::int32_t QVFootage::getAudioTracks() const
{
    if (!hasMedia())
        return 1;
    return static_cast<std::int32_t>(std::min<std::uint32_t>(_clip->getAudioTrackCount(), INT32_MAX));
}

KWString QVFootage::getAudioCodecName(std::uint32_t track) const
{
    return hasMedia() ? KWString(_clip->getAudioCodecName(track)) : KWString();
}

std::uint64_t QVFootage::getAudioSamples(std::uint32_t track) const
{
    FLAudioDescription description;
    if (!hasMedia() || _clip->getAudioDescription(track, description) != kFLNoErr)
        return 0;
    return description.sampleCount;
}

std::uint32_t QVFootage::getAllAudioChannels() const
{
    if (!hasMedia())
        return 0;
    std::uint32_t channels = 0;
    for (std::uint32_t track = 0; track < _clip->getAudioTrackCount(); ++track)
        channels += _clip->getAudioChannelCount(track);
    return channels;
}

std::uint32_t QVFootage::getAudioChannels(std::uint32_t track) const
{
    return hasMedia() ? _clip->getAudioChannelCount(track) : 0;
}

double QVFootage::getAudioSampleRate(std::uint32_t track) const
{
    FLAudioDescription description;
    if (!hasMedia() || _clip->getAudioDescription(track, description) != kFLNoErr)
        return 44100.0;
    return description.sampleRate;
}

std::uint32_t QVFootage::getAudioBytesPerSample(std::uint32_t track) const
{
    FLAudioDescription description;
    if (!hasMedia() || _clip->getAudioDescription(track, description) != kFLNoErr)
        return 1;
    return description.bytesPerSample;
}

std::int32_t QVFootage::getAlphaType() const { return _alphaType->getValueAsInt(kCMTimeZero); }

bool QVFootage::getInvertAlpha() const { return _invertAlpha->getValueAsInt(kCMTimeZero) != 0; }

std::int32_t QVFootage::getFieldDominance(const CMTime&) const { return _fieldDominance->getValueAsInt(kCMTimeZero); }

// The ID is made from the picture size and the modification date; the URL plays no part, so the
// same media keeps its ID under another path as long as its date stays. Without a clip the string
// of a default hash is returned. The date passes through a signed integer because converting a
// negative floating-point value straight to unsigned is undefined.
KWString QVFootage::computeOpticalFlowMediaID() const
{
    const std::shared_ptr<FLClip> clip = _clip;
    if (!clip)
        return KWHash128().getString();
    KWHashWriteStream stream;
    stream.writeValue(clip->getWidth());
    stream.writeValue(clip->getHeight());
    stream.writeValue(static_cast<std::uint64_t>(static_cast<std::int64_t>(_modificationDate)));
    stream.close();
    return stream.getHash().getString();
}

// Covers the three settings that change the pixels of a frame: alpha type, inversion and field
// order. The order and width of the written values are part of the result; changing either gives
// every item a new hash and leaves analyses stored under the old one unmatched.
void QVFootage::getHashForOpticalFlow(KWHash128& hash) const
{
    KWHashWriteStream stream;
    stream.writeValue(static_cast<std::int32_t>(_alphaType->getValueAsInt(kCMTimeZero)));
    stream.writeValue(_invertAlpha->getValueAsInt(kCMTimeZero) != 0);
    stream.writeValue(static_cast<std::int32_t>(_fieldDominance->getValueAsInt(kCMTimeZero)));
    stream.close();
    hash = stream.getHash();
}

// An override counts only as 0, 1 or 2, which are also the indices of kMap. A missing or
// out-of-range value falls back to the item's own setting, and the range test must stay ahead of
// the table access.
std::int32_t QVFootage::getFieldDominanceWithOverride(const QVRenderParams& params) const
{
    // Params without a parameter table carry no override.
    if (!params.getSharedInfo())
        return getFieldDominance();
    const auto* value = static_cast<const std::int32_t*>(params.getParameter(kFieldOrderOverride));
    if (!value || *value < 0 || *value > 2)
        return getFieldDominance();
    static constexpr std::int32_t kMap[3] = {0, 1, 2};
    return kMap[*value];
}

double QVFootage::getUserFrameRate() const { return _frameRate->getValueAsDouble(kCMTimeZero); }

std::uint32_t QVFootage::getFixedWidth(const CMTime& time) const { return _fixedWidth->getValueAsUint(time); }

std::uint32_t QVFootage::getFixedHeight(const CMTime& time) const { return _fixedHeight->getValueAsUint(time); }

QVFootage::UIntSize QVFootage::getFixedResolution(const CMTime& time) const
{
    UIntSize size;
    getFixedResolution(size.width, size.height, time);
    return size;
}

void QVFootage::getFixedResolution(std::uint32_t& width, std::uint32_t& height, const CMTime& time) const
{
    width = getFixedWidth(time);
    height = getFixedHeight(time);
}

bool QVFootage::isRenderedAtFixedResolution() const { return _fixedResolution->getValueAsDouble(kCMTimeZero) > 0.5; }

void QVFootage::setIsRenderedAtFixedResolution(bool) { _fixedResolution->setValue(kCMTimeZero, 0.0); }

// The time is ignored: both sides are written at time zero, which suits channels that are created
// as not keyframable. Passing 0 for either side switches the fixed size off, as sourceSize needs
// both.
void QVFootage::setFixedResolution(std::uint32_t width, std::uint32_t height, const CMTime&)
{
    _fixedWidth->setValue(kCMTimeZero, static_cast<double>(width));
    _fixedHeight->setValue(kCMTimeZero, static_cast<double>(height));
}

bool QVFootage::useBGColor(const CMTime& time) const { return _useBGColor->getValueAsDouble(time) > 0.5; }

void QVFootage::getBGColor(KWColor& color, const CMTime& time) const { _bgColor->getColor(time, color); }

// Footage layers among the dependants do not count as use, since they only show the item's layers;
// any other object does. IDs the scene no longer resolves are skipped.
bool QVFootage::isInUse() const
{
    QVScene* scene = getScene();
    if (!scene)
        return false;
    const std::set<std::uint32_t>* dependants = scene->getDependantNodes(getInstanceID());
    if (!dependants)
        return false;
    for (std::uint32_t id : *dependants) {
        QVObjectManipulator* object = scene->getObject(id);
        if (object && !dynamic_cast<QVFootageLayer*>(object))
            return true;
    }
    return false;
}

// --- Image size -------------------------------------------------------------------------------

void QVFootage::sourceSize(double& width, double& height, const CMTime& time, const FLFrameRequest* request) const
{
    // Gives the size before cropping, for layer 0 when there is no request. A layer the clip
    // cannot describe gets 0 by 0, which getBounds then reports as empty.
    const std::int32_t layer = request ? request->layer : 0;
    if (!hasMedia()) {
        width = getMissingWidth();
        height = getMissingHeight();
    } else if (layer != 0) {
        FLLayerDescription description;
        if (_clip->getLayerDescription(layer, description) == kFLNoErr) {
            width = description.width;
            height = description.height;
        } else {
            width = height = 0.0;
        }
    } else {
        width = _clip->getWidth();
        height = _clip->getHeight();
    }
    // Media without pixels of its own keeps the size from its clip, so this return must stay ahead
    // of the fixed sides. Missing media does go on, and a fixed size replaces its remembered one
    // too.
    if (hasMedia() && _clip->isResolutionIndependent())
        return;
    const std::uint32_t a = getFixedWidth(time), b = getFixedHeight(time);
    // Both sides have to be set. A 4000 by 3000 still with 1000 by 750 measures 1000 by 750, while
    // 1000 by 0 leaves it at 4000 by 3000. Other layers keep their own size.
    if (a != 0 && b != 0 && layer == 0) {
        width = a;
        height = b;
    }
}

// Centres what the crop leaves on the origin. A width of 1920 with 100 cut at the left and 20 at
// the right leaves 1800, so x runs from -900 to 900. Crop values are floored, so 10.7 cuts 10, and
// a component that is absent or not finite cuts nothing.
void QVFootage::getBounds(KWRect<double>& rect, const QVRenderState& state, const FLFrameRequest& request) const
{
    double width = 0.0, height = 0.0;
    sourceSize(width, height, state.getTime(), &request);
    auto crop = [&](std::uint32_t id) {
        auto* component = dynamic_cast<const QVChannel*>(_crop->getChildWithID(id));
        const double value = component ? component->getValueAsDouble(kCMTimeZero) : 0.0;
        return std::isfinite(value) ? std::floor(value) : 0.0;
    };
    const double w = width - crop(QVChannelCrop::kLeftID) - crop(QVChannelCrop::kRightID);
    const double h = height - crop(QVChannelCrop::kTopID) - crop(QVChannelCrop::kBottomID);
    if (w > 0.0 && h > 0.0) {
        rect = KWRect<double>(-w / 2.0, -h / 2.0, w, h);
    } else {
        // Negative sides mark an empty result; x and y are left as the caller passed them.
        // getDimensions hands the -1 on, and fitRequestToRenderSize turns it away with its test
        // for sides above 0.
        rect.width = -1.0;
        rect.height = -1.0;
    }
}

void QVFootage::getBounds(KWRect<double>* rect, const QVRenderState& state)
{
    if (rect)
        getBounds(*rect, state, FLFrameRequest());
}

void QVFootage::getDimensions(float& width, float& height, const QVRenderState& state,
                              const FLFrameRequest& request) const
{
    KWRect<double> rect;
    getBounds(rect, state, request);
    width = static_cast<float>(rect.width);
    height = static_cast<float>(rect.height);
}

void QVFootage::getDimensions(float& width, float& height, const QVRenderState& state) const
{
    getDimensions(width, height, state, FLFrameRequest());
}

// The whole frame without the crop, from (0, 0), in contrast to the centred and cropped rectangle
// of getBounds.
void QVFootage::getTextureResolution(KWRect<double>& rect, const QVRenderState& state,
                                     const FLFrameRequest& request) const
{
    double width = 0.0, height = 0.0;
    sourceSize(width, height, state.getTime(), &request);
    rect = KWRect<double>(0.0, 0.0, width, height);
}

KWColorSpaceHandle QVFootage::getWorkingColorSpace() const
{
    if (QVScene* scene = getScene())
        return scene->getWorkingColorSpace();
    return KWColorSpaceCache::linearRec709();
}

double QVFootage::getBlendingGamma() const
{
    if (QVScene* scene = getScene())
        return scene->getBlendingGamma();
    return 1.0;
}

// For media without a fixed pixel size, asks for the frame at the render's size. Width and height
// are filled in even when false is returned, and the request is then untouched. False also covers
// an empty frame and a render that already has the frame's size, compared in whole pixels.
bool QVFootage::fitRequestToRenderSize(const QVRenderParams& params, const QVRenderState& state,
                                       FLFrameRequest& request, float& width, float& height) const
{
    width = height = 0.0f;
    getDimensions(width, height, state, request);
    const int imageWidth = params.getWidth(), imageHeight = params.getHeight();
    if (!isResolutionIndependent() || !(width > 0.0f) || !(height > 0.0f) || imageWidth <= 0 || imageHeight <= 0 ||
        (imageWidth == static_cast<int>(width) && imageHeight == static_cast<int>(height)))
        return false;
    // A page of 600 by 800 rendered at 1200 by 1600 gets 2 in the first and the fifth place of the
    // matrix. getNimbrelGraphInternal reads its horizontal and vertical scale from just these two
    // places.
    request.transform = {imageWidth / static_cast<double>(width), 0.0, 0.0, 0.0,
                         imageHeight / static_cast<double>(height), 0.0, 0.0, 0.0, 1.0};
    request.requestedWidth = static_cast<std::uint32_t>(imageWidth);
    request.requestedHeight = static_cast<std::uint32_t>(imageHeight);
    return true;
}

// The entry for callers without a request of their own: it starts from a default one and fits it
// to the render's size. The result code is dropped here, so such a caller learns of a failure only
// through the null node.
NBRef<NBNode> QVFootage::getNimbrelGraph(const QVRenderParams& params, NBRenderer* renderer,
                                         KWColorSpaceHandle& colorSpace, KWMatrix44Tmpl<double>& pixelTransform)
{
    FLFrameRequest request;
    QVRenderState state;
    state.setTime(params.getTime());
    float width = 0.0f, height = 0.0f;
    fitRequestToRenderSize(params, state, request, width, height);
    std::int32_t result = 0;
    return getNimbrelGraph(params, request, renderer, colorSpace, pixelTransform, result, true);
}

NBRef<NBNode> QVFootage::getNimbrelGraph(const QVRenderParams& params, const FLFrameRequest& request, NBRenderer*,
                                         KWColorSpaceHandle& colorSpace, KWMatrix44Tmpl<double>& pixelTransform,
                                         std::int32_t& result, bool, const CMTime* retimed)
{
    // A null node does not always mean an error: the result stays 0 when there is no clip or when
    // missing media is to draw nothing, and becomes 2 only when the request cannot be prepared.
    result = 0;
    if (_fileMissing) {
        // The host draws nothing where media is missing; its own renders
        // show no placeholder.
        if (_dropZoneFileMissing || params.getPlaybackEngine() == QVPlaybackEngine(kQVPlaybackEngineTypeHost))
            return NBRef<NBNode>();
        // The placeholder does not depend on time or request, so time zero and the caller's
        // unprepared request do here.
        return getNimbrelGraphInternal(params, kCMTimeZero, colorSpace, pixelTransform, &request);
    }
    if (!_clip)
        return NBRef<NBNode>();
    FLFrameRequest prepared = request;
    if (prepareFrameRequest(params, prepared) != 0) {
        result = 2;
        return NBRef<NBNode>();
    }
    // The render time is the element's footage time; the item's extent
    // and the user's frame rate turn it into the media's own.
    CMTime mediaTime = kCMTimeZero;
    // A retimed time is already in the media's own time and must not go through getFootageTime,
    // which would convert it a second time.
    if (retimed)
        mediaTime = *retimed;
    else
        getFootageTime(params.getTime(), mediaTime);
    return getNimbrelGraphInternal(params, mediaTime, colorSpace, pixelTransform, &prepared);
}

namespace {

/// A whole picture as a graph, centred on the origin.
NBRef<NBNode> centredPictureGraph(const std::shared_ptr<KWBitmap>& pixels, KWColorSpaceHandle& colorSpace,
                                  KWMatrix44Tmpl<double>& pixelTransform)
{
    if (!pixels)
        return NBRef<NBNode>();
    NBRef<NBNode> node = RSNimbrel::createBitmapNode(pixels, KWVector2<int>{0, 0}, true);
    if (!node)
        return node;
    const KWColorSpaceHandle space = pixels->getAttributes().colorSpace;
    colorSpace = space.isNull() ? KWColorSpaceCache::sRGB() : space;
    pixelTransform.setIdentity();
    // The transform leads from the item's units, with the origin in the middle, to graph pixels
    // counted from the corner. For a picture 640 wide the origin lands at 320.
    pixelTransform[0][3] = pixels->getWidth() / 2.0;
    pixelTransform[1][3] = pixels->getHeight() / 2.0;
    return node;
}

} // namespace

// Picks the largest power of two, up to kMaxStillReduction, that still leaves no more than one
// decoded pixel per graph pixel. At a scale of 0.2, 2 gives 0.4 and 4 gives 0.8, but 8 would give
// 1.6, so the answer is 4 where the limit allows it. The axis with the larger scale decides, so
// neither loses detail. A zero or non-finite scale gives 1, the full size.
std::uint32_t QVFootage::stillReductionFor(const KWMatrix44Tmpl<double>& pixelTransform)
{
    // Graph pixels per picture pixel along each of the picture's axes.
    const double sx = std::hypot(pixelTransform[0][0], pixelTransform[1][0]);
    const double sy = std::hypot(pixelTransform[0][1], pixelTransform[1][1]);
    const double largest = std::max(sx, sy);
    if (!std::isfinite(largest) || !(largest > 0.0))
        return 1;
    std::uint32_t reduction = 1;
    while (reduction < kMaxStillReduction && (reduction * 2.0) * largest <= 1.0)
        reduction *= 2;
    return reduction;
}

// Finds out from the picture's size which reduction was really used, because the frame need not
// come as small as was asked. Sides are rounded up: 1001 by 501 halved is 501 by 251, which
// returns 0.5. A picture that matches no factor counts as full size and gives 1.
double QVFootage::stillShrink(std::uint32_t width, std::uint32_t height, const KWBitmap& pixels,
                              std::uint32_t reduction)
{
    const auto side = [](std::uint32_t n, std::uint32_t f) {
        return static_cast<std::int64_t>((std::uint64_t(n) + f - 1) / f);
    };
    for (std::uint32_t f = 2; f <= reduction && f <= kMaxStillReduction; f *= 2)
        if (side(width, f) == pixels.getWidth() && side(height, f) == pixels.getHeight())
            return 1.0 / f;
    return 1.0;
}

// An empty file name is replaced by the path of the item's URL, so the report still points at
// something.
void QVFootage::noteMediaProblem(const std::string& file, const std::string& reason) const
{
    QVMediaRenderReport::Problem problem;
    problem.file = file.empty() ? getURL().getPath().toUTF8() : file;
    problem.name = getName().toUTF8();
    problem.reason = reason;
    QVMediaRenderReport::note(problem);
}

NBRef<NBNode> QVFootage::getPlaceHolderNimbrelGraph(const QVRenderParams& params, KWColorSpaceHandle& colorSpace,
                                                    KWMatrix44Tmpl<double>& pixelTransform)
{
    if (_dropZoneFileMissing)
        return NBRef<NBNode>();
    return centredPictureGraph(getPlaceHolderBitmap(params, params.getWorkingColorSpace()), colorSpace,
                               pixelTransform);
}

NBRef<NBNode> QVFootage::getErrorNimbrelGraph(const QVRenderParams& params, KWColorSpaceHandle& colorSpace,
                                              KWMatrix44Tmpl<double>& pixelTransform)
{
    // Drawn in the space the caller asks for; without one, in linear
    // Rec. 709, which the caller is then told.
    const KWColorSpaceHandle space = colorSpace.isNull() ? KWColorSpaceCache::linearRec709() : colorSpace;
    // The chosen space is held in its own variable because the call overwrites colorSpace with the
    // space the finished picture carries. If no picture can be made, colorSpace and the transform
    // stay as they were.
    return centredPictureGraph(createErrorBitmap(params, space), colorSpace, pixelTransform);
}

// pixelTransform works in both directions: on entry it tells how the item will be shown, which
// decides how small a still may be decoded, and on success it holds the way from item units to
// graph pixels. A caller must therefore pass a meaningful matrix. When null is returned, colour
// space and transform are unchanged.
NBRef<NBNode> QVFootage::getNimbrelGraphInternal(const QVRenderParams& params, const CMTime& mediaTime,
                                            KWColorSpaceHandle& colorSpace, KWMatrix44Tmpl<double>& pixelTransform,
                                            const FLFrameRequest* seed)
{
    // The local pointer keeps the clip alive and the same throughout the method, even if the item
    // is given another one while the frame is being read.
    const std::shared_ptr<FLClip> clip = _clip;
    std::shared_ptr<KWBitmap> pixels;
    auto cropAt = [&](std::uint32_t id) {
        auto* component = dynamic_cast<const QVChannel*>(_crop->getChildWithID(id));
        const double value = component ? component->getValueAsDouble(mediaTime) : 0.0;
        return std::isfinite(value) ? std::floor(value) : 0.0;
    };
    // Whether the frame came drawn at the requested size, and at which scale
    // of the item's own.
    bool sized = false;
    double scale[2] = {1.0, 1.0};
    // Graph pixels per pixel of the picture: below 1 for a large still
    // decoded reduced.
    double shrink = 1.0;
    // Picture pixels per unit of the item's frame, and that frame's sides:
    // a still shown at a fixed size other than its own is scaled to it.
    FixedSizeScale fixed;
    if (_fileMissing) {
        // Missing media shows the placeholder pattern; a drop zone's missing
        // placeholder media shows nothing.
        if (_dropZoneFileMissing)
            return NBRef<NBNode>();
        if (QVMediaRenderReport::isCollecting())
            noteMediaProblem(_missingReportFile.empty() ? _missingFileURL.toUTF8() : _missingReportFile,
                             _missingReason.empty() ? "missing" : _missingReason);
        pixels = getPlaceHolderBitmap(params, params.getWorkingColorSpace());
    } else {
        if (!clip || !clip->hasVideo())
            return NBRef<NBNode>();
        // Works on a copy, since the steps below change the request. A request from
        // getNimbrelGraph has been through prepareFrameRequest already and goes through it again
        // here, so preparing twice must give what preparing once does.
        FLFrameRequest request = seed ? *seed : FLFrameRequest();
        // A request the clip cannot serve (a layer it does not have) draws
        // nothing.
        if (prepareFrameRequest(params, request) != 0)
            return NBRef<NBNode>();
        fixed = fixedSizeScale(mediaTime, request, params);
        // A large still shown small may come decoded small: at most one
        // picture pixel in each graph pixel.
        if (const auto* still = dynamic_cast<const FLStillClip*>(clip.get()); still && still->decodesAtFrameSize()) {
            // The matrix passed in counts graph pixels per item unit, but the reduction needs them
            // per picture pixel, hence the division. A still 4000 wide in a frame of 1000 units
            // has 4 pixels to the unit; shown at one graph pixel per unit that makes 0.25, so a
            // reduction of 4 is possible.
            KWMatrix44Tmpl<double> shown = pixelTransform;
            for (int row = 0; row < 4; ++row) {
                shown[row][0] /= fixed.x;
                shown[row][1] /= fixed.y;
            }
            request.reduction = stillReductionFor(shown);
        }
        // Media drawn at the size it is shown at takes its crop as the region
        // of the page drawn at that scale.
        sized = clip->isResolutionIndependent() && request.requestedWidth > 0 && request.requestedHeight > 0;
        if (sized) {
            // The scale later goes into the transform, so a zero, negative or non-finite entry is
            // replaced by 1 rather than collapsing or mirroring the picture.
            scale[0] = std::isfinite(request.transform[0]) && request.transform[0] > 0.0 ? request.transform[0] : 1.0;
            scale[1] = std::isfinite(request.transform[4]) && request.transform[4] > 0.0 ? request.transform[4] : 1.0;
            setPageRegion(mediaTime, request, scale);
        }
        // The key is taken only now that reduction and page region are settled. Taken earlier, it
        // could not tell apart two frames that differ in nothing else, and the cache could hand
        // out one of the wrong size.
        const KWHash128 key = getCacheHashKey(mediaTime, request, params);
        pixels = cachedFrame(params, request, mediaTime, key, KWColorSpaceHandle(), false);
        // A clip that does not draw at the asked size gives its own frame,
        // cropped as any other.
        sized = sized && pixels && pixels->getWidth() == static_cast<int>(request.requestedWidth) &&
                pixels->getHeight() == static_cast<int>(request.requestedHeight);
        FLLayerDescription layer;
        // The layer's full size is needed to recognise a reduced picture. Without a description
        // shrink stays 1, and the picture is treated as having its full size.
        if (!sized && pixels && request.reduction > 1 && clip->getLayerDescription(request.layer, layer) == kFLNoErr)
            shrink = stillShrink(layer.width, layer.height, *pixels, request.reduction);
        if (!pixels) {
            // The media layer could not give the frame: nothing is drawn.
            if (QVMediaRenderReport::isCollecting()) {
                std::string file = clip->getURL().getPath().toUTF8();
                // For a sequence the report names the file of the frame that failed, not the
                // sequence as a whole.
                if (const auto* sequence = dynamic_cast<const FLSequenceClip*>(clip.get()))
                    file = sequence->getFrameURL(sequence->frameIndexAt(mediaTime)).getPath().toUTF8();
                noteMediaProblem(file, QVMediaRenderReport::reasonFor(file, clip->getLastError()));
            }
            return NBRef<NBNode>();
        }
        FLClipFinalizer::noteClip(clip);
    }
    // A file's first row is its top; the graph's first row is the lowest y.
    NBRef<NBNode> node = RSNimbrel::createBitmapNode(pixels, KWVector2<int>{0, 0}, true);
    if (!node)
        return node;
    // Sides in the picture's own pixels (a reduced still's are its file's).
    const double w = pixels->getWidth() / shrink, h = pixels->getHeight() / shrink;
    // The placeholder and a page drawn to size are already pictures of the wanted size, so the
    // scaling to a fixed size must not be applied on top. With it reset, the frame below takes the
    // picture's own sides.
    if (_fileMissing || sized)
        fixed = FixedSizeScale();
    // The item's frame in its own units, centred on the origin.
    const double frameWidth = fixed.scaled ? fixed.width : w, frameHeight = fixed.scaled ? fixed.height : h;
    // The crop cuts the frame to (left, bottom) .. (width - right, height -
    // top) of the item's units, and the visible part is centred on the
    // origin, as the footage's bounds are.
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
    if (!_fileMissing && !sized) {
        left = cropAt(QVChannelCrop::kLeftID);
        right = cropAt(QVChannelCrop::kRightID);
        top = cropAt(QVChannelCrop::kTopID);
        bottom = cropAt(QVChannelCrop::kBottomID);
        // A crop that leaves nothing draws nothing, which matches the empty rectangle of getBounds
        // and keeps an inverted rectangle away from the crop node.
        if (frameWidth - left - right <= 0.0 || frameHeight - top - bottom <= 0.0)
            return NBRef<NBNode>();
        // Crop edges go from item units to picture pixels and then to decoded ones. With a frame
        // 1000 wide, a picture of 4000 decoded at half size and 100 cut at the left, the edge is
        // at -400: times 4 is -1600, plus 2000 is 400, times 0.5 is 200. That is a tenth of the
        // 2000 decoded pixels, as 100 is of 1000.
        if (left != 0.0 || right != 0.0 || top != 0.0 || bottom != 0.0) {
            // Graph pixels of a point of the frame.
            const auto px = [&](double x) { return (fixed.x * x + w / 2.0) * shrink; };
            const auto py = [&](double y) { return (fixed.y * y + h / 2.0) * shrink; };
            // Halves go up, and the small addition makes 200.49999999 count as the half it should
            // have been, so division errors do not move a crop edge by a pixel.
            const auto round = [](double v) { return static_cast<float>(std::floor(v + 0.5 + 1e-7)); };
            // The edges go in as left, bottom, right, top, with y counted upwards. The top crop
            // therefore shortens the upper end and the bottom crop raises the lower one.
            NBRef<NBNode> cropped(new NBCrop(round(px(left - frameWidth / 2.0)), round(py(bottom - frameHeight / 2.0)),
                                             round(px(frameWidth / 2.0 - right)), round(py(frameHeight / 2.0 - top))));
            cropped->SetInput(0, node);
            node = cropped;
        }
    }
    const KWColorSpaceHandle space = pixels->getAttributes().colorSpace;
    colorSpace = space.isNull() ? KWColorSpaceCache::sRGB() : space;
    // From here on the matrix that was passed in is lost; anything that needs to know how the item
    // is shown has to read it before this point.
    pixelTransform.setIdentity();
    if (sized) {
        pixelTransform[0][0] = scale[0];
        pixelTransform[1][1] = scale[1];
    } else {
        // One item unit covers fixed.x picture pixels, of which shrink are left after a reduced
        // decode. With 4 pixels to the unit and half size, a unit is 2 graph pixels wide.
        pixelTransform[0][0] = fixed.x * shrink;
        pixelTransform[1][1] = fixed.y * shrink;
    }
    // Puts the origin in the middle of what the crop leaves. For a width of 1920 with 100 cut at
    // the left and 20 at the right, the visible part runs from 100 to 1900, and 960 plus 40 gives
    // its centre, 1000. Vertically the bottom crop moves the centre up and the top crop moves it
    // down.
    pixelTransform[0][3] = (w / 2.0 + fixed.x * (left - right) / 2.0) * shrink;
    pixelTransform[1][3] = (h / 2.0 + fixed.y * (bottom - top) / 2.0) * shrink;
    // The media's frame comes in the shape its stream states: its object
    // units are square, so a stated ratio r makes one unit 1/r of a pixel
    // across. The item's interpretation then replaces that ratio by its own
    // (the ratio of the two below), and the element that draws the item
    // takes its pixels back at the interpreted shape.
    // A stream that states no ratio has square pixels.
    if (!_fileMissing) {
        // A ratio so small that its inverse overflows is treated like none at all, so the division
        // below cannot put an infinity into the matrix.
        const double given = clipPixelAspectRatio();
        const double stated = given > 0.0 && std::isfinite(1.0 / given) ? given : 1.0;
        if (stated != 1.0)
            for (int row = 0; row < 4; ++row)
                pixelTransform[row][0] /= stated;
        // With a usable channel value the stated ratio cancels out, and the column ends up divided
        // by the interpreted ratio alone. From 1 and a stated 2, the first step gives 0.5; an
        // interpreted 1 multiplies by 2 and gives 1, an interpreted 2 leaves 0.5. A channel value
        // of 0 keeps the stated shape. Only the x column changes, so the centre set above stays in
        // place.
        const double interpreted = _pixelAspectRatio->getValueAsDouble(kCMTimeZero);
        if (interpreted > 0.0 && std::isfinite(stated / interpreted)) {
            const double e = stated / interpreted;
            if (e != 1.0)
                for (int row = 0; row < 4; ++row)
                    pixelTransform[row][0] *= e;
        }
    }
    return node;
}

