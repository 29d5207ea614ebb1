#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWSingleton.h>
#include <kernwell/KWSpinLock.h>
#include <kernwell/KWString.h>

#include <cmtime/CMTime.h>
#include <runtime/PropertyList.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KWWorkingColor;
class QVNotificationManager;
template <int ID> class KWManagedColorTemplate;

namespace rt {
class UserDefaults;
} // namespace rt

/// The process-wide preference store over the user defaults: registers every
/// default when it is made, and offers one typed getter and setter per key.
/// Keys live in the user defaults as "QVPreferenceManager::<Key>".
///
/// The accessors are grouped by area; each area's keys, defaults and
/// accessors are implemented in their own source file.
class QV_EXPORT QVPreferenceManager : public KWSingleton {
public:
    /// The one store, made on the first call (from any thread).
    static QVPreferenceManager* Instance();

    /// The store once made; null before.
    static QVPreferenceManager* _instance;

    ~QVPreferenceManager() override;

    // ---- store core ----
    /// A store over `defaults` instead of the standard one (tests, tools).
    /// Registers every default there; the caller keeps `defaults` alive.
    explicit QVPreferenceManager(rt::UserDefaults& defaults);

    /// Keys that other code observes directly.
    static constexpr const char* TimeDisplayModePreferenceKey = "QVPreferenceManager::DisplayTimecode";
    static constexpr const char* FirstFrameNumberPreferenceKey = "QVPreferenceManager::FirstFrameNumber";
    /// "QVPreferenceManager::" + name.
    static std::string keyFor(const char* name);
    rt::UserDefaults& userDefaults() const { return *_defaults; }

    /// Truth-value access to any key, spelled out in full by the caller.
    bool getBool(const KWString& key) const;
    void setBool(const KWString& key, bool value);
    /// Every key of every domain, registered defaults included.
    std::vector<std::string> keys() const;

    /// Posts the flag word to the notification manager of every open document.
    void postNotification(std::uint32_t flags);
    /// Cancels the queued renders of every open document (the flag changes nothing).
    void abortRender(bool flag);

    /// What the document layer registers for each open document, in opening order.
    struct DocumentHook {
        QVNotificationManager* notificationManager = nullptr;
        std::function<void()> abortRender;
    };
    using DocumentHookToken = std::uint64_t;
    static DocumentHookToken addDocumentHook(DocumentHook hook);
    static void removeDocumentHook(DocumentHookToken token);

    /// The shared content folder (first "<XDG data dir>/plexa/content").
    KWString getContentPath() const;
    void getContentPath(KWString& path) const;
    bool getShouldSaveUISettings() const { return true; }
    void setShouldSaveUISettings(bool) {}

    /// Red, green and blue above 0.999 become 1, then below 0.001 become 0.
    static void snapColor(KWColor& color);
    /// The stored colour in `space`, snapped; transparent black when unreadable.
    KWColor getColorInColorSpace(const std::string& key, const KWColorSpaceHandle& space) const;

private:
    enum CachedColor : int {
        kPreviewBGColor, kGridColor, kGuidesColor, kSmartGuidesColor, kSafeZonesColor,
        kFilmZonesColor, kGroundPlaneColor1, kGroundPlaneColor2, kCachedColorCount
    };
    using ColorRef = std::shared_ptr<const KWColor>;
    // The access families, by key name (the prefix is added here).
    bool readBool(const char* name) const;
    void writeBool(const char* name, bool value);
    /// True when no domain holds the key, else its truth value.
    bool readPresenceBool(const char* name) const;
    std::int64_t readInteger(const char* name) const;
    void writeInteger(const char* name, std::int64_t value);
    float readFloat(const char* name) const;
    void writeFloat(const char* name, float value);
    double readDouble(const char* name) const;
    void writeDouble(const char* name, double value);
    KWString readString(const char* name) const;
    void writeString(const char* name, const KWString& value);
    void flush();

