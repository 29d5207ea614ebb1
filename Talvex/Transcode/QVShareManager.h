#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Transcode/QVShareKit.h>
#include <Talvex/Transcode/QVTranscodingOperation.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorSpaceCache.h>
#include <reelbase/RBBackgroundTask.h>
#include <runtime/PropertyList.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class KWBitmap;
class QVDocument;
class QVExportSettings;
class QVObjCDocument;
class QVRenderParams;
class QVScene;
class QVSceneNode;
class QVShareController;
class QVShareManager;
class QVViewerState;
class VxRenderingTechnology;

class WGButton;
class WGPopUpButton;

namespace ui {
class Menu;
class View;
}

/// The export panels of the share destinations.
enum class QVSharePanelKind {
    movie,
    stillFrame,
    tunevault,
    dvd,
    bluray,
    email,
    youTube,
    vimeo,
    imageSequence,
    audio,
    httpLiveStreaming,
    mediaBrowser,
    otherSetting,
};

/// The export panel of a destination, as the share manager drives it. The
/// panels themselves belong to the interface (none exists without one);
/// tests give their own.
class QV_EXPORT QVSharePanel {
public:
    /// Told of a change of a key path ("summary", "setting") with the new and
    /// the old value, and the context it was observed with.
    using Observer = std::function<void(const std::string& keyPath, const rt::PropertyList& newValue,
                                        const rt::PropertyList& oldValue, const void* context)>;

    virtual ~QVSharePanel();

    /// The panel of a destination for a source, from the interface's
    /// factory; null with the reason in error when there is none.
    static std::unique_ptr<QVSharePanel> exportPanelWithSource(QVSharePanelKind kind, const QVShareSource& source,
                                                               std::string* error);

    void setExportMode(int mode) { _exportMode = mode; }
    int exportMode() const { return _exportMode; }
    void setDestinationURL(std::string url) { _destinationURL = std::move(url); }
    const std::string& destinationURL() const { return _destinationURL; }
    void setAllowsExportSelection(bool on) { _allowsExportSelection = on; }
    bool allowsExportSelection() const { return _allowsExportSelection; }
    void setShowsAdvancedOptions(bool on) { _showsAdvancedOptions = on; }
    bool showsAdvancedOptions() const { return _showsAdvancedOptions; }
    void setEntireSequenceLabel(std::string label) { _entireSequenceLabel = std::move(label); }
    const std::string& entireSequenceLabel() const { return _entireSequenceLabel; }
    void setInOutPointsLabel(std::string label) { _inOutPointsLabel = std::move(label); }
    const std::string& inOutPointsLabel() const { return _inOutPointsLabel; }
    /// The render-settings tab (null: none); owned by the manager.
    void setAccessoryController(QVShareController* controller) { _accessoryController = controller; }
    QVShareController* accessoryController() const { return _accessoryController; }
    /// The manager that runs the panel (its preview).
    void setDelegate(QVShareManager* delegate) { _delegate = delegate; }
    QVShareManager* delegate() const { return _delegate; }

    /// Shows the panel as a sheet on window and calls completion once with
    /// the answer: 0 cancelled, 1 share, 1000 handed to the encoding
    /// application.
    virtual void beginSheetModalForWindow(const void* window, std::function<void(int response)> completion) = 0;
    /// The batch the user made (read after the answer 1, and by the tab for
    /// the colour spaces its settings allow).
    virtual QVShareBatch batch() const = 0;
    virtual void setAutosavesConfiguration(bool on);
    virtual void orderOut();

    /// The text that sums up the chosen settings; observers of "summary"
    /// are told when it changes.
    const std::string& summary() const { return _summary; }
    void setSummary(std::string summary);
    /// Tells the observers of "setting" that the chosen settings changed.
    void settingDidChange();

