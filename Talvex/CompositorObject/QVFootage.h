#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVSimpleCacheArray.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWURL.h>

#include <kernwell/KWHash128.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class FLClip;
struct FLAudioRequest;
class KWBitmap;
class KWColor;
class KWImage;
class RSTexture;
class KWSerializerReadStream;
class QVChannelAspectRatioFootage;
class QVChannelBase;
class QVChannelBool;
class QVChannelButton;
class QVChannelColorNoAlpha;
class QVChannelCrop;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelGammaFootage;
class QVChannelUint32;
class QVDocument;
class QVRenderParams;
class KWSerializerWriteStream;
class KWStreamElement;
class QVRenderState;
struct FLFrameRequest;
namespace Rasterine {
class Context;
}
template <class T> class KWRect;

/// A media item of the project's media list.
///
/// The item names a media file and holds the clip the media library opened
/// for it. While no clip is bound, or the last open failed, the file counts
/// as missing: the getters then answer from what the item remembers (the
/// size and duration the file last had, "Missing Is Still") or fixed
/// stand-ins (30 frames a second, one audio track at 44100 Hz).
///
/// The user's interpretation of the media is kept in channels of the
/// object folder: alpha handling, pixel aspect ratio (kPixelAspectRatioID),
/// field dominance, pull-down, frame rate, crop, gamma, colour-space
/// override, the fixed resolution and background of vector media and the
/// OpenEXR tone mapping. Binding a clip adopts the media's own values,
/// unless the item was missing and had been bound before (the user's values
/// then stay).
///
/// As an image node it renders its picture straight into the image graph
/// (getNimbrelGraph); its bounds are the picture centred on the origin.
class QV_EXPORT QVFootage : public QVSceneNode, public QVImageNode {
public:
    /// A frame's crop in pixels: each side the floor of its crop channel.
    struct CropRect {
        std::int32_t left = 0, right = 0, top = 0, bottom = 0;
        std::int32_t horizontalCrop() const { return left + right; }
        std::int32_t verticalCrop() const { return top + bottom; }
    };
    struct IntSize {
        std::int32_t width = 0, height = 0;
    };
    struct UIntSize {
        std::uint32_t width = 0, height = 0;
    };

    /// Channel identifiers. The colour-space override shares identifier 101
    /// and the alpha folder with the alpha type; it is created after it, so
    /// files hold the alpha type first.
    enum : std::uint32_t {
        kAlphaFolderID = 100,
        kAlphaTypeID = 101,
        kColorSpaceOverrideID = 101,
        kAlphaColorID = 102,
        kInvertAlphaID = 103,
        kPixelAspectRatioID = 104,
        kFieldDominanceID = 105,
        kPulldownID = 106,
        kFrameRateID = 107,
        kLinkedObjectsFolderID = 108,
        kSummaryFolderID = 109,
        kEndConditionID = 110,
        kReverseID = 111,
        kCropID = 112,
        kFixedResolutionID = 113,
        kFixedWidthID = 114,
        kFixedHeightID = 115,
        kUseBGColorID = 116,
        kBGColorID = 117,
        kReplaceButtonID = 118,
        kOpenEXRFolderID = 119,
        kEXRExposureID = 120,
        kEXRDefogID = 121,
        kEXRKneeLowID = 122,
        kEXRKneeHighID = 123,
        kGammaID = 124,
        kEXRToneMapID = 125,
        kMissingIsStillID = 128,
    };

    /// The name of the render parameter that overrides every item's field
    /// order in a render.
    static const char* const kFieldOrderOverride;
    /// The gamma of pictures whose file states none: the working space's.
    static constexpr double kWorkingGamma = 1.0;

    /// One entry of the colour-space override table.
    struct ColorSpaceOverride {
        std::int32_t tag = 0;
        const char* nameKey = "";
        KWColorSpaceHandle space;
        std::int32_t group = 0;
    };