    ColorRef cachedColor(CachedColor which) const;
    void setCachedColor(CachedColor which, const char* name, const KWColor& color);
    ColorRef readOnDemandColor(const char* name) const;
    void setReadOnDemandColor(const char* name, const KWColor& color);

    rt::UserDefaults* _defaults = nullptr;
    mutable KWSpinLock _colorLock;
    ColorRef _colors[kCachedColorCount];
    // The preferred render settings: an immutable copy, swapped whole so that
    // render threads never see a half-written record.
    mutable KWSpinLock _technologyLock;
    std::shared_ptr<const VxRenderingTechnology> _technology;
    // Whether the user chose the renderer: "CPURendering" stored, or a
    // choice made since (setRendererChoice).
    std::atomic<bool> _rendererChosen{false};

public:

    // ---- project, timing, playback and editing ----
    // Stored as plain integers; the values are the ones their readers use.
    enum QVDefaultGroupType : unsigned int {
        kQVDefaultGroupAutomatic = 0,
        kQVDefaultGroup2D = 1,
        kQVDefaultGroup3D = 2,
    };
    /// How time views follow the current time.
    enum QVTimeViewUpdateMode : unsigned int {
        kQVTimeViewUpdateNone = 0,
        kQVTimeViewUpdatePage = 1,
        kQVTimeViewUpdateScroll = 2,
    };
    /// Playback follows the audio mixer's clock, or shows every frame and
    /// stops audio that runs ahead.
    enum QVAudioSyncMode : unsigned int {
        kQVAudioSyncToAudio = 0,
        kQVAudioSyncEveryFrame = 1,
    };
    /// Whether imported stills larger than the canvas are scaled to fit it.
    enum QVLargeStills : unsigned int {
        kQVLargeStillsKeepSize = 0,
        kQVLargeStillsScaleToFit = 1,
    };
    /// Where new objects and drops without a time of their own start.
    enum QVDropAtTime : unsigned int {
        kQVDropAtCurrentTime = 0,
        kQVDropAtTimeZero = 1,
    };
    int getNumUndoLevels() const;
    void setNumUndoLevels(int levels);
    /// The default project duration in frames at `frameRate` (seconds times
    /// the whole frame rate unless the duration already counts frames).
    double getDefaultProjectDurInFrames(double frameRate) const;
    void setDefaultProjectDuration(double duration);
    bool getIsDefaultProjectDurInFrames() const;
    void setIsDefaultProjectDurInFrames(bool inFrames);
    int getDefaultProjectFrameRateIndex() const;
    void setDefaultProjectFrameRateIndex(int index);
    unsigned int getDefaultProjectWidth() const;
    void setDefaultProjectWidth(unsigned int width);
    unsigned int getDefaultProjectHeight() const;
    void setDefaultProjectHeight(unsigned int height);
    std::shared_ptr<const KWColor> getDefaultProjectBGColor() const;
    void getDefaultProjectBGColor(KWColor& color) const;
    void setDefaultProjectBGColor(const KWColor& color);
    QVDefaultGroupType getDefaultGroupType() const;
    void setDefaultGroupType(QVDefaultGroupType type);
    /// Null when missing or not a dictionary.
    rt::PropertyList getDefaultNewDocument() const;
    void setDefaultNewDocument(const rt::PropertyList& document);
    bool getNewDocumentShowTemplateBrowser() const;
    void setNewDocumentShowTemplateBrowser(bool show);
    bool getSkipTemplatePreviews() const;
    void setSkipTemplatePreviews(bool skip);
    bool getShouldSuppressOlderVersionWarning() const;
    void setShouldSuppressOlderVersionWarning(bool suppress);
    bool getRemoveUnusedMedia() const;
    void setRemoveUnusedMedia(bool remove);
    bool getHasConvertedAutosaves() const;
    void setHasConvertedAutosaves(bool converted);

