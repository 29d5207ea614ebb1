#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelRetimeFrame.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVLayerChannelItems.h>
#include <Talvex/RenderEngine/QVOpticalFlow.h>

#include <kernwell/KWURL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class KWHash128;
class KWHashWriteStream;
class QVRenderGraphState;
class QVRenderParams;
class VxGraphBuilder;

class QVChanFootageRefWithPicker;
class QVChannel2D;
class QVChannelBool;
class QVChannelButton;
class QVChannelColor;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelEnumRetime;
class QVChannelUint32;
class QVFootage;
struct FLFrameRequest;
class RBMediaRefChannel;

struct QVDropZoneTypeUndoParams;

/// An element that shows a media item's pictures.
///
/// It names its footage through the reference "Channel Image Element
/// Footage" (300, in the footage folder 324) and the file's layer through
/// "Channel Image Element Layer Number" (308). A drop zone is an image element
/// whose media a user or a host replaces; its state lives in the object
/// folder's drop-zone channels.
class QV_EXPORT QVImageElement : public QVElement {
public:
    using QVElement::calcHashForState;
    /// A drop zone's state adds what identifies the host material it shows
    /// (nothing off-host), then the element's own.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& visited,
                          bool withEffects) override;
    /// Drop-zone kinds ("Drop Type").
    enum QVDropZoneType : int {
        kDropZonePlain = 0,
        kDropZoneTransitionA = 1,
        kDropZoneTransitionB = 2,
        kDropZoneEffectSource = 3,
    };

    /// Channel identifiers.
    enum : std::uint32_t {
        kFootageID = 300,
        kFootageFolderID = 324,
        /// "Hidden Channel": read from files, cleared after every read.
        kHiddenChannelID = 330,
        kPageNumberID = 301,
        kBackgroundColorID = 302,
        kTimeRemapID = 303,
        kRetimeFrameID = 304,
        kRetimeSamplingID = 305,
        kEndConditionID = 306,
        kLoopDurationID = 307,
        kLayerNumberID = 308,
        kTimeScaleID = 309,
        kTimeReverseID = 310,
        kRetimeFrameCacheID = 319,
        kDurationCacheID = 320,
        kDropZoneID = 311,
        kDropReplacedID = 312,
        kDropWidthID = 313,
        kDropHeightID = 314,
        kDropFitModeID = 317,
        kDropFitFactorID = 318,
        kDropTypeID = 321,
        kDropMediaTypeID = 322,
        kDropPanID = 326,
        kDropScaleID = 327,
        kPassthroughPlaceholderID = 339,
        kDropInputID = 340,
        kDropClearID = 315,
        kDropUseDisplayAspectID = 323,
        kDropFillOpaqueID = 328,
        kDropFillColorID = 329,
        /// The host's media reference, in the footage folder.
        kMediaRefID = 325,
    };

    QVImageElement(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVImageElement(const QVImageElement& source, std::uint32_t copyFlags);
    ~QVImageElement() override;

    /// What the layers and media lists show for an element.
    enum class ListIcon { missingObject, imageSequence, movie, image };
    /// What the icon choice looks at in the footage.
    struct ListIconFacts {
        bool hasFootage = false;
        bool fileMissing = false;
        /// The clip is flagged as an image sequence.
        bool clipFlaggedSequence = false;
        bool hasClip = false;
        /// The clip is read as a numbered sequence of files.
        bool clipIsSequence = false;
        std::uint64_t frames = 0;
        /// The reader of the footage's file: none, a movie, or any other kind.
        bool hasReader = false;
        bool readerIsMovie = false;
    };
    static ListIcon chooseListIcon(const ListIconFacts& facts);
    ListIcon getListIcon() const;
    KWString getIconName() const override;
    KWString getIconNameBW() const override;
    std::uint32_t getIconID() const override;

    /// Drop-zone and placeholder kinds the display-aspect change looks at.
    virtual bool isInputSource() const;
    /// Always false (see getDropZoneInputID).
    virtual bool isPassthroughPlaceholder() const;
    virtual bool isBackgroundDropZone() const;
    virtual bool useDisplayAspect() const;
    /// Refits a drop zone after the project's display aspect ratio went
    /// from oldDisplayAspect to newDisplayAspect: an input source takes the
    /// project's width and is refitted; a background zone that follows the
    /// display aspect is refitted by their ratio.
    virtual void resetFitModeToSceneDims(double oldDisplayAspect, double newDisplayAspect);
    /// The same from the scene's settings (the width before their last
    /// aspect change, and the target aspect now).
    void resetFitModeToSceneDims();

    // --- Footage ----------------------------------------------------------------------------

    /// The footage item the element shows, or null.
    QVFootage* getFootage() const;
    /// The footage is a still; false without footage.
    bool isStill() const;
    /// Binds the footage and, for a layered file, the layer.
    void setFootage(QVFootage* footage, bool flag, std::int32_t layer);
    /// The footage's media opened, unless a background drop zone keeps its
    /// placeholder (the exporting document aside): 0, or the footage's result.
    std::int64_t openMedia() override;
    /// After a project was read: a missing file's layers stay selectable,
    /// stills of files before 5.6 lose the retiming those files could not
    /// show, and retiming behaviours go.
    void didFinishLoadingIntoScene() override;
    /// A drop zone still at the size it was made with takes the scene's
    /// frame (and, with no length yet, the scene's duration).
    void didAddToScene(QVScene* scene) override;
    /// Takes another image element's channels and state; the eight type
    /// selectors stay this element's, and the clear button keeps acting on
    /// this element.
    QVSceneNode& operator=(const QVSceneNode& other) override;
    /// Lets go of the motion vectors before the element leaves the scene.
    void willRemoveFromScene(QVScene* scene) override;
    /// Files up to 5.7 tone-mapped OpenEXR media in the footage; such an
    /// element gets the tone-map filter once, with the footage's values.
    void addEXRToneMapIfNecessary();
    /// Sets the filter's parameter channel of the identifier to the
    /// channel's value at time zero, at the start of the parameter's root's
    /// time extent; nothing without either channel.
    static void copyChannelToFilter(const QVChannel* channel, QVEffect* filter, std::uint32_t parameterID);
    bool isToneMapAdded() const { return _toneMapAdded; }
    /// The plug-in that tone-maps OpenEXR media.
    static constexpr const char* kEXRToneMapPlugin = "ECA5A044-91D9-46F2-B03A-A4D411EA1D16";
    /// The element takes its layer list and page count from its footage.
    void updatePropertiesFromFootage();
    // --- Host-fed drop zones (QVImageElementHost.cpp) ---------------------------------------------

    /// The host input a drop zone reads: 1 for transition source B, else 0.
    int getDropZoneIndex() const;
    /// How host material of rectangle `rect` and pixel aspect `aspect` fits
    /// a background drop zone (the identity for other elements).
    KWMatrix44Tmpl<double> getFitMatrixForMediaRef(const KWRect<double>& rect, double aspect) const;
    /// Pan, then scale, then that fit, all at time zero.
    KWMatrix44Tmpl<double> getDropZoneTransformForMediaRef(const KWRect<double>& rect, double aspect) const;
    /// The host's input node `input` placed by its pixel transform and the
    /// zone's transform; empty when the host handed none over.
    NBRef<NBNode> getNimbrelGraphFromInputRef(const QVRenderParams& params, int input, KWColorSpaceHandle& colorSpace,
                                              KWMatrix44Tmpl<double>& pixelTransform);
    /// Inside a host: the host's material for a drop zone (its media
    /// reference, a re-timed frame of its input stream, or its input node,
    /// filled and cropped to the host frame), when it gave one; empty
    /// otherwise (and always off-host), so the footage road follows.
    NBRef<NBNode> getHostNimbrelGraph(const QVRenderParams& params, KWColorSpaceHandle& colorSpace,
                                      KWMatrix44Tmpl<double>& pixelTransform);
    /// The media reference's image at the host time, placed in the zone and
    /// filled when the zone is opaque; empty without a reference, a source
    /// at the render time or an image.
    NBRef<NBNode> getNimbrelGraphFromMediaRef(const QVRenderParams& params, KWColorSpaceHandle& colorSpace);
    /// A node that shows nothing (what a drop zone draws through a transform
    /// it cannot invert).
    static NBRef<NBNode> newEmptyNode();
    /// How a hosted drop zone's reads were scheduled.
    enum class HostSchedule { kScheduled, kNothing, kFootageRoad };
    /// Inside a host, a drop zone's reads scheduled through the host: a
    /// background zone's media reference schedules its clip's frame at the
    /// host time; another zone schedules, for each of its filters that read
    /// their input over time, the input stream's frames at the needed times,
    /// appended as one group token. kFootageRoad when the host has nothing
    /// to schedule from (no reference, source or stream), kNothing for a
    /// zone without such filters (each filter says which input times it
    /// needs for the requested ones). Tokens appended are the caller's.
    HostSchedule scheduleHostTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                    const FLFrameRequest& request, QVScheduleTokenList* tokens);
    /// Whether a background drop zone of a hosted template has a host clip
    /// at `time`.
    bool hasSourceObjectForTime(const CMTime& time) const;
    /// A media reference exists and points at a clip of the host.
    bool mediaRefIsLinked() const;
    /// A template time as a time of the referred host clip: the element's
    /// retimed time held within the clip's range (its last frame at the end).
    CMTime globalToMediaRefTime(const CMTime& time) const;
    /// The field order of what the zone shows: the host stream's for its
    /// input when the host handed one over, else the footage's.
    int getElementFieldDominance(const CMTime& time, const QVRenderParams& params) const;
    /// Adds what identifies the host material of the zone at the render
    /// time to `hash` (nothing unless the footage is drop-zone media).
    void getRenderHashInHost(const QVRenderParams& params, KWHashWriteStream& hash) const;
    /// Whether the host clip of a media reference starts at the element's
    /// time extent (in the host's component time) rather than at the clip's
    /// own start; false after every project read.
    bool getHiddenChannelFlag() const { return _hiddenChannelFlag; }
    void setHiddenChannelFlag(bool on) { _hiddenChannelFlag = on; }

    /// Opens the media at `url` as a new footage item of the scene and binds
    /// it, keeping the element's time extent; false (nothing changed) without
    /// a scene, a reader or a clip.
    bool replaceFootage(const KWURL& url, bool placeholder);
    std::int32_t getLayerNumber() const;
    /// The footage's page count as bound (or read from the project); 0 for
    /// media without pages.
    std::uint32_t getPageCount() const { return _pageCount; }
    QVChannelUint32& getPageNumberChannel() const { return *_pageNumber; }
    /// The matte of media that has no background of its own.
    QVChannelColor& getBackgroundColorChannel() const { return *_backgroundColor; }
    /// Takes the page count: the page-number channel's maximum follows it
    /// and the channel shows while there are pages; else maximum 1, hidden.
    void setPageCount(std::uint32_t count);
    /// The page (from 0) the element shows at the time: the page-number
    /// channel (from 1) less one, held to the pages the media has.
    std::uint32_t getPageIndex(const CMTime& time) const;
    /// The layer, and the page at the time, the element asks its footage for.
    void fillFrameRequest(const CMTime& time, FLFrameRequest& request) const;
    /// What the footage is asked with for a render: `adjusted` becomes a new
    /// copy of params (the caller deletes it) at the element's footage time
    /// with its hash cleared; the request takes the layer and page
    /// (fillFrameRequest at the render time), the render's image size as
    /// its requested size (and, for resolution-independent footage whose
    /// size differs from it, the scale from the footage's size to it), the
    /// scene's frame duration, the render flag of params, the working gamut,
    /// the footage's override colour space (its tag), where the image is to live
    /// (0 the processor, 1 the graphics card) and the host's stream and
    /// input context. width and height: the footage's size for the request.
    void calculateFrameRequestSettings(const QVRenderParams& params, QVFootage& footage, QVRenderParams*& adjusted,
                                       FLFrameRequest& request, float& width, float& height) const;
    /// The resolution-independent page at the footage time of params drawn
    /// through the matrix (scale and translation from the element's centred
    /// space to pixels) over pixels (0, 0) .. (width, height) of params, rows
    /// top first, premultiplied; value 0. Null without footage or size; null
    /// with value 2 when the footage's media lacks the layer shown.
    std::shared_ptr<KWBitmap> getResIndependentNimbrel(const QVRenderParams& params,
                                                       const KWColorSpaceHandle& colorSpace,
                                                       const KWMatrix44Tmpl<double>& matrix, std::int32_t& value);
    /// Rebuilds the layer channel's choices from the footage's layers: the
    /// merged picture, the layers from the top down without group markers,
    /// and the saved layer number when the footage no longer has it. Fewer
    /// than two choices hide the channel. Nothing without footage or while
    /// its file is missing. `show` announces the channel's showing.
    void updateLayerChannel(bool show);
    /// The layer channel's choices as last built (empty while hidden).
    const std::vector<QVLayerChannelItems::Item>& getLayerItems() const { return _layerItems; }
    QVChanFootageRefWithPicker& getFootageChannel() const { return *_footage; }
    /// Whether the location is one of the built-in drop-zone placeholders.
    static bool isDefaultDropZoneFootage(const KWURL& url);
    /// The built-in placeholder media of a drop-zone kind (kind 3 with title
    /// for the title background).
    static KWURL getDefaultDropZoneMedia(int kind, bool title);

    // --- Drop-zone defaults (any thread, no element needed) ------------------------------------

    /// The localised default name of a drop-zone type: "Drop Zone" (0 and
    /// any type outside 1 to 3), "Transition A", "Transition B", "Effect
    /// Source" (3) or "Title Background" (3 in a title document).
    static KWString defaultDropZoneNameForType(int type, bool title);
    /// Whether the type's default name stands at the start of `name`.
    static bool isDefaultDropZoneNameForType(const KWString& name, int type, bool title);
    /// Whether `name` starts with any type's default name.
    static bool isDefaultDropZoneName(const KWString& name);
    /// "Drop Zone.tiff" (types 0 and 3), "Drop Zone Transition A.tiff",
    /// "Drop Zone Transition B.tiff"; empty for other types.
    static std::string defaultDropZoneFootageFilenameForType(int type);
    /// "Image_Effects_1280x720" (0 and 3), "Image_Transition_A_1280x720",
    /// "Image_Transition_B_1280x720"; empty for other types.
    static std::string previewDropZoneFootageFilenameForType(int type);
    /// The placeholder of the type among the core framework's resources
    /// (the ".png" of the same name where the ".tiff" is not shipped);
    /// empty for other types. `flag` changes nothing.
    static KWURL defaultDropZoneFootageForType(int type, bool flag);
    /// The type's preview image (a ".png" resource); empty when none.
    static KWURL previewDropZoneFootageForType(int type);
    /// Whether the URL's file is named as the type's placeholder: its last
    /// path component is the placeholder's file name exactly, or the ".png"
    /// name that projects written so far hold. A name merely containing it
    /// ("My Drop Zone.tiff") is not. `flag` changes nothing.
    static bool isDefaultDropZoneFootageForType(const KWURL& url, int type, bool flag);

    // --- Drop zones ---------------------------------------------------------------------------

    bool isDropZone() const;
    void setIsDropZone(int on, bool flag = false);
    int getDropZoneType() const;
    void setDropZoneType(int type, bool flag = false);
    bool isEffectSource() const;
    bool isTransitionSourceA() const;
    bool isTransitionSourceB() const;
    /// A transition's source in any document, or the effect source of an
    /// effect document: the document needs it, so it stays.
    bool isLockedDropZone() const;
    /// Not locked (itself or an ancestor) and not a locked drop zone.
    bool canDelete() const override;
    /// Not a drop zone, or a background one (the document's input sources
    /// exist once).
    bool canCopy() const override;
    /// A transition's first or second source.
    bool isTransitionSource() const;
    /// The inspector's drop-type selectors, one per document type and two
    /// without their "off" item (IDs 331 to 338).
    enum : std::uint32_t {
        kDropTypeCompositionID = 331,
        kDropTypeGeneratorID = 332,
        kDropTypeEffectID = 333,
        kDropTypeEffectNoOffID = 334,
        kDropTypeTitleID = 335,
        kDropTypeTitleNoOffID = 336,
        kDropTypeTransitionID = 337,
        kDropTypeTransitionNoOffID = 338,
    };
    /// The drop-zone type (−1: not a drop zone) of each item of a selector,
    /// in item order; empty for an ID that is not one of the eight.
    static std::vector<int> getDropTypeSelectorValues(std::uint32_t selector);
    /// The item of a selector that shows the type value; 0 for −1 and for a
    /// value the selector lacks.
    static int getDropTypeIndexForDropZoneTypeValue(std::uint32_t selector, int value);
    /// The type value of a selector's item; −1 for an item it lacks.
    static int getDropZoneTypeValueForTypeIndex(std::uint32_t selector, int index);
    /// The selector a document type shows (0 project, 1 generator, 2
    /// transition, 3 effect, 4 title); 0 for any other.
    static std::uint32_t getDropTypeSelectorForDocumentType(int documentType);
    /// The host's input ID of the drop zone: always 0 (none), and the
    /// passthrough state always off; the setters and the reset change
    /// nothing ("Passthrough Placeholder" and "Source ID" are kept for the
    /// project file only).
    std::uint32_t getDropZoneInputID() const;
    void setDropZoneInputID(std::uint32_t id);
    void setIsPassthroughPlaceholder(int on, bool flag = false);
    void resetIsPassthroughPlaceholder();
    bool isDropZoneReplaced() const;
    int getDropZoneMediaType() const;
    /// Set at time zero.
    void setDropZoneReplaced(bool replaced, bool flag = false);
    void setDropZoneMediaType(int kind, bool flag = false);
    /// Shows the drop-zone channels on a drop zone and hides them otherwise.
    void showHideDropZoneChannels(bool flag);
    bool areDropZoneChannelsShown() const;
    /// Follows a change of the media type on the host's media reference:
    /// it follows the host's media by itself and freezes on one frame while
    /// the type is not 0.
    void updateDropZoneMediaType();
    /// The drop-zone type, or -1 when the element is not a drop zone.
    int getDropZoneTypeValue() const;
    /// Brings the per-document-type selectors up to date with the type (the
    /// element has no selectors of its own yet: nothing to do).
    void updateDropZoneTypeChannels(bool flag);
    /// Whether the element may become a drop zone of `target` (-1: an
    /// ordinary layer); confirm tells that the change takes the document's
    /// effect source or a transition source away.
    bool canConvertDropZoneToDropZoneTypeValue(int target, bool& confirm) const;
    /// Turns the element into a drop zone of `target` (-1: an ordinary
    /// layer), with the other drop zones the change affects; with
    /// createMissing, also the input drop zones the document type requires.
    /// The record is replaced by what the change did. False when it may not.
    bool convertDropZoneToDropZoneTypeValue(int target, bool createMissing, QVDropZoneTypeUndoParams& record);
    /// Fits the media into the element's frame: without a drop zone the
    /// frame is the media's size; an input source rescales its width from
    /// the pixel aspect ratio zoneAspect to the media's; a background zone
    /// fits by its fit mode (0 fill and crop, 1 fit, 2 stretch), cropping
    /// the overhang symmetrically and moving the anchor to keep the picture
    /// centred, on its clones too. Sizes are held to 1 .. 4294967295;
    /// media without a size leaves everything as it was.
    void resetFitMode(double zoneAspect, bool flag);
    /// resetFitMode with the footage's pixel aspect ratio (1 without).
    void resetFitMode();
    /// Moves the anchor so that the rectangle's pixels fall on the canvas's
    /// pixel grid (and makes that the anchor's default).
    virtual void gridFit(const KWRect<double>& rect);
    /// gridFit for the footage's bounds centred on the origin.
    virtual void gridFit(QVFootage* footage);
    /// (0, 0) for a drop zone; else the fractions of the rectangle's corner.
    KWVector2<double> gridFitOffset(const KWRect<double>& rect) override;
    /// For a large still (FLStillClip::decodesAtFrameSize): the graph
    /// pixels per unit of the picture decoded at the reduction `proposed`
    /// allows, that is the picture's pixels per unit at the footage time of
    /// `params` (more than 1 for a picture fitted to a smaller fixed size,
    /// QVFootage::fixedSizeScale) over the reduction 2^k at which its
    /// pixels, carried through `proposed`, still fill the render's
    /// (QVFootage::stillReductionFor). A still shown at its own pixels is
    /// then asked for whole, one shown smaller as reduced as its drawn size
    /// allows. (1, 1) for other media, missing media and drop zones (whose
    /// zone moves the footage again).
    KWVector2<double> reducedPixelScale(const KWMatrix44Tmpl<double>& proposed,
                                        const QVRenderParams& params) const override;

    /// The empty zone's grid: a bitmap of the parameters' size times their
    /// resolution (at least 1 x 1), opaque grey (150, 150, 150 of linear
    /// Rec. 709 in `colorSpace`) with white lines on every row and column
    /// that is a multiple of 50 times the resolution (at least 1).
    static std::shared_ptr<KWBitmap> createDropZoneGrid(const QVRenderParams& params,
                                                        const KWColorSpaceHandle& colorSpace);
    /// The grid as a graph: a bitmap node whose picture is centred on the
    /// origin by `matrix`; an unset colour space becomes the working one.
    static NBRef<NBNode> createDropZoneGridNimbrelGraph(const QVRenderParams& params, NBRenderer* renderer,
                                                        KWColorSpaceHandle& colorSpace,
                                                        KWMatrix44Tmpl<double>& matrix);
    /// The drop-zone transform at time zero: Translate(pan) · Scale(scale) ·
    /// the fit scale.
    KWMatrix44Tmpl<double> getDropZoneTransform(const QVRenderParams& params) const;
    /// Its planar inverse; false when it is singular.
    bool getInverseDropZoneTransform(KWMatrix44Tmpl<double>& out, const QVRenderParams& params) const;
    /// `node` drawn over the zone's fill colour across the element's bounds
    /// (placed by `pixelTransform`), in `space` (the working space when
    /// unset), conformed into `callerSpace` when set; `colorSpace` becomes
    /// the result's space.
    NBRef<NBNode> fillDropZone(NBRef<NBNode> node, const QVRenderParams& params, KWColorSpaceHandle space,
                               const KWColorSpaceHandle& callerSpace, KWColorSpaceHandle& colorSpace,
                               const KWMatrix44Tmpl<double>& pixelTransform);
    /// A type 0 zone's fit factor; for other types the drop size (floored
    /// after adding 1e-5 and 1e-7) over the footage's, (1, 1) when they
    /// match, for resolution-independent footage or without footage.
    KWVector2<double> getFitScale(const QVRenderState& state) const;

    /// The host's media-reference channel for the drop zone, or null.
    RBMediaRefChannel* getMediaRefChannel() const { return _mediaRefChannel; }
    /// Points the element at a reference it does not hold (the one it held
    /// is let go first, see releaseMediaRef).
    void setMediaRefChannel(RBMediaRefChannel* channel);
    /// Lets go of the reference held, then asks the host for a new one
    /// (channel 325 "Channel Image Element Reelbase Media Ref") in the
    /// footage folder, kept out of the host's published parameters (flag
    /// 2). Off the host nothing changes. The scene calls it when the
    /// element becomes a background drop zone; clearing a zone lets the
    /// reference go.
    void makeMediaRef();
    /// When `other` has a reference: lets go of this element's and holds a
    /// copy of the other's, its channel in this element's footage folder,
    /// flag 2.
    void copyMediaRef(const QVImageElement& other);
    /// Takes the channel of the reference the element holds out of its
    /// folder and lets go of the reference (one it was only pointed at is
    /// forgotten).
    void releaseMediaRef();

    /// The media the element was first given (by its template, or when read
    /// from a project): its URL and the element's duration then. A host's
    /// drop zone shows it again when the host empties the zone.
    const KWURL& getRecordedMediaURL() const { return _recordedMediaURL; }
    CMTime getRecordedMediaDuration() const { return _recordedMediaDuration; }
    void setRecordedMedia(const KWURL& url, CMTime duration);
    /// Multiplies the drop scale (both components as they stand at time
    /// zero) by (x, y) and sets the product at time.
    void multiplyDropScale(double x, double y, const CMTime& time);
    /// Sets the drop scale at time.
    void setDropScale(double x, double y, const CMTime& time);
    /// Moves the drop pan by (x, y) at time.
    void offsetDropPan(double x, double y, const CMTime& time);
    /// Sets the drop pan at time.
    void setDropPan(double x, double y, const CMTime& time);

    QVChannelBool& getDropZoneChannel() const { return *_dropZone; }
    QVChannelEnum& getDropTypeChannel() const { return *_dropType; }
    QVChannelEnum& getDropMediaTypeChannel() const { return *_dropMediaType; }
    QVChannelBool& getDropReplacedChannel() const { return *_dropReplaced; }
    QVChannelEnum& getDropFitModeChannel() const { return *_dropFitMode; }
    QVChannel2D& getDropFitFactorChannel() const { return *_dropFitFactor; }
    QVChannel2D& getDropPanChannel() const { return *_dropPan; }
    QVChannel2D& getDropScaleChannel() const { return *_dropScale; }
    QVChannelUint32& getDropWidthChannel() const { return *_dropWidth; }
    QVChannelUint32& getDropHeightChannel() const { return *_dropHeight; }
    QVChannelBool& getDropUseDisplayAspectChannel() const { return *_dropUseDisplayAspect; }
    QVChannelBool& getDropFillOpaqueChannel() const { return *_dropFillOpaque; }
    QVChannelColor& getDropFillColorChannel() const { return *_dropFillColor; }
    QVChannelButton& getDropClearChannel() const { return *_dropClear; }
    /// Type selector 331 .. 338, or null for another identifier.
    QVChannelEnum* getDropTypeSelectorChannel(std::uint32_t selector) const;
    /// The type value of the selector's current item (−1 for an item it
    /// lacks and for an identifier that is not a selector).
    int getDropZoneTypeValueForTypeChannel(std::uint32_t selector) const;
    /// The selector the element's document shows its type in (0 outside a
    /// scene or document).
    std::uint32_t getDropType_ForCurrentProjectType() const;
    void setUseDisplayAspect(bool on, bool flag = false);
    /// The clear button's action: the zone takes its type's placeholder again.
    void clearDropZoneCallback();
    static void clearDropZoneStub(void* element);
    /// The zone re-binds its footage item to its type's placeholder clip.
    void setDropZonePlaceholder();
    /// The zone shows its type's preview image until `unsetDropZonePreview`
    /// binds the footage item `footageID` of the scene's media again.
    void setDropZonePreview();
    void unsetDropZonePreview(std::uint32_t footageID);

    // --- Retiming ----------------------------------------------------------------------------

    /// The retiming channels; each null while shouldHideRetiming says so.
    QVChannelDouble* getTimeScale() const;
    QVChannelBool* getTimeReverse() const;
    QVChannelEnum* getTimeRemap() const;
    QVChannelRetimeFrame* getRetimeFrame() const;
    QVChannelDouble* getRetimeFrameCache() const;
    QVChannelEnumRetime* getRetimeSampling() const;
    QVChannelEnum* getEndCondition() const;
    QVChannelDouble* getLoopDuration() const;
    QVChannelDouble* getDurationCache() const;
    /// False while the element is being read; true for a still of fewer
    /// than two frames and for a drop zone of a transition, effect or title
    /// document; else false.
    bool shouldHideRetiming() const;
    /// The retime sampling at time zero (0 none, 1 frame blending, 2 motion
    /// blur, 3 optical flow).
    int getRetimeSamplingValue() const;
    /// The local time of t scaled by the time scale, and its inverse. A
    /// scale outside 0.001 to 8 is held to it; one not finite counts as 1.
    CMTime globalToLocalTime(const CMTime& t) const override;
    CMTime localToGlobalTime(const CMTime& t) const override;
    /// The time of the footage shown at element time t: zero for a single
    /// frame; otherwise the retimed media time, held to zero and to one
    /// scene frame before the natural duration.
    CMTime globalToFootageTime(const CMTime& t) const;
    /// For trackers: the two source sample times around t and the fraction
    /// between them (into any of the pointers that is given), answering the
    /// tracking time. An element whose timing is as its tracks took it
    /// samples at t itself: a = t (the answer), b = t + one scene frame (half
    /// a frame for footage with fields; t without a scene) and a fraction of
    /// 0, which trackers place on their frame grid. Retimed elements (the
    /// retiming hash) are not told apart yet and answer the same.
    CMTime globalToTrackingTime(const CMTime& t, CMTime* a, CMTime* b, double* fraction) const;

    // --- Retiming hash -------------------------------------------------------------------------

    /// The hash of the element's timing: the time scale, reverse, remap,
    /// retime frame, sampling, end condition and loop duration channels,
    /// then its retiming behaviours, as they are written. The retime frame
    /// and duration caches do not enter it.
    KWHash128 getRetimingHash() const;
    /// The hash the element's tracks were taken with: set, or made the
    /// current one.
    void setRetimingHash(const KWHash128& hash) { _retimingHash = hash; }
    void resetRetimingHashToCurrent() { _retimingHash = getRetimingHash(); }
    const KWHash128& getStoredRetimingHash() const { return _retimingHash; }
    /// The timing has changed since the stored hash was taken.
    bool hasBeenRetimedFromLastHash() const { return getRetimingHash() != _retimingHash; }
    /// The "validTracks" value a project file gave: the stored hash is made
    /// the current one once the media is bound (false when none was read;
    /// the element's own files do not write it, which keeps their bytes).
    bool getValidTracks() const { return _validTracks; }
    /// The footage's natural duration (zero without footage) and its flags
    /// with the retiming flags of the element's root (6 without footage).
    CMTime getNaturalDuration() override;
    std::uint32_t getNaturalDurationFlags() override;

    // --- Retimed frames ------------------------------------------------------------------------

    /// The two media times a footage time falls between and the weight of
    /// the second: t0 = the footage's media time T, t1 = T + one media frame
    /// (half a frame for footage with fields), w = T's fraction of its
    /// frame; for fields w counts within the field and `upperField` (when
    /// given) tells whether T lies in the frame's first half.
    static void GetBlendingParams(const QVFootage& footage, const CMTime& time, CMTime& t0, CMTime& t1, double& w,
                                  bool* upperField = nullptr);
    /// The render image cache's key of the motion vectors of one footage
    /// frame: the cache file, the whole frame number and the footage's
    /// optical-flow reading (alpha, fields), so two footage items of one
    /// file read differently never share vectors.
    static KWHash128 OpticalFlowVectorsKey(const KWString& cacheFilePath, double frame, const QVFootage& footage);
    /// One footage time of a motion-blurred frame and its share.
    struct MotionBlurSample {
        CMTime time;
        double weight = 0.0;
    };
    /// The footage times of `samples` sub-frame times from `time` across
    /// the shutter (fractions of a scene frame: i × shutter / n, or i ×
    /// shutter / n² while the scene itself is motion-blurred), each with the
    /// weight 1/n; samples that land on one footage time share one entry.
    void getMotionBlurTimes(std::vector<MotionBlurSample>& out, const CMTime& time, int samples, double shutter,
                            bool sceneBlur) const;

    /// The footage's graph at the footage time of the render, by the retime
    /// sampling while the render shows frame blending (else none): 0 the
    /// frame alone, 1 frame blending, 2 motion blur, 3 optical flow, any
    /// other value nothing. Footage of a single frame is never blended.
    /// Every frame asked of the footage starts from `request`
    /// (calculateFrameRequestSettings).
    NBRef<NBNode> getRetimedNimbrelGraph(QVFootage& footage, const QVRenderParams& params,
                                         const QVRenderParams& footageParams, const FLFrameRequest& request,
                                         KWColorSpaceHandle& colorSpace, KWMatrix44Tmpl<double>& pixelTransform);
    /// The media frame of the footage time alone, for the element's request.
    NBRef<NBNode> getRetimedNimbrelGraphNoInterpolation(QVFootage& footage, const QVRenderParams& footageParams,
                                                        const FLFrameRequest& request,
                                                        KWColorSpaceHandle& colorSpace,
                                                        KWMatrix44Tmpl<double>& pixelTransform);
    /// With frame blending on (retime sampling 1 and the render's switch),
    /// the footage time's two neighbouring media frames blended by its
    /// fraction of the frame; on a whole frame, that frame alone.
    NBRef<NBNode> getRetimedNimbrelGraphBlending(QVFootage& footage, const QVRenderParams& footageParams,
                                                 const FLFrameRequest& request, KWColorSpaceHandle& colorSpace,
                                                 KWMatrix44Tmpl<double>& pixelTransform);
    /// With motion blur as the retime sampling (2), the weighted average
    /// of the media frames that the render's motion-blur samples across its
    /// shutter fall on (getMotionBlurTimes).
    NBRef<NBNode> getRetimedNimbrelGraphMotionBlur(QVFootage& footage, const QVRenderParams& params,
                                                   const QVRenderParams& footageParams, const FLFrameRequest& request,
                                                   KWColorSpaceHandle& colorSpace,
                                                   KWMatrix44Tmpl<double>& pixelTransform);
    /// One media frame of a retimed road: the footage's graph for the
    /// element's request (its layer and page) at the media time.
    NBRef<NBNode> retimedFrame(QVFootage& footage, const QVRenderParams& footageParams, const FLFrameRequest& request,
                               const CMTime& mediaTime, KWColorSpaceHandle& colorSpace,
                               KWMatrix44Tmpl<double>& pixelTransform);

    // --- The drop zone's source area (QVImageElementDropZoneSource.cpp) ------------------------

    /// The footage's bounds through the drop-zone transform: where the
    /// zone's picture lies in the element's plane. False (rect untouched)
    /// when the transform cannot map it; width and height -1 without
    /// footage.
    bool getDropZoneSourceBounds(KWRect<double>& rect, const QVRenderParams& params, bool exact);
    /// The element under the point when the point's ray meets the drop
    /// zone's source area (in its plane, or seen edge-on, a box 8 deep
    /// about it); hit becomes the point in the parent's space. Flag 0x4
    /// skips a selected element, 0x2 one not active at the state's time.
    QVSceneNode* hitCheckForDropZoneSource(const KWVector2<float>& point, const QVRenderState& state,
                                           const VxCamera* camera, KWVector3<double>& hit, std::uint32_t flags);
    /// A drop zone whose source area reaches outside its bounds is always
    /// cropped; a zone without bounds too.
    virtual bool evaluateAlwaysCrop(const QVRenderParams& params);
    bool alwaysCrop(const QVRenderParams& params) override;

    // --- Preroll, rate and frame tokens (QVImageElementTokens.cpp) ------------------------------

    /// Playback calls passed to the footage for the element's retimed
    /// time, with the element's layer and page in the request; 0 without
    /// footage.
    std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                              RBPrerollSync* sync) override;
    std::int64_t prerollEnd(const QVRenderParams& params, FLFrameRequest& request) override;
    std::int64_t setRate(const QVRenderParams& params, FLFrameRequest& request, double rate) override;
    using QVElement::remapTokens;
    /// Turns the needed element times of every entry into the media times
    /// the element's retiming reads for them: one each without frame
    /// blending shown; the two neighbouring frames (one on a whole frame)
    /// for frame blending and optical flow; the frames of the motion-blur
    /// samples for motion blur. Other samplings leave the list as it is.
    void remapTokens(const QVRenderParams& params, QVTokenRequestList& requests) const;
    std::int64_t hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                     FLFrameRequest& request) override;
    /// As hintTokensWillImage; 0, the footage not asked, when it has no clip.
    std::int64_t getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request) override;
    /// Off a host every element takes the footage road: the remapped times
    /// are scheduled by the footage.
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request, QVScheduleTokenList* tokens) override;
    void pruneTokensAtTime(const CMTime& time, const char* reason) override;
    void pruneTokensExceptAtTime(const CMTime& time, const char* reason) override;
    void pruneAllTokens(const char* reason) override;

    // --- Optical flow -------------------------------------------------------------------------

    /// The retime sampling is optical flow (3) at time zero.
    bool isUsingOpticalFlow() const;
    /// The element's optical-flow cache file (empty: none).
    const KWString& getOpticalFlowFile() const { return _opticalFlowFile; }
    void setOpticalFlowFile(const KWString& path) { _opticalFlowFile = path; }
    /// Sets the retime sampling; nothing when unchanged.
    void setRetimeSamplingValue(int value);
    /// Opens the cache file once for the render threads: nothing after the
    /// first try, open or not.
    void openOpticalFlowCacheFileWhileRendering();
    /// Opens the element's cache file for reading now (again after a
    /// close or a failed try); false when there is none to open yet.
    bool openOpticalFlowCacheFile();
    /// Lets the cache file go; the next render tries it again.
    void closeOpticalFlowCacheFile();
    /// The open cache file (null: none).
    std::shared_ptr<QVOpticalFlow::CacheFile> getOpticalFlowCacheFile() const;
    bool hasTriedOpticalFlowCacheFile() const;
    /// Binds an open cache file (the analysis, or a test).
    void setOpticalFlowCacheFile(std::shared_ptr<QVOpticalFlow::CacheFile> file);
    /// The footage graph between two frames along the cache file's vectors;
    /// frame blending while the file or the frame's vectors are missing.
    NBRef<NBNode> getRetimedNimbrelGraphOpticalFlow(QVFootage& footage, const QVRenderParams& footageParams,
                                                    const FLFrameRequest& request, KWColorSpaceHandle& colorSpace,
                                                    KWMatrix44Tmpl<double>& pixelTransform);