    QVFootage(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVFootage(QVFootage& source, std::uint32_t copyFlags);
    ~QVFootage() override;

    /// The interpretation channels and the bound media of the two items
    /// agree: two items without a clip are equal, an item with a clip never
    /// equals one without, two with clips compare their clips' locations.
    bool operator==(const QVFootage& other) const;
    /// Takes the other item's interpretation channels, remembered state,
    /// placeholder and a copy of its clip (none when it has none); the
    /// locations only when the other has them. The other must be a footage
    /// item (std::bad_cast otherwise).
    QVSceneNode& operator=(const QVSceneNode& other) override;
    /// False outside a scene, for a locked item, and while an image element
    /// that shows it is locked (or a locked drop zone).
    bool canDelete() const override;

    // --- Properties (the clip's, or the remembered ones while missing) ---------

    /// The file's location as it was opened (a registered clip may carry
    /// another); while missing, the location last tried.
    KWURL getURL() const;
    void setURL(const KWURL& url) { _url = url; }
    /// The file's name ("shot.png") and its full path; while missing, those
    /// of the location last tried (which the missing-media search looks for).
    KWString getShortFilename() const;
    KWString getFilename() const;
    /// The file's extension without the dot ("png").
    KWString getExtension() const;
    KWString getAsFileSystemString() const;
    KWString getAsURLString() const;
    KWString getFormatName() const;
    KWString getCodecName() const;
    /// "Image Sequence", "PDF", "QuickTime Movie", "Still Image" or
    /// "QuickTime Audio" (localised); empty while missing.
    KWString getKindName() const;
    std::uint32_t getComponentDepth() const;
    /// QTDepthToName of the clip's depth code (its component depth times
    /// its channel count).
    KWString getDepthName() const;
    /// The localised name of a depth code; codes without a name of their
    /// own give that of code 40.
    static KWString QTDepthToName(std::uint32_t depth);
    std::uint32_t getDisplayWidth() const;
    std::uint32_t getDisplayHeight() const;
    KWString getColorSpaceDescription() const;
    /// The number of layers of the media (1 while missing).
    virtual std::int32_t getLayers() const;
    std::uint32_t getPages() const;
    /// Layer i's name; the localised "Missing file" while missing.
    KWString getLayerName(std::int32_t layer) const;
    /// Layer i's flags (FLLayerDescription); 0 while missing.
    std::uint32_t getLayerFlags(std::int32_t layer) const;
    /// The clip's frames a second; 30 while missing.
    double getFrameRate() const;
    /// One frame's length; 1/30 s while missing.
    CMTime getFrameDuration() const;
    /// The clip's frame count; while missing, the remembered duration at 30
    /// frames a second, rounded, at least 1.
    std::uint64_t getFrames() const;
    /// Whether the item stands for a single frame.
    bool isSingleFrame() const;
    /// The pixel aspect ratio of the picture: the channel's value at time
    /// zero; when that is 0 or less, the clip's own (1 when the clip does not
    /// say). 1 while the file is missing.
    double getPixelAspectRatio() const;
    /// The pixel-aspect-ratio channel (not keyframable, always saved).
    QVChannelAspectRatioFootage& getPixelAspectRatioChannel() const { return *_pixelAspectRatio; }
    /// Bytes a second of the picture and every audio track.
    double getDataRate() const;
    /// The override colour space the user chose; none when unset, while
    /// missing, or when the enumeration has no tags.
    KWColorSpaceHandle getOverrideColorSpace() const;
    /// The table tag of getOverrideColorSpace (what a frame request
    /// carries); 0 when there is none.
    std::uint32_t getOverrideColorSpaceTag() const;
    static const std::vector<ColorSpaceOverride>& getColorSpaceOverrides();
    /// The table's colour space of the tag; none for 0 or an unknown tag.
    static KWColorSpaceHandle getOverrideColorSpaceFromTag(std::int32_t tag);
    bool isResolutionIndependent() const;
    bool isOpenEXR() const;
    /// Whether the media is a still: the reader's answer (true without a
    /// reader); while missing, "Missing Is Still".
    bool isStill() const;
    /// The number of audio tracks (1 while missing).
    virtual std::int32_t getAudioTracks() const;
    KWString getAudioCodecName(std::uint32_t track) const;
    std::uint64_t getAudioSamples(std::uint32_t track) const;
    std::uint32_t getAllAudioChannels() const;
    std::uint32_t getAudioChannels(std::uint32_t track) const;
    /// 44100 while missing.
    double getAudioSampleRate(std::uint32_t track) const;
    /// 1 while missing.
    std::uint32_t getAudioBytesPerSample(std::uint32_t track) const;
    std::int32_t getAlphaType() const;
    bool hasAlpha() const { return getAlphaType() != 0; }
    bool getInvertAlpha() const;
    /// The field-dominance channel at time zero (the time is not used).
    std::int32_t getFieldDominance(const CMTime& time = kCMTimeZero) const;
    /// The render's kFieldOrderOverride parameter when it carries one (0 to
    /// 2), else the channel's value.
    std::int32_t getFieldDominanceWithOverride(const QVRenderParams& params) const;
    /// The frame-rate channel: the user's rate, 0 until one is set.
    double getUserFrameRate() const;
    /// The item's part of a scene's state hash at the render time: the
    /// media frame shown (0 for a still, missing or unbound media), the
    /// field dominance and the missing flag, the bound media's path and
    /// date, then the scene node's own state.
    using QVSceneNode::calcHashForState;
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& visited,
                          bool withEffects) override;
    /// The media frame shown at the render time for the state hash: the
    /// time at the clip's rate (an image sequence's rounded up to a whole
    /// rate) clamped to the clip's frames, counted in fields for a
    /// field-ordered item; 0 for a still or missing or unbound media.
    std::uint32_t stateFrameIndex(const CMTime& time) const;
    /// A hash of the settings that change the frames an optical-flow
    /// analysis sees: alpha type, alpha inversion and field dominance at
    /// time zero.
    /// Part of the cache file's name: another value is another analysis.
    void getHashForOpticalFlow(KWHash128& hash) const;
    /// The media's identity for the optical-flow analysis: the string of a
    /// hash over the clip's width, height and modification date (of the
    /// empty hash without a clip).
    KWString computeOpticalFlowMediaID() const;
    std::uint32_t getFixedWidth(const CMTime& time) const;
    std::uint32_t getFixedHeight(const CMTime& time) const;
    void getFixedResolution(std::uint32_t& width, std::uint32_t& height, const CMTime& time) const;
    UIntSize getFixedResolution(const CMTime& time) const;
    bool isRenderedAtFixedResolution() const;
    void setIsRenderedAtFixedResolution(bool on);
    void setFixedResolution(std::uint32_t width, std::uint32_t height, const CMTime& time);
    bool useBGColor(const CMTime& time) const;
    void getBGColor(KWColor& color, const CMTime& time) const;
    /// True while no clip is bound or the last open failed.
    bool getIsFileMissing() const { return _fileMissing; }
    const KWString& getMissingFileURL() const { return _missingFileURL; }
    /// Why the last open failed, in a report's words ("missing", "empty",
    /// or the media layer's); empty while the file opens.
    const std::string& getMissingReason() const { return _missingReason; }
    bool getIsCodecMissing() const { return _codecMissing; }
    bool getIsDZFileMissing() const { return _dropZoneFileMissing; }
    bool getRequires32BitQT() const { return _requires32Bit; }
    /// Marks the item as needing the 32-bit media framework (a project
    /// reader that meets such media; opening a file clears it).
    void setRequires32BitQT(bool on) { _requires32Bit = on; }
    /// Set while reading a project for a host editing application: a
    /// drop-zone placeholder is then not opened.
    void setIsDropZoneMedia(bool on) { _dropZoneMedia = on; }
    bool getIsDropZoneMedia() const { return _dropZoneMedia; }
    /// Whether some object other than a footage layer depends on the item
    /// (false outside a scene).
    bool isInUse() const;
    const KWString& getMediaID() const { return _mediaID; }
    std::int32_t getModificationDate() const { return _modificationDate; }