    bool getDisplayTimecode() const;
    void setDisplayTimecode(bool timecode);
    double getFirstFrameNumber() const;
    void setFirstFrameNumber(double number);
    unsigned int getTimeDisplayMode() const;
    void setTimeDisplayMode(unsigned int mode);
    QVTimeViewUpdateMode getTimeViewUpdateMode() const;
    void setTimeViewUpdateMode(QVTimeViewUpdateMode mode);
    int getPlayMode() const;
    void setPlayMode(int mode);
    bool getLimitFrameRate() const;
    void setLimitFrameRate(bool limit);
    bool getAudioMuted() const;
    void setAudioMuted(bool muted);
    QVAudioSyncMode getAudioSyncMode() const;
    void setAudioSyncMode(QVAudioSyncMode mode);
    bool getAudioScrubLooping() const;
    void setAudioScrubLooping(bool looping);
    bool getRecordWhilePlayback() const;
    void setRecordWhilePlayback(bool record);
    int getRecordingOptions() const;
    void setRecordingOptions(int options);

    double getRawDefaultStillDuration() const;
    /// The default duration of an imported still, at the time scale of `frameDuration`.
    CMTime getDefaultStillDuration(CMTime frameDuration) const;
    void setDefaultStillDuration(double duration);
    bool getIsDefaultStillDurInFrames() const;
    void setIsDefaultStillDurInFrames(bool inFrames);
    bool getUseProjectDurationForStills() const;
    void setUseProjectDurationForStills(bool use);
    QVLargeStills getLargeStillsMode() const;
    void setLargeStillsMode(QVLargeStills mode);
    KWString getLastNavigatedImportDirectory() const;
    void setLastNavigatedImportDirectory(const KWString& directory);

    bool getLockKeyframesInTime() const;
    void setLockKeyframesInTime(bool lock);
    bool getAllowSubframeKeyframing() const;
    void setAllowSubframeKeyframing(bool allow);
    bool getSometimesSelectParentGroup() const;
    void setSometimesSelectParentGroup(bool select);
    double getDropPaletteDelay() const;
    void setDropPaletteDelay(double delay);
    QVDropAtTime getDropAtTime() const;
    void setDropAtTime(QVDropAtTime mode);

    bool getAutosave() const;
    void setAutosave(bool autosave);
    int getAutosaveInterval() const;
    void setAutosaveInterval(int minutes);
    int getAutosaveCopiesPerProject() const;
    void setAutosaveCopiesPerProject(int copies);
    int getAutosaveMaxProjects() const;
    void setAutosaveMaxProjects(int projects);
    KWString getAutosaveVaultPath() const;
    void setAutosaveVaultPath(const KWString& path);
    void resetAutosaveVaultPath();
    KWString getDefaultAutosaveVaultPath() const;
    KWString get3rdPartyPluginPath() const;
    void set3rdPartyPluginPath(const KWString& path);

    /// Called after the autosave settings change (the document controller
    /// updates its autosave vault); empty: nothing.
    static void setAutosaveSettingsChangedHandler(std::function<void()> handler);

    // ---- canvas and overlays ----
    // Stored as plain integers; the values are the ones the canvas reads.
    // Snap-to and ruler location are bit sets: any OR of their bits is a
    // valid value.
    enum QVSnapToType : unsigned int {
        kQVSnapToNothing = 0,
        kQVSnapToObjectCenters = 0x1,
        kQVSnapToObjectSides = 0x2,
    };
    enum QVRulerLocation : unsigned int {
        kQVRulerVerticalLeft = 0x1,
        kQVRulerVerticalRight = 0x2,
        kQVRulerHorizontalBottom = 0x10,
        kQVRulerHorizontalTop = 0x20,
    };
    /// When the inset view shows during interactive changes of a 3D scene:
    /// only when another camera or a transform changes, on any change, or
    /// also after the change is committed.
    enum QVInsetViewMode : unsigned int {
        kQVInsetViewOnCameraOrTransformChanges = 0,
        kQVInsetViewOnAnyChange = 1,
        kQVInsetViewAlways = 2,
    };