public:
    // --- The scene renderer (the least: stills) ---------------------------------------------

    /// The element's nominal frame centred on the origin: a drop zone's
    /// drop size (a size within 1e-5 below a whole number counts as it),
    /// else the footage's picture at the footage time; width and height -1
    /// without footage.
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState& state) override;
    /// The footage's graph (getFootageNimbrelGraph), through the zone's
    /// transform for a drop zone; an empty drop zone's grid; empty without
    /// footage otherwise.
    NBRef<NBNode> getNimbrelGraph(const QVRenderParams& params, NBRenderer* renderer, KWColorSpaceHandle& colorSpace,
                                  KWMatrix44Tmpl<double>& pixelTransform) override;
    /// The renderer's source of the element's pixels: for resolution-
    /// independent footage (a document's page) a QVPDFRender, which draws
    /// the page at the scale it is seen at; else the element's own source.
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                               bool flag) override;
    /// The element's cast-shadow reach, twice as far for footage with alpha.
    double castShadowMaxScale(const QVRenderParams& params) override;
    /// The footage road: the retimed frame (blended, motion-blurred or
    /// alone) and the page and layer at the render time.
    NBRef<NBNode> getFootageNimbrelGraph(QVFootage& footage, const QVRenderParams& params,
                                         KWColorSpaceHandle& colorSpace, KWMatrix44Tmpl<double>& pixelTransform);
    /// The footage's pixel aspect ratio when the element shows footage, else
    /// the element's own stored ratio.
    double getPixelAspectRatio() const override;
    /// The bounds of the footage for the parameters, centred on the origin.
    /// A hosted drop zone takes the frame of its host source (its media
    /// reference's source at the render time for a background zone, else the
    /// host effect's anchored object; 720 x 486 when the host states none).
    /// Otherwise the footage's picture at the element's footage time for its
    /// layer: the exact bounds, or without `exact` the texture's size; width
    /// and height -1 without footage (or without a picture).
    void getFootageBounds(KWRect<double>* rect, const QVRenderParams& params, bool exact);
    /// Bytes one render of the element needs: the footage's frame (each
    /// footage counted once through `counted`), or without footage width x
    /// height x bytes per channel x channels of the parameters.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted, const QVRenderParams& params);

    // --- Project file ------------------------------------------------------------------------

    /// The page count ("numberOfPages", written when there are pages) ahead
    /// of the element's body.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    void bindChannels();
    /// Deletes each linked partner in the scene that carries the link mark
    /// and is not locked, after taking it out of its group (undo kind 2).
    void deleteLinkedPartners();

    QVChannelFolder* _footageFolder = nullptr;
    QVChanFootageRefWithPicker* _footage = nullptr;
    /// Where older projects name the footage (the Properties folder's
    /// channel 300); moved into the footage folder after reading.
    QVChanFootageRefWithPicker* _legacyFootage = nullptr;
    QVChannelBool* _hiddenChannel = nullptr;
    /// A layer enumeration; a copy of the element holds the enumeration
    /// its clone made, which keeps the layer factory.
    QVChannelEnum* _layerNumber = nullptr;
    QVChannelUint32* _pageNumber = nullptr;
    QVChannelColor* _backgroundColor = nullptr;
    std::uint32_t _pageCount = 0;
    KWHash128 _retimingHash;
    bool _validTracks = false;
    std::vector<QVLayerChannelItems::Item> _layerItems;
    QVChannelEnumRetime* _retimeSampling = nullptr;
    QVChannelDouble* _timeScale = nullptr;
    QVChannelBool* _timeReverse = nullptr;
    QVChannelEnum* _timeRemap = nullptr;
    QVChannelRetimeFrame* _retimeFrame = nullptr;
    QVChannelDouble* _retimeFrameCache = nullptr;
    QVChannelEnum* _endCondition = nullptr;
    QVChannelDouble* _loopDuration = nullptr;
    QVChannelDouble* _durationCache = nullptr;
    /// Set while the element's body is being read.
    bool _loading = false;
    bool _toneMapAdded = false;
    /// Marks the later drop-zone channels left at their defaults as not
    /// saved while `write` runs.
    template <class Write>
    void withDefaultLateChannelsUnsaved(Write write);
    std::array<QVChannelBase*, 5> lateChannels() const;
    /// The drop-zone channels whose construction state is their default.
    std::vector<QVChannelBase*> dropZoneStateChannels() const;
    QVChannelBool* _dropZone = nullptr;
    QVChannelEnum* _dropFitMode = nullptr;
    QVChannelBool* _passthrough = nullptr;
    QVChannelUint32* _dropInputID = nullptr;
    QVChannelEnum* _dropType = nullptr;
    QVChannelEnum* _dropMediaType = nullptr;
    QVChannelBool* _dropReplaced = nullptr;
    QVChannel2D* _dropFitFactor = nullptr;
    QVChannel2D* _dropPan = nullptr;
    QVChannel2D* _dropScale = nullptr;
    QVChannelUint32* _dropWidth = nullptr;
    QVChannelUint32* _dropHeight = nullptr;
    QVChannelBool* _dropUseDisplayAspect = nullptr;
    std::array<QVChannelEnum*, 8> _dropTypeSelectors{};
    QVChannelBool* _dropFillOpaque = nullptr;
    QVChannelColor* _dropFillColor = nullptr;
    QVChannelButton* _dropClear = nullptr;
    /// Whether the crop was on when the preview was set.
    bool _previewCropEnabled = false;
    KWString _opticalFlowFile;
    /// The cache file and whether the render side tried to open it, under
    /// one lock (render threads open it).
    mutable std::mutex _cacheFileLock;
    std::shared_ptr<QVOpticalFlow::CacheFile> _cacheFile;
    bool _cacheFileTried = false;
    /// The footage's motion-vector file hash when the file was opened.
    KWHash128 _cacheFileHash;
    RBMediaRefChannel* _mediaRefChannel = nullptr;
    /// The reference the element made or copied (the one _mediaRefChannel
    /// names), or none for one it was pointed at.
    std::shared_ptr<RBMediaRefChannel> _heldMediaRef;
    bool _hiddenChannelFlag = false;
    KWURL _recordedMediaURL;
    CMTime _recordedMediaDuration = kCMTimeZero;
};