    /// The channels (each of the object folder, or of its sub-folders).
    QVChannelEnum& getAlphaTypeChannel() const { return *_alphaType; }
    QVChannelEnum& getColorSpaceOverrideChannel() const { return *_colorSpaceOverride; }
    QVChannelColorNoAlpha& getAlphaColorChannel() const { return *_alphaColor; }
    QVChannelBool& getInvertAlphaChannel() const { return *_invertAlpha; }
    QVChannelEnum& getFieldDominanceChannel() const { return *_fieldDominance; }
    QVChannelEnum& getPulldownChannel() const { return *_pulldown; }
    QVChannelDouble& getFrameRateChannel() const { return *_frameRate; }
    QVChannelCrop& getCropChannel() const { return *_crop; }
    QVChannelBool& getFixedResolutionChannel() const { return *_fixedResolution; }
    QVChannelUint32& getFixedWidthChannel() const { return *_fixedWidth; }
    QVChannelUint32& getFixedHeightChannel() const { return *_fixedHeight; }
    QVChannelBool& getUseBGColorChannel() const { return *_useBGColor; }
    QVChannelColorNoAlpha& getBGColorChannel() const { return *_bgColor; }
    QVChannelGammaFootage& getGammaChannel() const { return *_gamma; }
    QVChannelBool& getMissingIsStillChannel() const { return *_missingIsStill; }
    QVChannelFolder& getAlphaFolder() const { return *_alphaFolder; }
    QVChannelButton& getReplaceButton() const { return *_replaceButton; }

    // --- Media (QVFootageMedia.cpp) ---------------------------------------------

    /// Opens the file through the media manager and binds its clip with
    /// setClip (change flag true); answers the media library's status (0:
    /// opened). On failure the item is missing and remembers the location; 1
    /// (no reader) marks the codec as missing.
    std::int32_t openURL(const KWURL& url, bool guessAlpha = false, bool gammaFromFile = false);
    /// Finds and opens the media of an item read from a project: the stored
    /// absolute location (a drop-zone placeholder's name opens the current
    /// placeholder; media of the shared content folder and of the
    /// application's bundle are looked for where they are now), then the
    /// relative one. Nothing once the media was found or while a clip is
    /// bound. Answers 1 when the last attempt failed, else 0.
    std::int64_t openMedia() override;
    /// The locations openMedia tries (the project reader sets them).
    void setAbsoluteFileURL(const KWURL& url) { _absoluteURL = url; }
    const KWURL& getAbsoluteFileURL() const { return _absoluteURL; }
    void setRelativeFileURL(const KWURL& url) { _relativeFileURL = url; }
    const KWURL& getRelativeFileURL() const { return _relativeFileURL; }
    /// Binds an opened clip (null unbinds and leaves the item missing) and
    /// adopts the media's interpretation into the channels, unless the item
    /// was missing after having been bound (the user's values then stay).
    /// `changeFlag` is passed to every channel change.
    void setClip(std::shared_ptr<FLClip> clip, bool guessAlpha = true, bool gammaFromFile = true,
                 bool changeFlag = false);
    /// Binds a clip without touching any channel.
    void setClipMinimal(std::shared_ptr<FLClip> clip);
    const std::shared_ptr<FLClip>& getClip() const { return _clip; }
    /// Lets the bound clip close its decoders and drop its caches until
    /// frames are asked for again (FLClip::makeIdle); nothing without a clip.
    void makeClipIdle();
    void setCachingHint(bool hint);
    /// Reads the clip's modification date; true when it changed.
    bool updateModifiedDate();
    /// Takes the clip's guess at its alpha into the alpha channels and hands
    /// it back to the clip. Nothing while missing.
    void guessAlphaFormat(bool changeFlag);
    void setAlphaFormat(std::int32_t alphaType, const KWColor& matte, bool invert);
    void setPixelAspectRatioFromFile(bool changeFlag);
    void setGammaFromFile(bool changeFlag);
    /// With true and a single-frame clip, the two fixed-resolution
    /// parameters show; otherwise they are hidden.
    void showFixedResolutionParams(bool show);
    bool getFixedResolutionParamsShown() const;
    /// Asks every image element that shows the item to rebuild its layer
    /// list.
    void updateLayerChannels();
    /// The replace button's action: asks the scene to reconnect the media.
    void replaceCallback();
    static void replaceCallbackStub(void* footage);

    // --- Frame rates, durations and times (QVFootageMedia.cpp) ------------------

