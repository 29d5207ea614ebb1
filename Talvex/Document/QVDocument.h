#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/TalvexFwd.h>

#include <paramlink/QVChannelRef.h>

#include <kernwell/KWSafePtr.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWString.h>
#include <kernwell/KWVector2.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KWURL;
class KWXMLReadStream;
class KWXMLWriteStream;
class QVCanvasState;
class QVChannelBase;
class QVCPPObserver;
class QVCurveEditorState;
class QVInspectorState;
class QVNotificationManager;
class QVObjCDocument;
class QVProjectPanelState;
class QVRigWidget;
class QVScene;
class QVTimelineState;
class QVUndoAction;
class QVViewerState;
class QVGroup;
class QVSceneNode;
struct QVDocumentSceneHooks;
struct QVDocumentImportHooks;

/// The kinds of document. Nothing in a project file records it: it follows
/// from the file's type when the file is opened.
enum QVDocumentType : std::uint32_t {
    kQVDocumentTypeComposition = 0,
    kQVDocumentTypeGenerator = 1,
    kQVDocumentTypeTransition = 2,
    kQVDocumentTypeEffect = 3,
    kQVDocumentTypeTitle = 4,
};

/// Bits of the template flag word.
enum : std::uint32_t {
    kQVTemplateDesignedFor4k = 0x1,
    kQVTemplateOverrideRLTColorSpace = 0x4,
};

/// What a default preset gives a project read without scene settings.
struct QV_EXPORT QVDocumentPresetSettings {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double frameRate = 0.0;
    double pixelAspectRatio = 0.0;
    std::uint32_t fieldRenderingMode = 0;
};
/// Fills the default preset's settings and answers true, or answers false
/// when there is no default preset.
using QVDocumentPresetHook = bool (*)(QVDocumentPresetSettings& settings);

/// The default duration of a scene, in frames, from the preference's value in
/// frames: truncated and at most 432,000; NaN, infinities and negative values
/// give 432,000.
QV_EXPORT std::uint32_t QVDocumentDefaultDurationInFrames(double preferenceFrames);

namespace rt {
class UndoManager;
}

/// One thing that reading a project dropped or repaired: the line of the
/// file (0 when none applies), what it was and what was done.
struct QV_EXPORT QVLoadProblem {
    enum Kind : std::uint32_t {
        unknownElement = 0,  ///< an element no reader knows, skipped
        unknownFactory = 1,  ///< a factory identifier no factory answers
        skippedElement = 2,  ///< an element a reader chose to skip
        correction = 3,      ///< content corrected after reading
        olderFormat = 4,     ///< the file is of an older format
        other = 5,
    };
    Kind kind = other;
    std::uint64_t line = 0;
    KWString text;
};

/// The model side of one open project: it owns the scene, the document's
/// notification manager and the saved interface states; it records which
/// channels an edit touches so that the edit can be undone, hands undo
/// records to the window document's undo manager, and marks the documents
/// that take part in an export. It has no window: the window document
/// (QVObjCDocument) holds it and is its only link to the interface.
///
/// Main thread only, except isEncodraDoc, which render and media threads
/// call.
class QV_EXPORT QVDocument : public KWSerializer, public KWSafe {
public:
    /// The project-file version written by this system.
    static constexpr std::uint32_t kCurrentMajorVersion = 5;
    static constexpr std::uint32_t kCurrentMinorVersion = 10;
    /// The display version of a file of an older format.
    static constexpr const char* kOlderVersionText = "older version";

    /// Creates the scene and the interface states; with withNotifications a
    /// notification manager that processes automatically.
    explicit QVDocument(bool withNotifications);
    /// A copy of source: capture depth, undo flags, correction level,
    /// template flags, export token, file version, renders-undisturbed flag,
    /// rig widget, document type and the interface states (only a default
    /// canvas state when hosted); description, theme and display version
    /// start empty; the scene is a copy of source's (copyScene).
    QVDocument(const QVDocument& source, bool withNotifications);
    ~QVDocument() override;
    QVDocument(const QVDocument&) = delete;
    QVDocument& operator=(const QVDocument&) = delete;