    unsigned int getCheckerSize() const;
    void setCheckerSize(unsigned int size);
    float getFullViewOpacity() const;
    void setFullViewOpacity(float opacity);
    int getViewMode() const;
    void setViewMode(int mode);
    bool getCompensateAspectRatio() const;
    void setCompensateAspectRatio(bool compensate);
    bool getShowToolInfo() const;
    void setShowToolInfo(bool show);
    unsigned int getTransformScope() const;
    void setTransformScope(unsigned int scope);
    unsigned int getGlyphOSCMode() const;
    void setGlyphOSCMode(unsigned int mode);
    QVSnapToType getSnapTo() const;
    void setSnapTo(QVSnapToType snap);
    QVRulerLocation getRulerLocation() const;
    void setRulerLocation(QVRulerLocation location);

    // Cached colours: the first form answers the kept colour (null when it
    // could not be read), the second converts it into the caller's colour.
    std::shared_ptr<const KWColor> getGridColor() const;
    void getGridColor(KWManagedColorTemplate<0>& color) const;
    void setGridColor(const KWColor& color);
    unsigned int getGridSpacing() const;
    void setGridSpacing(unsigned int spacing);
    std::shared_ptr<const KWColor> getGuidesColor() const;
    void getGuidesColor(KWManagedColorTemplate<0>& color) const;
    void setGuidesColor(const KWColor& color);
    std::shared_ptr<const KWColor> getSmartGuidesColor() const;
    void getSmartGuidesColor(KWManagedColorTemplate<0>& color) const;
    void setSmartGuidesColor(const KWColor& color);
    std::shared_ptr<const KWColor> getSafeZonesColor() const;
    void getSafeZonesColor(KWManagedColorTemplate<0>& color) const;
    void setSafeZonesColor(const KWColor& color);
    float getSafeZonesActionPercentage() const;
    void setSafeZonesActionPercentage(float percentage);
    float getSafeZonesTitlePercentage() const;
    void setSafeZonesTitlePercentage(float percentage);
    std::shared_ptr<const KWColor> getFilmZonesColor() const;
    void getFilmZonesColor(KWManagedColorTemplate<0>& color) const;
    void setFilmZonesColor(const KWColor& color);

    /// The film-zone table: aspect-ratio name to ratio, loaded once from the
    /// framework's "AspectRatios.plist".
    static rt::PropertyList::Dictionary getFilmZonesAspectRatioNames();
    /// Replaces the film-zone table (tests, and hosts that ship their own).
    static void setFilmZonesAspectRatioNames(rt::PropertyList::Dictionary table);
    float getFilmZonesAspectRatio() const;
    /// Stores the table's name when a ratio matches within 0.00001, else the number.
    void setFilmZonesAspectRatio(float ratio);
    KWString getFilmZonesAspectRatioName() const;
    void setFilmZonesAspectRatioName(const KWString& name);

    unsigned int getOSCOptions() const;
    void setOSCOptions(unsigned int options);
    /// The overlay word, kept in two keys (bits 0x107E, and all others).
    unsigned int getOverlayOptions() const;
    void setOverlayOptions(unsigned int options);
    QVInsetViewMode getInsetViewMode() const;
    void setInsetViewMode(QVInsetViewMode mode);
    float getInsetViewSize() const;
    /// Clamped to 0.05 .. 1.
    void setInsetViewSize(float size);

    bool isGroundPlaneVisible() const;
    void setGroundPlaneVisible(bool visible);
    std::shared_ptr<const KWColor> getGroundPlaneColor1() const;
    void getGroundPlaneColor1(KWWorkingColor& color) const;
    void setGroundPlaneColor1(const KWColor& color);
    std::shared_ptr<const KWColor> getGroundPlaneColor2() const;
    void getGroundPlaneColor2(KWWorkingColor& color) const;
    void setGroundPlaneColor2(const KWColor& color);
    unsigned int getGroundPlaneSpacing() const;
    void setGroundPlaneSpacing(unsigned int spacing);