    /// The media's length in seconds as the user frame rate sees it (a rate
    /// just below a whole number counts as that number).
    double getSeconds() const;
    /// The media's length; while missing, the remembered duration at the
    /// scene's rate (30 frames a second when the scene has none below 1).
    CMTime getDuration() const;
    /// ceil(getSeconds × the scene's frame rate), in frames (30 frames a
    /// second outside a scene).
    double getMaximumDuration() const;
    /// 1 for a single frame; else as the const form, 1 outside a scene.
    double getMaximumDuration();
    CMTime getNaturalDuration() const;
    CMTime getNaturalDuration() override { return std::as_const(*this).getNaturalDuration(); }
    /// 6 for a single-frame item, else 1.
    std::uint32_t getNaturalDurationFlags() const { return isSingleFrame() ? 6u : 1u; }
    std::uint32_t getNaturalDurationFlags() override { return std::as_const(*this).getNaturalDurationFlags(); }
    /// The rate x as a rational: N × 1000/1001 over 256256 just below 24,
    /// 30 or 60; else N × 256 / 256, N = x rounded; 0 below 0.5.
    static CMTime getRateAsTime(double rate);
    CMTime getFrameRateAsTime() const;
    CMTime getUserFrameRateAsTime() const;
    void setUserFrameRate(double rate, bool changeFlag);
    void adjustDurationForChangedFrameRate(bool changeFlag);
    /// The media time of a scene time: the time held to the item's extent,
    /// scaled by R(user rate) / R(media rate).
    void getFootageTime(const CMTime& sceneTime, CMTime& mediaTime) const;
    void didAddToScene(QVScene* scene) override;
    void didFinishLoadingIntoScene() override;
    /// The natural duration: the item's length when created or last adjusted
    /// to its frame rate.
    const CMTime& getCreationDuration() const { return _naturalDuration; }
    void setCreationDuration(const CMTime& duration) { _naturalDuration = duration; }

    // --- Project file (QVFootageFile.cpp) --------------------------------------------------

    /// Writes the footage body: the media's locations by the kind of
    /// document ("pathURL" for projects; for templates the relative location
    /// "relativeURL" and the absolute one only for media outside the
    /// template's folder or in a document rendered for the encoding
    /// application; only the file name of a placeholder used by unreplaced
    /// drop zones alone), the remembered size and duration,
    /// "creationDuration" in the scene's frames (a stored "mediaID" is
    /// read, never written), then the
    /// scene-node body. Outside a hash stream the tone-map channel is first
    /// set to 1 for a bound OpenEXR clip, else 0.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// Files of version 4 and older start with gamma -1 (none given).
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Reads the locations: the absolute one, and the relative one resolved
    /// against the project file's folder; the item opens them at the end of
    /// its body (openMedia). When none opens it stays missing and keeps the
    /// location.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// Opens the media the locations name (openMedia), then repairs what
    /// older or hand-made files hold: the media identifier of the media
    /// found; gamma 1.8 for files before version 3, and the media's (else
    /// 1.8) where none was given; alpha type 4 guessed; the duration
    /// adjusted to its frame rate; no keyframes on the OpenEXR adjustments;
    /// a remembered duration of 0 from the sequence length, else 100 frames
    /// for a movie or unknown media, 1 for a still.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Re-checks the bound clip's file: true when it has just been found
    /// missing (the item is then missing and remembers the clip's
    /// location); a file that is there again clears the missing flag. Files
    /// of items without layers, image sequences without sound and unbound
    /// items are not checked (false).
    bool updateMissingFile();
    /// Adjusts the image elements and audio tracks that show the item after
    /// its media was replaced, under one undo step ("Undo Footage Replace"):
    /// elements are deleted when the media has no layers, tracks when it has
    /// no sound; the others keep a loop offset within the new length, or are
    /// refitted to what the new length covers of their extent; a user named
    /// oldName takes the media's file name. Posts 0x1818 with an old name,
    /// else 0x1808.
    void adjustDependentsForReplacement(const KWString* oldName);
    /// True when something uses the item and all its users are drop zones
    /// still showing their default placeholder (footage layers and rig
    /// behaviours do not count).
    bool isInUseByUnreplacedDropZonesOnly() const;
    /// The natural duration as whole frames of frameDuration (a duration
    /// still held as a frame count is that count); 0 for nothing.
    static std::uint64_t creationDurationInFrames(const CMTime& duration, const CMTime& frameDuration);
    /// frames frames of frameDuration; positive infinity when that is beyond
    /// what a time holds, invalid for a frame duration that is no length.
    static CMTime creationDurationAtFrameDuration(std::int64_t frames, const CMTime& frameDuration);
    /// Whether media lies under the folder of the project file (every
    /// folder compared exactly).
    static bool liesUnderProjectFolder(const std::string& projectPath, const std::string& mediaPath);
    /// The location relative to the project file's folder as last read or
    /// written (empty when none).
    const KWString& getRelativeURL() const { return _relativeURL; }
    /// The location of media relative to the folder of the project file at
    /// projectPath: "../" for each folder to climb, then the rest of the
    /// media's path. Components compare exactly. Empty when
    /// the two share nothing or only the root.
    static KWString relativeLocation(const std::string& projectPath, const std::string& mediaPath);
    /// A bookmark of media, as printable text: the location of `url` in
    /// `folder` (the folder is the bookmark's base) or, without a folder,
    /// the location `url` itself. This process keeps no security scopes: a
    /// bookmark holds the location alone. Empty for an empty location.
    static KWString getBookmarkForURL(const KWString& url, const KWString& folder);
    /// The location a bookmark holds, one made with a base resolved against
    /// `relativeTo` (the folder now holding it). Empty when the text is no
    /// bookmark or a based one has no folder to resolve against.
    static KWURL resolveBookmark(const KWString& bookmark, const KWString& relativeTo);
    /// The picture size remembered for when the media is missing, as the
    /// file holds it; a side below 1 or beyond the media limits (or an area
    /// beyond them) reads as 256.
    std::int32_t getMissingWidth() const;
    std::int32_t getMissingHeight() const;
    /// The remembered duration in seconds; 0 when the file's value is not a
    /// finite, non-negative number.
    double getMissingDuration() const;