    /// Registers how documents make and reach their scenes.
    static void setSceneHooks(const QVDocumentSceneHooks& hooks);
    static const QVDocumentSceneHooks& getSceneHooks();
    /// The default preset of new projects (none until presets exist).
    static void setDefaultPresetHook(QVDocumentPresetHook hook);
    /// Told when a modal export starts and ends (the application delegate).
    static void setModalExportRunningHook(void (*hook)(bool running));
    /// The channel library's global animate flag: off while a project is
    /// read, then the scene settings' flag.
    static void setAnimateFlagHook(void (*hook)(bool on));
    /// The alert about a project of a newer format (through rt::Interaction).
    static void showNewerVersionAlert(const KWString& displayVersion);
    /// The application's version as people see it (what "displayversion"
    /// records).
    static std::string applicationVersionString();

    // --- Scene -----------------------------------------------------------------

    QVScene* getScene() const { return _scene; }
    /// Aborts the scene's renders, resets the viewer cameras, and replaces
    /// the scene with a new empty one.
    void resetScene();
    /// Replaces the scene with a copy of source.
    void copyScene(const QVScene& source);
    /// When no node of the scene is a camera: a new camera named by the
    /// localised "Camera Name" with the next channel identifier, its time
    /// extent the scene's time range, added as a root node.
    void addDefaultCamera();
    /// Replaces this document's content with source's, as resetScene and a
    /// reading would: the scene (moved, not copied), the interface states
    /// and the fields a project file sets. This object keeps its
    /// notification manager, observers, window document and undo records,
    /// and the interface states it has (open views hold them; only those it
    /// lacks come from source); source is left with this document's former
    /// scene.
    void adoptContent(QVDocument& source);
    /// For a 360 project: canvas layout 2, viewer 0 on camera 10 and viewer
    /// 1 on camera 9 (both applied, zoom mode 2); answers whether it was one.
    bool adjustCanvasStateFor360Projection();
    /// True while the scene reads its element from a file: captures are then
    /// ignored.
    bool isSceneBeingRead() const;
    /// Set by the reader around the reading of the scene.
    void setSceneBeingRead(bool reading) { _sceneBeingRead = reading; }

    // --- Notifications (no-ops, or false, without a manager) -----------------------

    QVNotificationManager* getNotificationManager() const { return _notificationManager.get(); }
    void postNotification(std::uint32_t flags);
    void addObjCObserver(void* observer, long order);
    void addCPPObserver(QVCPPObserver* observer, long order);
    void removeObjCObserver(void* observer);
    void removeCPPObserver(QVCPPObserver* observer);
    bool hasObjCObserver(void* observer) const;
    bool hasCPPObserver(QVCPPObserver* observer) const;
    void ignoreObserver(void* observer, bool on, unsigned int mask);
    void ignoreObserverOnce(void* observer, unsigned int mask);
    void unignoreObserverOnce(void* observer, unsigned int mask);
    void setIsProcessingNotificationsAutomatically(bool on);
    /// Whether the manager's pending word shares a bit with flags.
    bool isNotificationPending(std::uint32_t flags) const;
    /// The channels changed by the last edit: the manager's list, or the
    /// document's own list when it has no manager.
    std::vector<QVChannelRef>& getLastModifiedChannels();
    void clearLastModifiedChannels();

    // --- Capture of modified channels and undo --------------------------------------

    /// Nested: the outermost level opens one undo group under undoName.
    /// Ignored while the scene is read.
    void startCaptureModifiedChannels(const KWString& undoName);
    /// The outermost level closes the group. Ignored while the scene is read.
    void endCaptureModifiedChannels();
    std::uint32_t getCaptureDepth() const { return _captureDepth; }
    const KWString& getCaptureName() const { return _captureName; }
    const std::vector<QVChannelRef>& getCapturedChannels() const { return _capturedChannels; }
    /// A channel is about to change (flags: the channel library's change
    /// kind): tells the rig widget in edit and the notification manager,
    /// aborts pending renders (unless renders are undisturbed) and, inside a
    /// capture, records the channel's undo state once per capture.
    void willModifyChannel(const QVChannelBase* channel, std::uint32_t flags);
    /// Hands action, described by description, to the window document's undo
    /// manager; without a window document the action is deleted.
    void addToUndo(QVUndoAction* action, const KWString& description);
    void beginUndoGroup(const KWString& name);
    /// Closes the group beginUndoGroup opened without a step: for an edit
    /// that ended up changing nothing (only the group's own bookkeeping was
    /// recorded).
    void discardUndoGroup();
    void endUndoGroup();
    bool isUndoing() const;
    bool isRedoing() const;
    KWString getUndoDescription() const;
    void setUndoDescription(const KWString& name);
    void clearTemporaryUndoItems();
    /// The window document's undo manager, or null.
    rt::UndoManager* getUndoManager() const;
    bool isInTemporaryUndo() const { return _temporaryUndo; }
    void setTemporaryUndo(bool on) { _temporaryUndo = on; }
    /// Set while a plug-in is told which of its parameters changed: what it
    /// writes then follows from the edit being recorded, so undo records
    /// join that edit's step (no group or step of their own, registered
    /// like temporary ones) and the plug-in's setters record nothing.
    bool isInPlugInCallback() const { return _plugInCallback; }
    void setInPlugInCallback(bool on) { _plugInCallback = on; }
    bool isUndoRegistered() const { return _undoRegistered; }
    void setUndoRegistered(bool registered) { _undoRegistered = registered; }