    // ---- shape, mask and stroke tools ----
    /// How a new mask combines with the masks above it.
    enum KWMaskBlendMode : unsigned int {
        kKWMaskBlendAdd = 0,
        kKWMaskBlendSubtract = 1,
        kKWMaskBlendReplace = 2,
        kKWMaskBlendIntersect = 3,
    };

    /// The style name given to new shapes; empty when none is stored.
    void getRotoshapeStyleName(KWString& name) const;
    void setRotoshapeStyleName(const KWString& name);
    bool getIsRotoshapeFillEnabled() const;
    void setIsRotoshapeFillEnabled(bool enabled);
    bool getIsRotoshapeOutlineEnabled() const;
    void setIsRotoshapeOutlineEnabled(bool enabled);
    /// Read from the store on every call, in sRGB and snapped; null when no
    /// readable colour is stored.
    std::shared_ptr<const KWColor> getRotoshapeFillColor() const;
    /// As above; transparent black when no readable colour is stored.
    void getRotoshapeFillColor(KWColor& color) const;
    void setRotoshapeFillColor(const KWColor& color);
    std::shared_ptr<const KWColor> getRotoshapeOutlineColor() const;
    void getRotoshapeOutlineColor(KWColor& color) const;
    void setRotoshapeOutlineColor(const KWColor& color);
    double getRotoshapeOutlineWidth() const;
    void setRotoshapeOutlineWidth(double width);
    int getRotoshapeMaskColorIndex() const;
    void setRotoshapeMaskColorIndex(int index);
    int getRotoshapeRoundness() const;
    void setRotoshapeRoundness(int roundness);
    double getRotoshapeCurvature() const;
    void setRotoshapeCurvature(double curvature);

    KWMaskBlendMode getRotomaskBlendMode() const;
    void setRotomaskBlendMode(KWMaskBlendMode mode);
    double getRotomaskFeather() const;
    void setRotomaskFeather(double feather);
    int getRotomaskRoundness() const;
    void setRotomaskRoundness(int roundness);
    double getRotomaskCurvature() const;
    void setRotomaskCurvature(double curvature);

    bool getIsStrokeRecordingWriteOn() const;
    void setIsStrokeRecordingWriteOn(bool writeOn);
    bool getIsStrokeSmoothing() const;
    void setIsStrokeSmoothing(bool smoothing);
    double getStrokeWidth() const;
    void setStrokeWidth(double width);
    unsigned int getStrokeOutlineMode() const;
    void setStrokeOutlineMode(unsigned int mode);
    /// What pen pressure and pen speed act on, as an index into
    /// "Nothing", "Width", "Opacity", "Spacing", "Angle", "Jitter". The
    /// stored name is matched exactly; anything else reads 0. Setting an
    /// index past the table stores "Nothing".
    unsigned int getStrokeApplyPenPressureTo() const;
    void setStrokeApplyPenPressureTo(unsigned int property);
    unsigned int getStrokeApplyPenSpeedTo() const;
    void setStrokeApplyPenSpeedTo(unsigned int property);


    // ---- rendering, cache and output ----
    // The values of these belong to the code that reads them; the store
    // only keeps the numbers.
    enum QVFieldRenderingMode : unsigned int {
        kQVFieldRenderingOff = 0,
        kQVFieldRenderingUpperFirst = 1,
        kQVFieldRenderingLowerFirst = 2,
    };
    enum QVFreezeCacheUpdating : unsigned int {
        kQVFreezeCacheUpdateAutomatically = 0,
        kQVFreezeCacheUpdateManually = 1,
    };
    enum QVFreezeCacheSizeUnit : unsigned int {
        kQVFreezeCacheSizeMegabytes = 0,
        kQVFreezeCacheSizeGigabytes = 1,
    };
    enum QVOpticalFlowCacheMode : unsigned int {
        kQVOpticalFlowCacheOff = 0,
        kQVOpticalFlowCacheOnDisk = 1,
    };