    // --- Image node -----------------------------------------------------------------------

    /// The picture (the requested layer's, the fixed size of a still, less
    /// the crop) centred on the origin (-w/2, -h/2, w, h); width and height
    /// -1 (origin kept) when nothing is left.
    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    void getBounds(KWRect<double>& rect, const QVRenderState& state, const FLFrameRequest& request) const;
    using QVImageNode::getDimensions;
    void getDimensions(float& width, float& height, const QVRenderState& state) const;
    void getDimensions(float& width, float& height, const QVRenderState& state, const FLFrameRequest& request) const;
    /// The item's size for the request at the state's time (width and
    /// height, as getDimensions gives them); for a bound,
    /// resolution-independent clip whose size differs from the render's
    /// image size, the request also takes the scale from the one to the
    /// other as its transform and the image size as its requested size, so
    /// that the media is drawn at the size it is shown at. True when it did.
    bool fitRequestToRenderSize(const QVRenderParams& params, const QVRenderState& state, FLFrameRequest& request,
                                float& width, float& height) const;
    /// The size of the texture that shows the request, without crop: the
    /// source or fixed size as (0, 0, w, h).
    void getTextureResolution(KWRect<double>& rect, const QVRenderState& state, const FLFrameRequest& request) const;
    double getPixelAspectRatioRN() override { return getPixelAspectRatio(); }
    /// The scene's working colour space (linear Rec. 709 outside a scene).
    KWColorSpaceHandle getWorkingColorSpace() const override;
    /// The scene's blending gamma (1 outside a scene).
    double getBlendingGamma() const override;
    QVObjectManipulator* getObjectManipulator() override { return this; }
    /// The frame at the state's time as a graph node over the picture's
    /// pixels (0, 0) to (w, h), premultiplied; colorSpace becomes the
    /// picture's colour space and pixelTransform the move from the item's
    /// centred space to those pixels. Resolution-independent media shown at
    /// another size than its own is drawn at the render's image size
    /// (fitRequestToRenderSize) and pixelTransform holds that scale; other
    /// media comes at its own size, pixelTransform scaling it to the item's
    /// fixed size when that differs (fixedSizeScale), and a large still
    /// (FLStillClip::decodesAtFrameSize) that the pixelTransform given
    /// shows at half its size or less: that comes decoded at 1/2^k of its
    /// size (stillReductionFor), pixelTransform then holding the scale
    /// 1/2^k.
    /// Empty, with nothing changed, without a clip or when the frame cannot
    /// be read. The clip is noted with the thread's FLClipFinalizer.
    NBRef<NBNode> getNimbrelGraph(const QVRenderParams& params, NBRenderer* renderer, KWColorSpaceHandle& colorSpace,
                                  KWMatrix44Tmpl<double>& pixelTransform) override;
    /// The frame graph for a frame request the caller filled (an image
    /// element's layer, page and size), at the footage time of the render
    /// time. result becomes 0. Missing media shows the placeholder, except
    /// for a drop zone's missing placeholder media and in renders of the
    /// host's playback engine, which draw nothing. A bound item prepares a
    /// copy of the request for the render (prepareFrameRequest): empty, with
    /// result 2, when that is refused. `ownRequest` is true when the item's
    /// own entry point made the request, false from an element's; both draw
    /// alike. A retimed frame (blended, motion-blurred or moved along its
    /// optical flow) gives its own media time in `mediaTime`, which then
    /// stands for the footage time of the render time.
    NBRef<NBNode> getNimbrelGraph(const QVRenderParams& params, const FLFrameRequest& request, NBRenderer* renderer,
                                  KWColorSpaceHandle& colorSpace, KWMatrix44Tmpl<double>& pixelTransform,
                                  std::int32_t& result, bool ownRequest, const CMTime* mediaTime = nullptr);
    /// The missing-media placeholder as a graph in the render's working
    /// colour space, centred on the origin like a frame (empty for a drop
    /// zone's missing placeholder media).
    NBRef<NBNode> getPlaceHolderNimbrelGraph(const QVRenderParams& params, KWColorSpaceHandle& colorSpace,
                                             KWMatrix44Tmpl<double>& pixelTransform);
    /// The error pattern over the render size as a graph, centred on the
    /// origin: what shows for an item that has nothing to show.
    static NBRef<NBNode> getErrorNimbrelGraph(const QVRenderParams& params, KWColorSpaceHandle& colorSpace,
                                              KWMatrix44Tmpl<double>& pixelTransform);
    /// A rectangle texture of `context` (made current meanwhile) holding the
    /// bitmap, first row the top; null without a context or for an empty
    /// bitmap. `storageHint` as the texture pool takes it.
    static std::shared_ptr<RSTexture> createRectangleTexture(const KWBitmap& bitmap, Rasterine::Context* context,
                                                             int storageHint);
    /// The same for a media time (one getFootageTime already gave). With a
    /// seed, the frame request starts from it (the image element's layer
    /// and page, the size fitRequestToRenderSize chose).
    NBRef<NBNode> getNimbrelGraphInternal(const QVRenderParams& params, const CMTime& mediaTime,
                                     KWColorSpaceHandle& colorSpace, KWMatrix44Tmpl<double>& pixelTransform,
                                     const FLFrameRequest* seed = nullptr);
    /// Largest reduction a still is asked at (FLFrameRequest::reduction).
    static constexpr std::uint32_t kMaxStillReduction = 1u << 12;
    /// The reduction a still may be decoded at when pixelTransform carries
    /// its pixels to the graph's: the largest power of two f for which f
    /// picture pixels along either axis still span at most one graph pixel;
    /// 1 for a transform that keeps or enlarges the picture.
    static std::uint32_t stillReductionFor(const KWMatrix44Tmpl<double>& pixelTransform);
    /// The graph pixels per picture pixel of `pixels`, a frame of a picture
    /// of width x height asked for at `reduction`: 1/f when its sides are
    /// the picture's divided by a power of two f up to the reduction
    /// (rounded up), else 1.
    static double stillShrink(std::uint32_t width, std::uint32_t height, const KWBitmap& pixels,
                              std::uint32_t reduction);