    // --- Window document ----------------------------------------------------------------

    QVObjCDocument* getObjCDocument() const { return _objCDocument; }
    void setObjCDocument(QVObjCDocument* document) { _objCDocument = document; }
    /// The user switched the HUD on while the scene was effectively empty
    /// (only layers): it shows in this document although nothing would.
    bool hudAllowedOnEmptyScene() const { return _hudAllowedOnEmptyScene; }
    void setHudAllowedOnEmptyScene(bool allowed) { _hudAllowedOnEmptyScene = allowed; }
    /// The window document's file URL as an absolute path ("" without one).
    KWString getFilename() const;
    void resetFilename();

    // --- Fields ----------------------------------------------------------------------------

    const KWString& getDescription() const { return _description; }
    void setDescription(const KWString& description) { _description = description; }
    const KWString& getTheme() const { return _theme; }
    void setTheme(const KWString& theme) { _theme = theme; }
    std::uint32_t getTemplateFlags() const { return _templateFlags; }
    void setTemplateFlags(std::uint32_t flags) { _templateFlags = flags; }
    void setIsTemplateDesignedFor4k(bool on);
    bool getIsTemplateDesignedFor4k() const { return (_templateFlags & kQVTemplateDesignedFor4k) != 0; }
    void setOverrideRLTColorSpace(bool on);
    bool getOverrideRLTColorSpace() const { return (_templateFlags & kQVTemplateOverrideRLTColorSpace) != 0; }
    std::uint32_t getHostCorrectionLevel() const { return _hostCorrectionLevel; }
    void setHostCorrectionLevel(std::uint32_t level) { _hostCorrectionLevel = level; }
    const KWString& getMediaSearchBase() const { return _mediaSearchBase; }
    void setMediaSearchBase(const KWString& base) { _mediaSearchBase = base; }
    bool isReady() const { return _ready; }
    void setIsReady(bool ready) { _ready = ready; }
    bool isPostLoadDone() const { return _postLoadDone; }
    void setPostLoadDone(bool done) { _postLoadDone = done; }
    bool getRendersUndisturbed() const { return _rendersUndisturbed; }
    void setRendersUndisturbed(bool on) { _rendersUndisturbed = on; }
    /// The resolution the document's media are read at, which every frame
    /// request carries: 0 full (the default); not stored in the file.
    std::int32_t getMediaResolutionMode() const { return _mediaResolutionMode; }
    void setMediaResolutionMode(std::int32_t mode) { _mediaResolutionMode = mode; }
    /// The rig widget in edit mode, or null: while it is set, every channel
    /// about to change is handed to its willModifyChannel first.
    QVRigWidget* editModeWidget() const { return _rigWidgetInEdit; }
    void setEditModeWidget(QVRigWidget* widget) { _rigWidgetInEdit = widget; }
    QVDocumentType getDocumentType() const { return _documentType; }
    void setDocumentType(QVDocumentType type) { _documentType = type; }

    /// The version of the file read (5.10 for a new document).
    std::uint32_t getMajorVersion() const { return _majorVersion; }
    std::uint32_t getMinorVersion() const { return _minorVersion; }
    void setFileVersion(std::uint32_t major, std::uint32_t minor);
    /// The application version that wrote the file, or "older version".
    const KWString& getDisplayVersion() const { return _displayVersion; }
    void setDisplayVersion(const KWString& version) { _displayVersion = version; }

    // --- Interface states -------------------------------------------------------------------