    unsigned int getRenderer() const;
    void setRenderer(unsigned int renderer);
    QVFieldRenderingMode getFieldRenderingMode() const;
    void setFieldRenderingMode(QVFieldRenderingMode mode);
    bool getUse2DRenderer() const;
    void setUse2DRenderer(bool use);
    bool getReflectionEnabled() const;
    void setReflectionEnabled(bool enabled);
    bool getUseOffscreenContext() const;
    void setUseOffscreenContext(bool use);
    bool getAbortSlowRenders() const;
    void setAbortSlowRenders(bool abort);
    /// Seconds an out-of-process plug-in may take for a frame before its
    /// process is killed (30).
    double getPlugInRenderTimeout() const;
    void setPlugInRenderTimeout(double seconds);
    bool getUseNimbrelInCanvas() const;
    void setUseNimbrelInCanvas(bool use);
    bool getUseTexturedCanvas() const;
    void setUseTexturedCanvas(bool use);
    /// The dynamic-resolution switch with the override applied: an override
    /// of "YES" forces it on, "NO" forces it off (letter case ignored), any
    /// other text, or none, leaves the switch in force.
    bool getDynamicResolution() const;
    void setDynamicResolution(bool enabled);
    /// Applies the same override to a caller's switch.
    void adjustDynamicResolution(bool& dynamicResolution) const;
    int getTextureResolution() const;
    void setTextureResolution(int resolution);
    /// Material texture compression is off whatever is stored.
    bool getCompressMaterialTextures() const;
    void setCompressMaterialTextures(bool compress);

    /// A copy of the preferred render settings; safe from any thread.
    VxRenderingTechnology getRenderingTechnology() const;
    /// Replaces the preferred render settings and stores the switches that
    /// outlive the process: rasterize edges, debug shaders, print shaders.
    void setRenderingTechnology(VxRenderingTechnology technology);
    /// Whether the user chose where frames render: "CPURendering" stored,
    /// or a choice made since with setRendererChoice.
    bool hasRendererChoice() const;
    /// Chooses the processor (true) or GL (false) for the render settings
    /// and stores the choice as "CPURendering"; none forgets it, and the
    /// settings go back to GL with the canvas's default in force.
    void setRendererChoice(std::optional<bool> cpu);
    /// The render settings the canvas renders with: the preferred ones, on
    /// the processor when the user chose no renderer and GL is a software
    /// rasterizer (VxGLIsSoftware); a chosen renderer holds.
    VxRenderingTechnology getCanvasRenderingTechnology() const;

    bool getCacheFootageEnabled() const;
    void setCacheFootageEnabled(bool enabled);
    bool getPreloadFootage() const;
    void setPreloadFootage(bool preload);
    int getPrefetchAmount() const;
    void setPrefetchAmount(int amount);
    int getCachePercentage() const;
    void setCachePercentage(int percentage);
    long getLastVRAMWarning() const;
    void setLastVRAMWarning(long when);

    QVFreezeCacheUpdating getFreezeCacheUpdating() const;
    void setFreezeCacheUpdating(QVFreezeCacheUpdating updating);
    bool isFreezeCacheLimited() const;
    void setFreezeCacheLimited(bool limited);
    double getFreezeCacheLimitSize() const;
    void setFreezeCacheLimitSize(double size);
    QVFreezeCacheSizeUnit getFreezeCacheLimitSizeUnit() const;
    void setFreezeCacheLimitSizeUnit(QVFreezeCacheSizeUnit unit);
    KWString getFreezeCacheVaultPath() const;
    void setFreezeCacheVaultPath(const KWString& path);
    /// The application's folder in the user's cache home; nothing is stored.
    static KWString getDefaultFreezeCacheVaultPath();

    KWString getOpticalFlowCachePath() const;
    void setOpticalFlowCachePath(const KWString& path);
    QVOpticalFlowCacheMode getOpticalFlowCacheMode() const;
    void setOpticalFlowCacheMode(QVOpticalFlowCacheMode mode);