    // --- Frames and their caches (QVFootageFrames.cpp) --------------------------------------

    /// Sizes of one frame as getClipBitmapInfo reports them.
    struct FrameInfo {
        CropRect crop;
        /// The frame (the fixed size of a still when it applies), each side
        /// at least 1.
        std::int32_t width = 1;
        std::int32_t height = 1;
        /// The frame less the crop; a side of exactly 0 counts as 1.
        std::int32_t croppedWidth = 1;
        std::int32_t croppedHeight = 1;
        bool needsCrop = false;
        bool needsScale = false;
        /// The layer's channel order (KWPixelFormat), 16-bit RGB read as
        /// half-float RGBA.
        std::int32_t channelOrder = 0;
        IntSize croppedSize() const { return {croppedWidth, croppedHeight}; }
    };

    /// How a frame is scaled to the item's fixed size (fixedSizeScale).
    struct FixedSizeScale {
        /// Picture pixels per unit of the item's frame, each axis.
        double x = 1.0;
        double y = 1.0;
        /// Whether the frame is scaled, and then its sides in item units.
        bool scaled = false;
        double width = 0.0;
        double height = 0.0;
    };
    /// The scale that shows the request's picture at the frame size
    /// getClipBitmapInfo gives when that asks for scaling (a still at a fixed
    /// size other than its own): per axis; uniformly, the picture fitted in
    /// the frame, when the picture is larger than the largest fixed size and
    /// the fixed width or height is at its largest (a large picture's fixed
    /// size held to the largest). 1 each way otherwise.
    FixedSizeScale fixedSizeScale(const CMTime& mediaTime, const FLFrameRequest& request,
                                  const QVRenderParams& params) const;
    /// For resolution-independent media drawn at the request's size and
    /// scale: unless the request names a window of its own, the window of
    /// the page drawn at that scale that the crop leaves, its corner the
    /// nearer sides of the crop, rows from the top.
    void setPageRegion(const CMTime& mediaTime, FLFrameRequest& request, const double scale[2]) const;

    /// The 128-bit key a frame is cached under: everything that changes its
    /// pixels (the media file and date, the media time floored to the clip's
    /// frame, or field when the request has a field order, interpretation,
    /// render resolution, requested size, extent, crop) and nothing else.
    KWHash128 getCacheHashKey(const CMTime& mediaTime, const FLFrameRequest& request,
                              const QVRenderParams& params) const;
    /// The key of the frame at the render time; zero without a clip, and
    /// zero with result 2 for a layer the clip does not have.
    KWHash128 generateHashKey(const QVRenderParams& params, const FLFrameRequest& request, std::int32_t& result) const;
    /// The sizes of the request's frame at the media time; 2 when the layer
    /// is not there, else 0.
    std::int32_t getClipBitmapInfo(const CMTime& mediaTime, const FLFrameRequest& request,
                                   const QVRenderParams& params, FrameInfo& info) const;
    /// The frame at the render time: the placeholder for a missing file or
    /// layer, else the cached frame (read once however many threads ask).
    std::shared_ptr<KWBitmap> getBitmap(const QVRenderParams& params, const FLFrameRequest& request,
                                        const KWHash128& key, const KWColorSpaceHandle& colorSpace);
    /// The frame under key from the render cache; when it is not there one
    /// thread reads it (the others wait for that read) and caches it. A read
    /// that fails gives a placeholder of the frame's size, not cached.
    std::shared_ptr<KWBitmap> getCachedBitmap(const QVRenderParams& params, const FLFrameRequest& request,
                                              const CMTime& mediaTime, const KWHash128& key,
                                              const KWColorSpaceHandle& colorSpace);
    /// Reads one frame, premultiplied (the 8-bit alpha-first frames of a
    /// movie shown as a texture blue first); a read that fails gives a
    /// placeholder of the frame's size at the render resolution. A frame
    /// too large for one allocation tells the user (once) and its
    /// placeholder's sides are held to the largest square bitmap of the
    /// frame's depth; null when even that cannot be made.
    std::shared_ptr<KWBitmap> loadBitmapNimbrel(const QVRenderParams& params, const FLFrameRequest& request,
                                                const CMTime& mediaTime, const KWColorSpaceHandle& colorSpace);
    /// The placeholder of a missing item at its remembered size (the render
    /// size when that is 0 x 0), built once.
    std::shared_ptr<KWBitmap> getPlaceHolderBitmap(const QVRenderParams& params, const KWColorSpaceHandle& colorSpace);
    /// The missing-media pattern: ARGB8, opaque, a red border 3 rows and 4
    /// columns deep (scaled) around 25-pixel checker cells, the top-left one
    /// dark. Colours are given in linear Rec. 709 and converted.
    static std::shared_ptr<KWBitmap> createPlaceHolderBitmap(std::int32_t width, std::int32_t height, double sx,
                                                             double sy, const KWColorSpaceHandle& colorSpace);
    /// The same layout in the error colours over the render size times the
    /// render resolution.
    static std::shared_ptr<KWBitmap> createErrorBitmap(const QVRenderParams& params,
                                                       const KWColorSpaceHandle& colorSpace);
    /// Bytes the request's frame takes in a render; 0 when its key is in
    /// keys already (the key is added).
    std::uint64_t estimateRenderMemory(std::set<KWHash128>& keys, const QVRenderParams& params,
                                       const FLFrameRequest& request);
    /// The frame request a render starts from: the layer, the clip's frame
    /// duration, the interpretation of the channels, where the picture is
    /// wanted and the media resolution it may be read at. 2, with the
    /// request left as it was, without a clip or for a layer the clip does
    /// not have; else 0.
    std::int32_t prepareFrameRequest(const QVRenderParams& params, FLFrameRequest& request) const;
    /// The frame as an image of the render's image type: the bitmap for a
    /// bitmap render; for a texture render its texture, or the bitmap when
    /// no texture can be made (desperation mode, too large a frame). Null,
    /// result 2, for any other image type or when the key cannot be made.
    std::shared_ptr<KWImage> getKWImage(const QVRenderParams& params, const FLFrameRequest& request,
                                        const KWColorSpaceHandle& colorSpace, std::int32_t& result);
    /// The frame as a rectangle texture (first row the top, premultiplied)
    /// of the current context, cached per layer under the frame key (one
    /// key a layer: a new key replaces the layer's texture). The placeholder
    /// texture for a missing file; null for a layer beyond the clip's, or a
    /// frame beyond the largest texture.
    std::shared_ptr<RSTexture> getTexture(const QVRenderParams& params, const FLFrameRequest& request,
                                          const KWHash128& key, const KWColorSpaceHandle& colorSpace);
    /// The placeholder as an image of the render's image type: its texture
    /// for a texture render (the bitmap when no texture can be made), else
    /// its bitmap.
    std::shared_ptr<KWImage> getPlaceHolderImage(const QVRenderParams& params, const KWColorSpaceHandle& colorSpace);
    /// A new error picture over the render size: a texture made from it for
    /// a texture render (the bitmap when none can be made), else the bitmap.
    static std::shared_ptr<KWImage> getErrorImage(const QVRenderParams& params, const KWColorSpaceHandle& colorSpace);
    /// The interpretation a frame request carries for the render: the field
    /// order, the alpha type and inversion, and for a resolution-independent
    /// clip the background (the matte colour when its switch is on at the
    /// render time); other media opaque black.
    void setClipInterpretation(const QVRenderParams& params, FLFrameRequest& request) const;
    /// The placeholder bitmap as a texture, built once after the bitmap.
    std::shared_ptr<RSTexture> getPlaceHolderTexture(const QVRenderParams& params,
                                                     const KWColorSpaceHandle& colorSpace);
    /// The GL resources are to be made again: the clip drops its own, the
    /// item its cached textures (unless a texture lookup is under way) and
    /// the placeholder texture.
    void reloadResources();
    /// Whether the item's texture cache holds the layer's texture of key.
    bool hasCachedTexture(std::int32_t layer, const KWHash128& key);