    /// Subviews 0 to 3; null for other numbers.
    QVViewerState* getViewerState(std::uint32_t subview) const;
    QVCanvasState* getCanvasState() const { return _canvasState.get(); }
    /// Made from the preferences on first request.
    QVProjectPanelState* getProjectPanelState();
    QVProjectPanelState* peekProjectPanelState() const { return _projectPanelState.get(); }
    QVTimelineState* getTimelineState() const { return _timelineState.get(); }
    QVCurveEditorState* getCurveEditorState() const { return _curveEditorState.get(); }
    QVInspectorState* getInspectorState() const { return _inspectorState.get(); }

    // --- Export participation -----------------------------------------------------------------

    /// Draws a non-zero token and lists it among the documents in export.
    void modalExportBegin();
    /// Unlists the token and sets it to 0.
    void modalExportEnd();
    /// Whether some document's modal export is running.
    static bool isModalExportRunning();
    /// Whether the engine renders this document for the encoding
    /// application. Safe on any thread.
    bool isEncodraDoc() const;
    /// Does nothing: the answer follows from the export state.
    void setIsEncodraDoc(bool) {}
    std::uint64_t getExportToken() const;
    /// For the reader: the token as stored in a file.
    void setExportToken(std::uint64_t token);

    // --- Project file ---------------------------------------------------------------------------

    /// Writes the project to fileURL; documentURL is where it will finally
    /// live (media paths are made relative to it). Stream errors throw.
    bool save(const KWURL& fileURL, const KWURL& documentURL);
    /// Reads the project; false when the file cannot be read, is damaged or
    /// is refused (see getReadError). The file is never changed.
    bool open(const KWURL& url);
    /// Whether open localises the content of templates afterwards (which may
    /// delete the package's ".translateMe" marker). On by default; tools that
    /// only inspect a file turn it off.
    void setLocalizesContent(bool on) { _localizesContent = on; }
    /// After a file is read: under a first preferred language other than
    /// English, localises a system template's content, or a package's whose
    /// ".translateMe" marker it deletes.
    void localizeContent(const KWURL& url);
    /// The system's template folders (the template manager's two system
    /// collections; none until it exists).
    static void setSystemTemplatePaths(const std::vector<std::string>& paths);
    /// The document type of a file from its extension and path: "plxt"
    /// transition, "plxe" effect, "plxi" title, other project files
    /// generator when the path holds "Generators.localized", else
    /// composition.
    static QVDocumentType documentTypeForPath(const std::string& path);
    /// save's writing into a stream made by the caller (memory, tests): the
    /// whole project file but the stream's own closing.
    void writeTo(KWXMLWriteStream& stream);
    /// open's reading from a stream made by the caller (memory, tests).
    bool readFrom(KWXMLReadStream& stream);
    /// As readFrom, localising the content read as a file at localizeFrom
    /// would be (see localizeContent) when it is given.
    bool readFrom(KWXMLReadStream& stream, const KWURL* localizeFrom);
    /// Why the last open failed (names the file and line), or empty.
    const KWString& getReadError() const { return _readError; }
    std::uint64_t getReadErrorLine() const { return _readErrorLine; }
    /// What the last reading dropped or corrected (readers of every part of
    /// the file append here).
    const std::vector<QVLoadProblem>& getLoadReport() const { return _loadReport; }
    void addLoadProblem(QVLoadProblem::Kind kind, std::uint64_t line, const KWString& text);
    void clearLoadReport() { _loadReport.clear(); }

    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    // --- Importing media and finishing a loaded project ----------------------------

    /// Import flags: with kImportAddItem or kImportVisualAndAudio a clip is
    /// imported when it has pictures or sound, with kImportVisual when it has
    /// pictures, with kImportAudio when it has sound; kImportVisual or
    /// kImportVisualAndAudio lets the user pick the layer of a layered file.
    enum : std::uint32_t {
        kImportAddItem = 0x1,
        kImportVisual = 0x2,
        kImportAudio = 0x4,
        kImportVisualAndAudio = 0x8,
        kImportAddedToScene = 0x10,
        kImportToActiveLayer = 0x20,
        kImportAllTracks = 0x80,
        kImportNoSequenceSearch = 0x200,
        kImport360 = 0x800,
    };
    /// The user default that suppresses the 32-bit media alert for good.
    static constexpr const char* k32BitMediaAlertSuppressionKey = "QV32BitQuickTimeAlertSuppressionKey";
    /// Seconds between two warnings about too little graphics memory.
    static constexpr long kVRAMWarningInterval = 86401;