    KWString getVOComponent() const;
    void setVOComponent(const KWString& component);
    bool updateVODuringPlayback() const;
    void setVODuringPlaying(bool duringPlayback);
    bool updateVODynamically() const;
    void setVODynamicMode(bool dynamic);
    bool isVOEnabled() const;
    void setVOEnabled(bool enabled);
    bool getOutputToHMD() const;
    void setOutputToHMD(bool output);


    // ---- interface, lists and library ----
    // The values of these belong to the code that reads them; the store
    // only keeps the numbers.
    enum QVInfoBarColorMode : unsigned int {
        kQVInfoBarColorRGB = 0,
        kQVInfoBarColorHSB = 1,
    };
    enum QVLibraryFolderDisplay : unsigned int {
        kQVLibraryFoldersFirst = 0,
        kQVLibraryFoldersLast = 1,
    };
    enum QVPreviewBackgroundMode : unsigned int {
        kQVPreviewBackgroundDefault = 0,
        kQVPreviewBackgroundCheckerboard = 1,
        kQVPreviewBackgroundColor = 2,
    };
    enum QVTimelineThumbnailMode : unsigned int {
        kQVTimelineThumbnailNone = 0,
        kQVTimelineThumbnailFirstFrame = 1,
        kQVTimelineThumbnailFilmstrip = 2,
    };

    /// The identifier the library browser gives its photos source.
    static constexpr const char* kPhotosMediaSourceIdentifier = "org.plexa.medialibrary.photos";

    bool getShowToolTips() const;
    void setShowToolTips(bool show);
    bool getTaskListAutocloses() const;
    void setTaskListAutocloses(bool autocloses);
    bool getInfoBarShowColor() const;
    void setInfoBarShowColor(bool show);
    bool getInfoBarShowCoordinates() const;
    void setInfoBarShowCoordinates(bool show);
    bool getInfoBarShowFrameRate() const;
    void setInfoBarShowFrameRate(bool show);
    QVInfoBarColorMode getInfoBarColorMode() const;
    void setInfoBarColorMode(QVInfoBarColorMode mode);

    bool getLibraryCreateIcons() const;
    void setLibraryCreateIcons(bool create);
    /// Any stored number other than 0 reads as kQVLibraryFoldersLast.
    QVLibraryFolderDisplay getLibraryFolderDisplay() const;
    void setLibraryFolderDisplay(QVLibraryFolderDisplay display);
    KWString getLibraryPhotosSource() const;
    void setLibraryPhotosSource(const KWString& source);
    bool getLibraryClickToPlay() const;
    void setLibraryClickToPlay(bool clickToPlay);

    QVPreviewBackgroundMode getPreviewBackgroundMode() const;
    void setPreviewBackgroundMode(QVPreviewBackgroundMode mode);
    /// The kept colour (null when it could not be read).
    std::shared_ptr<const KWColor> getPreviewBackgroundColor() const;
    /// The kept colour in the caller's value; transparent black when none.
    void getPreviewBackgroundColor(KWManagedColorTemplate<0>& color) const;
    void setPreviewBackgroundColor(const KWColor& color);

    bool getLayersPreviewColumn() const;
    void setLayersPreviewColumn(bool show);
    bool getLayersOpacityColumn() const;
    void setLayersOpacityColumn(bool show);
    bool getLayersBlendColumn() const;
    void setLayersBlendColumn(bool show);
    bool getLayersDisplayMasks() const;
    void setLayersDisplayMasks(bool show);
    bool getLayersDisplayBehaviors() const;
    void setLayersDisplayBehaviors(bool show);
    bool getLayersDisplayEffects() const;
    void setLayersDisplayEffects(bool show);
    double getLayersVerticalZoom() const;
    void setLayersVerticalZoom(double zoom);