    void addObserver(const void* observer, const std::string& keyPath, const void* context, Observer callback);
    void removeObserver(const void* observer, const std::string& keyPath, const void* context);
    std::size_t observationCount() const;

protected:
    void didChangeValueForKey(const std::string& keyPath, const rt::PropertyList& newValue,
                              const rt::PropertyList& oldValue);

private:
    struct Observation {
        const void* observer;
        std::string keyPath;
        const void* context;
        Observer callback;
    };

    int _exportMode = 0;
    std::string _destinationURL;
    bool _allowsExportSelection = false;
    bool _showsAdvancedOptions = true;
    std::string _entireSequenceLabel;
    std::string _inOutPointsLabel;
    QVShareController* _accessoryController = nullptr;
    QVShareManager* _delegate = nullptr;
    std::string _summary;
    std::vector<Observation> _observers;
};

/// Makes the panel of a destination for a source; null with the reason in
/// error when there is none.
using QVSharePanelFactory =
    std::function<std::unique_ptr<QVSharePanel>(QVSharePanelKind kind, const QVShareSource& source, std::string* error)>;

/// How a finished share is told to the user.
struct QV_EXPORT QVShareNotice {
    std::string title;
    std::string informativeText;
    std::string actionButtonTitle;
    bool hasActionButton = false;
    rt::PropertyList::Dictionary userInfo;

    /// Gives the notice its action button.
    void setActionButtonTitle(std::string title)
    {
        actionButtonTitle = std::move(title);
        setHasActionButton(true);
    }
    void setHasActionButton(bool on) { hasActionButton = on; }
};

/// A lock with a condition: taken only while it holds a given condition, and
/// given back with a new one. The share task waits on it for its operation.
class QV_EXPORT QVShareConditionLock {
public:
    explicit QVShareConditionLock(int condition = 0) : _condition(condition) {}
    /// Waits until the lock is free and holds condition, then takes it.
    void lockWhenCondition(int condition);
    /// Gives the lock back with condition and wakes whoever waits for it.
    void unlockWithCondition(int condition);
    int condition() const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    int _condition;
    bool _locked = false;
};

/// The preview layer of the export panel.
struct QV_EXPORT QVSharePreviewLayer {
    double width = 0.0;
    double height = 0.0;
    std::string contentsGravity = "resizeAspect";
    bool opaque = false;
    std::shared_ptr<KWBitmap> contents;
};

/// How one preview frame is rendered.
struct QV_EXPORT QVSharePreviewRequest {
    CMTime time = kCMTimeZero;
    double resolution = 1.0;
    /// The image asked for: an RGBA bitmap of the project's size.
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::int32_t width = 0;  ///< project width × resolution, truncated
    std::int32_t height = 0; ///< project height × resolution, truncated
    bool fields = false;
    std::int32_t fieldOrder = 0;
    KWColorSpaceCache::ID outputColorSpace = KWColorSpaceCache::kRec709;
    std::int32_t textQuality = 0;
    bool highQualityResampling = false;
    bool shapeAntialiasing = false;
    bool intersectionAntialiasing = false;
    /// Motion blur and frame blending only at export quality 6 (the
    /// scene's samples and duration then; otherwise those of fresh render
    /// parameters).
    bool motionBlur = false;
    bool frameBlending = false;
    std::int32_t motionBlurSamples = 6;
    double motionBlurDuration = 1.0;
    bool lighting = false;
    bool reflections = false;
    bool depthOfField = false;
    /// Never on in a preview (nor sharp scaling).
    bool shadows = false;
    std::int32_t renderQuality = 0;
    /// The export settings' camera: below 11 the scene's active camera, 20
    /// the active viewer's, another value the camera of that node.
    std::uint32_t camera = 0;
    /// A 360 project: rendered as a full view through the active viewer's
    /// camera.
    bool fullView = false;
    /// A selection export: always through the scene's active camera.
    bool selection = false;
};