    /// Registers the outside services import and postLoad use (any may be
    /// null: see QVDocumentImportHooks).
    static void setImportHooks(const QVDocumentImportHooks& hooks);
    static const QVDocumentImportHooks& getImportHooks();

    /// One file an import could not bring in, and why.
    struct QV_EXPORT ImportFailure {
        KWString fileName;
        KWString reason;
    };

    /// Imports the files at paths (absolute) into the scene: image sequences
    /// are grouped unless flags hold kImportNoSequenceSearch; files that
    /// cannot be read are listed in one alert at the end.
    void import(std::vector<std::string> paths, QVGroup* group, const KWVector2<float>& position, bool dropped,
                std::uint32_t flags, const CMTime& time, QVSceneNode* insertionNode);
    /// What the last import could not bring in, in order.
    const std::vector<ImportFailure>& getLastImportFailures() const { return _lastImportFailures; }
    /// Replaces each path by itself or by every file of the image sequence it
    /// belongs to; unreadable paths and repeated sequence members are dropped.
    static std::vector<std::string> getAllSequences(const std::vector<std::string>& paths);
    /// Asks for files in an open panel (through the import hooks) and imports
    /// them; the panel's folder is remembered as the last import folder.
    void importFiles(std::uint32_t flags);
    /// The one-time finishing of a loaded project: graphics-memory check,
    /// missing media, the 32-bit media alert, the 3D text warning, a
    /// temporary theme; then the document is ready.
    void postLoad();
    /// Warns, at most once in kVRAMWarningInterval seconds, when the graphics
    /// memory is below what the scene settings recommend.
    void checkForSupportedConfig();
    /// Whether the window document's file lies in one of the system's
    /// template folders.
    bool isSystemTemplate() const;
    /// The system's template folders as set by setSystemTemplatePaths.
    static std::vector<std::string> getSystemTemplatePaths();

    /// The version rules, run when the root and the display version are
    /// read: abandons the reading of a newer file, marks an older one.
    void checkVersionForReadStream(KWSerializerReadStream& stream);

private:
    void createScene();
    void registerWithPreferences();
    void destroyScene();
    void recordChannel(const QVChannelBase* channel);
    bool refuseNewerFile(KWSerializerReadStream& stream, const KWString& versionText);
    void runHostCorrections();
    void convertViewerQualities(std::uint32_t antialiasing);

    QVScene* _scene = nullptr;
    KWString _description;
    std::vector<QVChannelRef> _capturedChannels;
    KWString _captureName;
    std::uint32_t _captureDepth = 0;
    bool _undoRegistered = false;
    bool _temporaryUndo = false;
    bool _plugInCallback = false;
    std::uint32_t _hostCorrectionLevel = 0;
    KWString _mediaSearchBase;
    KWString _theme;
    std::uint32_t _templateFlags = 0;
    std::uint64_t _exportToken = 0;
    std::unique_ptr<QVNotificationManager> _notificationManager;
    QVObjCDocument* _objCDocument = nullptr;
    bool _ready = false;
    std::unique_ptr<QVViewerState> _viewerStates[4];
    std::unique_ptr<QVCanvasState> _canvasState;
    std::unique_ptr<QVProjectPanelState> _projectPanelState;
    std::unique_ptr<QVTimelineState> _timelineState;
    std::unique_ptr<QVCurveEditorState> _curveEditorState;
    std::unique_ptr<QVInspectorState> _inspectorState;
    /// The reader of the "template" element, made at the first one read.
    std::unique_ptr<KWSerializer> _templateReader;
    std::uint32_t _majorVersion = kCurrentMajorVersion;
    std::uint32_t _minorVersion = kCurrentMinorVersion;
    KWString _displayVersion;
    bool _rendersUndisturbed = false;
    std::int32_t _mediaResolutionMode = 0;
    QVRigWidget* _rigWidgetInEdit = nullptr;
    std::vector<QVChannelRef> _ownModifiedChannels;
    QVDocumentType _documentType = kQVDocumentTypeComposition;
    bool _postLoadDone = false;

    std::uint64_t _preferenceHook = 0;
    bool _sceneBeingRead = false;
    bool _localizesContent = true;
    bool _newerFile = false;
    bool _hudAllowedOnEmptyScene = false;
    std::string _rootVersionText;
    KWString _readError;
    std::uint64_t _readErrorLine = 0;
    std::vector<QVLoadProblem> _loadReport;
    std::vector<ImportFailure> _lastImportFailures;
};