    bool getMediaPreviewColumn() const;
    void setMediaPreviewColumn(bool show);
    bool getMediaTypeColumn() const;
    void setMediaTypeColumn(bool show);
    bool getMediaDurationColumn() const;
    void setMediaDurationColumn(bool show);
    bool getMediaInUseColumn() const;
    void setMediaInUseColumn(bool show);
    bool getMediaFrameSizeColumn() const;
    void setMediaFrameSizeColumn(bool show);
    bool getMediaCompressorColumn() const;
    void setMediaEncodraColumn(bool show);
    bool getMediaDepthColumn() const;
    void setMediaDepthColumn(bool show);
    bool getMediaFrameRateColumn() const;
    void setMediaFrameRateColumn(bool show);
    bool getMediaDataRateColumn() const;
    void setMediaDataRateColumn(bool show);
    bool getMediaAudioRateColumn() const;
    void setMediaAudioRateColumn(bool show);
    bool getMediaAudioFormatColumn() const;
    void setMediaAudioFormatColumn(bool show);
    bool getMediaFileSizeColumn() const;
    void setMediaFileSizeColumn(bool show);
    bool getMediaFileCreatedColumn() const;
    void setMediaFileCreatedColumn(bool show);
    bool getMediaFileModifiedColumn() const;
    void setMediaFileModifiedColumn(bool show);
    double getMediaVerticalZoom() const;
    void setMediaVerticalZoom(double zoom);

    bool getTimelineDisplayVideo() const;
    void setTimelineDisplayVideo(bool show);
    bool getTimelineDisplayAudio() const;
    void setTimelineDisplayAudio(bool show);
    bool getTimelineDisplayKeyframes() const;
    void setTimelineDisplayKeyframes(bool show);
    bool getTimelineDisplayMasks() const;
    void setTimelineDisplayMasks(bool show);
    bool getTimelineDisplayBehaviors() const;
    void setTimelineDisplayBehaviors(bool show);
    bool getTimelineDisplayEffects() const;
    void setTimelineDisplayEffects(bool show);
    double getTimelineVideoVerticalZoom() const;
    void setTimelineVideoVerticalZoom(double zoom);
    double getTimelineAudioVerticalZoom() const;
    void setTimelineAudioVerticalZoom(double zoom);
    QVTimelineThumbnailMode getTimelineThumbnailMode() const;
    void setTimelineThumbnailMode(QVTimelineThumbnailMode mode);
    bool getTimelineSnapping() const;
    void setTimelineSnapping(bool snapping);

    bool getShowCurveEditor() const;
    void setShowCurveEditor(bool show);
    bool getCurveEditorAutoZoom() const;
    void setCurveEditorAutoZoom(bool autoZoom);
    bool getAudioEditorScrubbingCheck() const;
    void setAudioEditorScrubbingCheck(bool check);
    bool getAudioEditorRegionCheck() const;
    void setAudioEditorRegionCheck(bool check);
    bool getAudioEditorShowPanningCheck() const;
    void setAudioEditorShowPanningCheck(bool check);
    bool getAudioEditorShowVolumeCheck() const;
    void setAudioEditorShowVolumeCheck(bool check);

    bool getSpellCheck() const;
    void setSpellCheck(bool check);
    bool getGrammarCheck() const;
    void setGrammarCheck(bool check);
    float getTextViewHeight() const;
    void setTextViewHeight(float height);
    float getPublishedTextViewHeight() const;
    void setPublishedTextViewHeight(float height);


private:
    QVPreferenceManager();

    // Each area adds its registered defaults to the registration dictionary.
    static void addProjectDefaults(std::map<std::string, rt::PropertyList>& defaults);
    static void addCanvasDefaults(std::map<std::string, rt::PropertyList>& defaults);
    static void addToolDefaults(std::map<std::string, rt::PropertyList>& defaults);
    static void addRenderingDefaults(std::map<std::string, rt::PropertyList>& defaults);
    static void addInterfaceDefaults(std::map<std::string, rt::PropertyList>& defaults);
};

/// The colour archived under `key` in `defaults` (no default looked for), in
/// `space` and snapped as the preference store snaps colours; transparent
/// black (0, 0, 0, 0) in `space` when the key holds no readable colour.
QV_EXPORT KWColor QVGetKWColorInColorSpace(const rt::UserDefaults& defaults, const std::string& key,
                                           const KWColorSpaceHandle& space);