    /// Samples of the media's sound (the clip's media opened first when it
    /// is not yet); false without a clip or when the read fails.
    bool getAudio(std::uint64_t first, std::uint64_t count, const FLAudioRequest& request,
                  std::vector<std::vector<float>>& buffers);
    /// Playback calls passed to the clip with the request prepared for the
    /// render: 0 without a clip, 2 when the clip answers an error.
    std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                              RBPrerollSync* sync) override;
    std::int64_t prerollEnd(const QVRenderParams& params, FLFrameRequest& request) override;
    std::int64_t setRate(const QVRenderParams& params, FLFrameRequest& request, double rate) override;
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request, QVScheduleTokenList* tokens) override;
    std::int64_t hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                     FLFrameRequest& request) override;
    std::int64_t getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request) override;
    void pruneTokensAtTime(const CMTime& time, const char* reason) override;
    void pruneTokensExceptAtTime(const CMTime& time, const char* reason) override;
    void pruneAllTokens(const char* reason) override;

    /// Threads now waiting for a frame another thread reads.
    std::size_t getFrameWaiters() const;
    /// Calls the bitmap's debug dump when DUMP_RSBITMAPS_AFTER_LOAD is a
    /// nonzero integer; answers its value (0 when unset).
    static int maybeDumpBitmap(const std::shared_ptr<KWBitmap>& bitmap);