/// Carries out the Share commands of a project window, without panels of
/// its own: writes the project to a temporary project file, describes it as
/// a share source, runs the destination's panel (given by the interface),
/// and exports in process (movies) or through a transcoding operation on the
/// background queue, telling the user how it ended.
///
/// Temporary projects go into a private folder (mode 0700) of each export,
/// removed when the export ends.
///
/// Main thread only, apart from the background task and the operation's
/// delegate calls, which touch only the condition, the error and the task.
/// A manager lives in a shared pointer (shareManagerWithDocument): a panel
/// and a queued share keep it alive until they are done with it.
class QV_EXPORT QVShareManager : public RBBackgroundTaskTarget,
                                 public QVTranscodingOperationDelegate,
                                 public std::enable_shared_from_this<QVShareManager> {
public:
    static constexpr const char* kTranscodingErrorKey = "QVShareManagerTranscodingErrorKey";
    static constexpr const char* kDestinationFilePathKey = "QVShareManagerDestinationFilePathKey";

    // --- Class operations ---

    static std::shared_ptr<QVShareManager> shareManagerWithDocument(QVObjCDocument* document);
    static std::shared_ptr<QVShareManager> sharedInstance();
    /// True when the stand-in kit has export settings (or as set below).
    static bool isEncodraKitLoaded();
    /// Makes isEncodraKitLoaded answer `loaded` (a test's stand-in for a
    /// missing kit); nullopt answers from the kit again.
    static void setEncodraKitLoadedOverride(std::optional<bool> loaded);
    /// The folder of the document's file, else the home folder.
    static std::string sharePathWithDocument(const QVObjCDocument* document);
    /// The user's cache home joined with the main bundle's identifier.
    static std::string shareHistoryDirectoryPath();
    /// The fixed setting of template previews ("Template Preview.setting"
    /// in the framework's resources); none when it cannot be read.
    static std::optional<QVShareSetting> TemplatePreviewSetting();
    /// Appends the Share commands to the menu of the window toolbar's
    /// overflow: movie, frame and group, then the destinations in a submenu.
    static void initializeShareSubmenuInToolbarOverflowMenu(ui::Menu& menu);
    static void setPanelFactory(QVSharePanelFactory factory);
    /// Told of every notice on the thread that posts it (besides the alert
    /// shown through the interaction).
    static void setNoticeObserver(std::function<void(const QVShareNotice&)> observer);

    QVShareManager();
    explicit QVShareManager(QVObjCDocument* document);
    ~QVShareManager() override;
    QVShareManager(const QVShareManager&) = delete;
    QVShareManager& operator=(const QVShareManager&) = delete;

    QVObjCDocument* document() const { return _objCDoc; }
    void setDocument(QVObjCDocument* document);
    void setSelection(std::vector<std::string> selection) { _selection = std::move(selection); }

    void saveSettings();
    void restoreSettings();
    void cleanupRender();
    const QVExportSettings* savedSettings() const { return _tmpSettings.get(); }

    bool isRenderingSelected() const { return _renderingSelected; }
    void setRenderingSelected(bool on) { _renderingSelected = on; }

    // --- Temporary projects and the source ---

    /// Paths of a freshly written temporary project (see the class).
    std::vector<std::string> selection();
    std::optional<QVShareSource> ckSource();
    /// Builds the source and gives it to handler; false when there is none.
    bool exportSource(const std::function<void(const QVShareSource&)>& handler);
    std::string destinationURL(QVSharePanelKind kind) const;
    static std::string createUniqueName(const std::string& path);
    static std::string createUniquePath(const std::string& folder, const std::string& name);
    std::optional<std::string> createTmpProject(QVObjCDocument* document, const std::string& folder);
    /// Alerts when path cannot be written; true when it did.
    bool alertNotWritable(const std::string& path);
    bool alertOverwrite(const std::string& path);
    /// This export's private folder, made on first use; empty when it
    /// cannot be made.
    std::string privateFolder();
    /// Removes this export's private folder and what is in it.
    void removePrivateFolder();

    void storeSoloState();
    void restoreSoloState();
    void exclusivelySoloNode(QVSceneNode* node);
    const std::vector<std::uint32_t>& soloedNodeIDs() const { return _soloedNodeIDs; }

    // --- Destinations ---

    void exportMovieModalForWindow(const void* window);
    void exportCurrentFrameModalForWindow(const void* window);
    void exportSelectionMovieModalForWindow(const void* window);
    void exportTunevaultModalForWindow(const void* window);
    void burnDVDModalForWindow(const void* window);
    void burnBlurayModalForWindow(const void* window);
    void sendEmailModalForWindow(const void* window);
    void publishYouTubeModalForWindow(const void* window);
    void publishVimeoModalForWindow(const void* window);
    void exportImageSequenceModalForWindow(const void* window);
    void exportAudioModalForWindow(const void* window);
    void exportHTTPLiveStreamingModalForWindow(const void* window);
    void exportMediaBrowserModalForWindow(const void* window);
    void exportUsingEncodraSettingsModalForWindow(const void* window);
    void exportUsingPanel(QVSharePanelKind kind, const void* window, bool addRenderTab);
    void logShareDestination(QVSharePanelKind kind);
    /// The panel's answer (the completion handler of exportUsingPanel).
    void panelDidEnd(int response);

    // --- Background transcoding ---

    /// Queues the batches; they run one after another on the "sharing"
    /// queue, in one background task.
    void queueShareOperationsForBatches(const std::vector<QVShareBatch>& batches);
    void performShareOperation(RBBackgroundTask& task);
    std::shared_ptr<RBBackgroundTask> backgroundTask() const;
    /// The notice for how a share ended: the failure, else the last video of
    /// the share history in historyFolder.
    static std::optional<QVShareNotice> noticeFor(const std::optional<std::string>& error, bool cancelled,
                                                  const std::string& historyFolder);
    std::vector<QVShareNotice> notices() const;

    /// The error the operation reported (and whether it was a cancel).
    void setTranscodingError(std::optional<std::string> error, bool cancelled = false);
    std::optional<std::string> transcodingError(bool* cancelled = nullptr) const;
    std::shared_ptr<QVTranscodingOperation> transcodingOperation() const;
    int backgroundTaskCondition() const { return _backgroundTaskConditionLock.condition(); }

    void canceledTask(RBBackgroundTask& task) override;
    void operationStatusChanged(QVTranscodingOperation& operation, double percentComplete) override;
    void operationDidFailWithError(QVTranscodingOperation& operation, const std::string& error,
                                   bool cancelled) override;
    void operationDidFinish(QVTranscodingOperation& operation) override;

    // --- Preview ---

    QVSharePreviewLayer& previewLayer();
    /// Renders the frame at position t (0 to 1) into the layer's contents,
    /// clamped to alpha unless the layer is opaque; a frame that cannot be
    /// rendered is logged and shows the placeholder of the missing media.
    /// False when nothing was done.
    bool setPreviewTime(double t);
    void redrawPreview() { _previewTime = -1.0; }
    double previewTime() const { return _previewTime; }
    /// How the frame at t is rendered with the scene's export settings; the
    /// time is held to the project's last frame. What the settings leave to
    /// the active viewer (resolution mode 3, quality 10, the switches in mode
    /// 2) comes from viewer; without one, resolution 1, the best quality and
    /// the switches off.
    static QVSharePreviewRequest previewRequest(QVScene& scene, double t, const QVViewerState* viewer = nullptr);
    /// Renders a preview frame; null (why filled) when it cannot.
    using PreviewRenderer = std::function<std::shared_ptr<KWBitmap>(QVDocument& document,
                                                                     const QVSharePreviewRequest& request,
                                                                     std::string* why)>;
    /// Renders preview frames another way (empty: scenePreviewRenderer()).
    static void setPreviewRenderer(PreviewRenderer renderer);
    /// The scene renderer's preview frames: an 8-bit ARGB bitmap of the
    /// request's size, first row the picture's top, rendered with
    /// previewRenderParams() on the GPU (or with technology).
    static PreviewRenderer scenePreviewRenderer();
    static PreviewRenderer scenePreviewRenderer(const VxRenderingTechnology& technology);
    /// Fills params for the request's frame: the document rendered as an
    /// export renders it (QVFillExportRenderParams: the image of the
    /// project's size, pixel aspect ratio, background, working space and
    /// blending gamma), with the request's time, resolution, output
    /// rectangle, output space, fields and quality; shadows and sharp
    /// scaling off, the image flipped to rows from the top, no 3D grid. The
    /// camera: for a selection the scene's active camera at the time; for a
    /// 360 project (flagged as a full view) and camera 20 the active
    /// viewer's; 11 or more the camera of that node (moved to the time) or
    /// one looking from it; otherwise the scene's active camera. Without a
    /// camera the params keep theirs. False without a scene.
    static bool previewRenderParams(QVDocument& document, const QVSharePreviewRequest& request,
                                    const VxRenderingTechnology& technology, QVRenderParams& params);

    // --- Hand-off and exports without a panel ---

    /// Hands the project to the encoding application with fixed render
    /// settings (put back afterwards); without it, its required-application
    /// alert. True when the application took it.
    bool openInEncodra();
    std::optional<QVShareBatch> newExportBatch(const std::string& destination, const QVShareSetting& setting,
                                               const KWTimeRange& range);
    static int getTimecodeMode(double rate, bool ntsc);
    /// False when nothing was queued (no destination, or no batch: the
    /// reason is logged).
    bool exportMovie(const std::string& destination, const QVShareSetting& setting, const KWTimeRange& range,
                     const std::string& cluster = {}, bool progressIsIndeterminate = false);
    bool exportImage(const std::string& destination, const QVShareSetting& setting, const CMTime& time);
    bool exportSequence(const std::string& destination, const QVShareSetting& setting, const CMTime& inTime,
                        const CMTime& outTime);
    /// Runs the batch's operation at once under a modal export; an error
    /// other than a cancel is shown in an alert.
    void submitBatch(const QVShareBatch& batch, const std::string& cluster, bool progressIsIndeterminate,
                     const void* window);
    bool exportPreview(const std::string& destination);
    std::optional<QVShareSource> currentAppProjectMediaServerSourceWithURL(const std::string& url);

private:
    struct Pending {
        QVShareBatch batch;
        std::string privateFolder;
    };

    QVScene* scene() const;
    QVSceneNode* firstSelectedExportable() const;
    void post(const QVShareNotice& notice);
    void endModalExport();

    // Outlets of the share interface file, which no operation uses.
    std::shared_ptr<ui::View> _saveStillView;
    std::shared_ptr<WGPopUpButton> _presetPopUp;
    std::shared_ptr<WGButton> _usePlayRangeButton;

    QVObjCDocument* _objCDoc = nullptr;
    std::unique_ptr<QVExportSettings> _tmpSettings;
    std::vector<std::string> _selection;
    std::unique_ptr<QVSharePreviewLayer> _panelLayer;
    bool _renderingSelected = false;
    bool _resetSoloFlag = false;
    std::vector<std::uint32_t> _soloedNodeIDs;
    double _previewTime = -1.0;
    std::string _privateFolder;

    // The running panel.
    QVSharePanelKind _panelKind = QVSharePanelKind::movie;
    std::unique_ptr<QVSharePanel> _panel;
    std::unique_ptr<QVShareController> _controller;

    // The background task, its queue of batches and the operation of the
    // batch that runs.
    mutable std::mutex _taskMutex;
    /// 0 while the operation runs, 1 when it has ended.
    QVShareConditionLock _backgroundTaskConditionLock{0};
    std::shared_ptr<RBBackgroundTask> _backgroundTask;
    std::deque<Pending> _pending;
    std::shared_ptr<QVTranscodingOperation> _transcodingOperation;
    std::optional<std::string> _transcodingError;
    bool _transcodingCancelled = false;
    std::vector<QVShareNotice> _notices;
};