private:
    void bindChannels();
    /// The document of the item's scene; null outside one.
    QVDocument* owningDocument() const;
    static bool streamHasVersion(const KWSerializerReadStream& stream);
    /// parseEnd's repairs.
    void repairAfterReading(const KWSerializerReadStream& stream);
    /// Deletes a user the replaced media cannot show, undoably.
    static void deleteForReplacement(QVSceneNode* node, const KWString& undoName);
    /// getCachedBitmap's work; a failed read gives null, or a placeholder of
    /// the frame's size with placeholderOnFailure.
    std::shared_ptr<KWBitmap> cachedFrame(const QVRenderParams& params, const FLFrameRequest& request,
                                          const CMTime& mediaTime, const KWHash128& key,
                                          const KWColorSpaceHandle& colorSpace, bool placeholderOnFailure);
    /// The size of a frame's bitmap: the cropped frame at the render
    /// resolution, or, when that is beyond one allocation in the channel
    /// order, each cropped side held to the largest square of that order
    /// (limited set, the user told).
    struct FrameBitmapSize {
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool limited = false;
    };
    FrameBitmapSize frameBitmapSize(const FrameInfo& info, std::int32_t channelOrder,
                                    const QVRenderParams& params) const;
    /// loadBitmapNimbrel's work; read tells a frame from a placeholder.
    std::shared_ptr<KWBitmap> loadFrame(const QVRenderParams& params, const FLFrameRequest& request,
                                        const CMTime& mediaTime, const KWColorSpaceHandle& colorSpace, bool& read);
    /// Reads one frame, premultiplied; null when the read fails.
    std::shared_ptr<KWBitmap> readFrame(const CMTime& mediaTime, const FLFrameRequest& request);
    /// The pixel aspect ratio the clip states; 0 when it does not say.
    double clipPixelAspectRatio() const;
    /// Whether a clip is bound and its file is there.
    bool hasMedia() const { return _clip && !_fileMissing; }
    /// The source size of the request's layer (the remembered one while
    /// missing), then the fixed size of a still.
    void sourceSize(double& width, double& height, const CMTime& time, const FLFrameRequest* request) const;
    /// Media rate R(x) for the user's rate: a rate below 0.5, not finite or
    /// negative counts as the clip's own.
    double usableUserRate() const;
    /// The scene to go by: the item's.
    QVScene* sceneForRates() const;
    /// The item's scene, or the current document's while the item is in
    /// none (an item being bound before it joins its scene).
    QVScene* sceneOrCurrentDocument() const;
    /// Shows or hides a channel (the hidden flag), with the change flag.
    static void show(QVChannelBase* channel, bool visible, bool changeFlag);
    void rebuildColorSpaceOverrideItems();
    /// In a scene, a bound picture whose extent is still empty takes the
    /// media's length (adjustDurationForChangedFrameRate).
    void lengthenEmptyExtent();
    /// Takes the step the media-opening of a project gives an open's result.
    std::int32_t openCandidate(const std::string& path, bool gammaFromFile);
    /// Notes for the render report that the item was drawn without its
    /// media: its file, with the reason (QVMediaRenderReport).
    void noteMediaProblem(const std::string& file, const std::string& reason) const;

    QVChannelFolder* _alphaFolder = nullptr;
    QVChannelEnum* _alphaType = nullptr;
    QVChannelColorNoAlpha* _alphaColor = nullptr;
    QVChannelBool* _invertAlpha = nullptr;
    QVChannelAspectRatioFootage* _pixelAspectRatio = nullptr;
    QVChannelEnum* _fieldDominance = nullptr;
    QVChannelEnum* _pulldown = nullptr;
    QVChannelDouble* _frameRate = nullptr;
    QVChannelEnum* _endCondition = nullptr;
    QVChannelBool* _reverse = nullptr;
    QVChannelBool* _fixedResolution = nullptr;
    QVChannelUint32* _fixedWidth = nullptr;
    QVChannelUint32* _fixedHeight = nullptr;
    QVChannelBool* _useBGColor = nullptr;
    QVChannelColorNoAlpha* _bgColor = nullptr;
    QVChannelCrop* _crop = nullptr;
    QVChannelFolder* _linkedObjects = nullptr;
    QVChannelFolder* _summary = nullptr;
    QVChannelButton* _replaceButton = nullptr;
    QVChannelFolder* _openEXR = nullptr;
    QVChannelDouble* _exrExposure = nullptr;
    QVChannelDouble* _exrDefog = nullptr;
    QVChannelDouble* _exrKneeLow = nullptr;
    QVChannelDouble* _exrKneeHigh = nullptr;
    QVChannelDouble* _exrToneMap = nullptr;
    QVChannelGammaFootage* _gamma = nullptr;
    QVChannelEnum* _colorSpaceOverride = nullptr;
    QVChannelBool* _missingIsStill = nullptr;

    KWURL _url;
    std::shared_ptr<FLClip> _clip;
    KWString _relativeURL;
    KWURL _absoluteURL;
    KWURL _relativeFileURL;
    KWString _missingFileURL;
    std::string _missingReason;
    /// The file a render reports while missing (QVMediaRenderReport).
    std::string _missingReportFile;
    KWString _mediaID;
    CMTime _naturalDuration = kCMTimeZero;
    std::int32_t _modificationDate = 0;
    /// A remembered side held to what the media layer opens: below 1 or
    /// beyond its limits it reads as 256, and so do both sides when their
    /// area is beyond the limits.
    std::int32_t usableMissingSide(std::int32_t side) const;

    std::int32_t _missingWidth = 256;
    std::int32_t _missingHeight = 256;
    double _missingDuration = 0.0;
    /// No location of the file being read has given a usable path yet.
    bool _pathPending = true;
    bool _fileMissing = true;
    bool _mediaOpened = false;
    bool _codecMissing = false;
    bool _dropZoneFileMissing = false;
    bool _dropZoneMedia = false;
    bool _requires32Bit = false;
    bool _frameRateApplied = false;
    /// A clip has been bound at least once (its interpretation adopted).
    bool _initialised = false;

    /// Serialises opening the clip's media.
    mutable std::mutex _openLock;
    /// Guards the pending loads and the placeholder; frames are read under
    /// it.
    mutable std::mutex _frameLock;
    /// Woken whenever a read of a pending frame ends, however it ends.
    std::condition_variable _loadCondition;
    std::vector<KWHash128> _pendingLoads;
    std::size_t _frameWaiters = 0;
    std::shared_ptr<KWBitmap> _placeHolderBitmap;
    double _placeHolderScale[2] = {0.0, 0.0};
    std::shared_ptr<RSTexture> _placeHolderTexture;
    bool _placeHolderTextureValid = false;
    /// One texture a layer, under the frame key.
    QVSimpleCacheArray _textureCache;
    /// Lookups of the texture cache under way: reloadResources leaves the
    /// cache alone meanwhile.
    std::atomic<int> _textureLookups{0};
};
