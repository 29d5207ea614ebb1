#pragma once

#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FLClip;
class KWURL;
class QVFactoryBase;
class QVFootage;
class QVImageGenerator;
class QVObjectManipulator;
class QVPasteEntry;
class QVPasteList;
class QVDocument;
class QVScene;
class QVSceneNode;
class QVTransformNode;
namespace rt {
class Pasteboard;
}

/// The action of a drop-menu item, sent to the item's target.
using QVDropMenuSelector = std::function<void(const std::any& target)>;

/// One drop-menu choice that needs a parameter: sends its action to its
/// target with the parameter; keeps both alive while the menu holds it.
class QV_EXPORT QVDropMenuTarget {
public:
    using Action = std::function<void(const std::any& target, const std::any& param)>;
    QVDropMenuTarget(std::any target, Action selector, std::any param);
    void performDrop() const;
    const std::any& getTarget() const { return _target; }
    const std::any& getParam() const { return _param; }

private:
    std::any _param;
    std::any _target;
    Action _selector;
};

/// The process-wide drag-and-drop and paste service: every view that
/// accepts a drop fills a QVDropTargetInfo and hands it with the pasteboard
/// here. The manager validates the drop (and builds the drop menu where a
/// drop can mean several things), converts dropped files to footage in the
/// background, and performs the drop with one undo step. It also carries
/// the edit commands on scene objects: copy, cut, paste and delete.
///
/// Everything runs on the main thread, except the conversion thread, which
/// only reads the instance and its conversion fields.
class QV_EXPORT QVDragManager {
public:
    /// The single instance, made on first call; never freed.
    static QVDragManager& dragManager();

    QVDragManager();
    ~QVDragManager();
    QVDragManager(const QVDragManager&) = delete;
    QVDragManager& operator=(const QVDragManager&) = delete;

    // --- Drop menu ---------------------------------------------------------------------------

    rt::Pasteboard* dropMenuPasteboard() const { return _dropMenuPasteboard; }
    QVDropTargetInfo* dropMenuDropInfo() const { return _dropMenuDropInfo.get(); }
    void setDropMenuPasteboard(rt::Pasteboard* board) { _dropMenuPasteboard = board; }
    QVFootage* dropMenuFootage() const { return _dropMenuFootage; }
    void setDropMenuTarget(std::any redirect) { _dropMenuRedirect = std::move(redirect); }
    const std::any& dropMenuRedirect() const { return _dropMenuRedirect; }
    void clearDropMenu();
    /// Appends an item; an item without icon gets an empty icon, so that the
    /// six arrays keep matching indices.
    void addDropMenuItem(const KWString& mainText, const KWString& subText, const KWString& icon,
                         std::int32_t indentLevel, QVDropMenuSelector selector, std::any target);
    /// The same, the stored action being the performDrop of a new
    /// QVDropMenuTarget that holds (target, action, param).
    void addDropMenuItem(const KWString& mainText, const KWString& subText, const KWString& icon,
                         std::int32_t indentLevel, QVDropMenuTarget::Action selector, std::any target,
                         std::any param);
    std::size_t dropMenuItemCount() const { return _mainTextArray.size(); }
    /// Sends item index's action to its target.
    void chooseDropMenuItem(std::size_t index) const;
    const std::vector<KWString>& mainTexts() const { return _mainTextArray; }
    const std::vector<KWString>& subTexts() const { return _subTextArray; }
    const std::vector<KWString>& icons() const { return _iconArray; }
    const std::vector<std::int32_t>& indents() const { return _indentArray; }
    const std::vector<std::any>& targets() const { return _targetArray; }

    // --- Drop-menu actions: the menu's items call them. Each sets options of
    // the pending drop's record (dropMenuDropInfo), then prepares and
    // performs that drop with dropMenuPasteboard; true when it dropped
    // (false too without a pending drop).
    /// A shape stays a shape, a mask a mask: both conversions off.
    bool _copyShape();
    bool _copyMask();
    /// The dragged shape goes in as a mask / the dragged mask as a shape.
    bool _convertShapeToMask();
    bool _convertMaskToShape();
    /// A layered file's merged picture (layerChoice 0), all its layers (−1)
    /// or one layer.
    bool _mergeLayers();
    bool _loadAllLayers();
    bool _loadLayer(std::uint32_t layer);
    /// An image sequence as one clip, or as one still a frame.
    bool _loadSequence();
    bool _loadStills();
    /// Asks the pick-layer panel which layer of the menu's footage to take
    /// (its top layer chosen at first) and drops that; nothing when the
    /// panel is cancelled or there is no footage.
    bool _pickLayer();
    /// Drops the pending drop as it stands.
    bool _qualifiedDrop(const std::any& sender);
    /// The pick-layer panel's OK and Cancel: end the panel _pickLayer shows,
    /// taking the layer chosen in it or nothing; nothing when the panel is
    /// not up.
    void loadLayerDoOK(const std::any& sender);
    void loadLayerDoCancel(const std::any& sender);
    bool isPickingLayer() const { return _pickingLayer; }

    // --- Drops -------------------------------------------------------------------------------

    /// Waits for the conversion, reads the board's paste list (false when
    /// there is none) and lets the target prepare for it; _undoSet tells
    /// whether that preparation recorded an undo action.
    bool prepareForDragOperation(rt::Pasteboard& board, QVDropTargetInfo* info);
    /// performDrop with the pending drop menu's board.
    bool performDropWithInfo(QVDropTargetInfo* info);

    /// Whether the drop may happen and with which operation (0: refused);
    /// fills the record's contents, itemCount and dropRange and the drop
    /// menu.
    std::uint32_t validateDrop(rt::Pasteboard& board, QVDropTargetInfo* info);
    /// The plain drop: one undo group ("Undo Paste" for the general board,
    /// "Undo Drop" for another), the main drop routine, the references
    /// between the dropped objects fixed afterwards.
    bool performDrop(rt::Pasteboard& board, QVDropTargetInfo* info);

    /// Replaces the media of the record's target (an image element or an
    /// audio track, and its linked partner) by footage, splitting the target
    /// at the drop range for a timeline drop; one capture of changes.
    void performReplace(QVFootage* footage, QVDropTargetInfo* info);
    /// Cuts target where footage (placed at dropTime, at most dropDuration
    /// long) covers only part of it: head and tail keep the old media. The
    /// piece to take the new media, or null without overlap.
    QVSceneNode* performSplit(QVFootage* footage, KWTimeRange footageExtent, const CMTime& dropTime,
                              const CMTime& dropDuration, QVSceneNode* target, QVDocument* document);
    /// Splits or relinks the audio tracks linked to a split element at t.
    void splitLinkedAudio(QVSceneNode* element, QVSceneNode* copy, const CMTime& t, QVDocument* document);

    /// Called once after every entry was dropped.
    using DropCompletion = std::function<void()>;
    /// The main drop routine: turns list into changes of info->scene. False
    /// only when the user cancels the 3D question.
    bool performDrop(QVPasteList* list, QVDropTargetInfo* info, const KWString& undoDescription,
                     bool pasteOnlyDependents, std::map<std::uint32_t, std::uint32_t>* idReMap,
                     std::vector<QVObjectManipulator*>* addedObjects, const DropCompletion& completion);

    /// What a drop asks of the document's window: whether cameras or lights
    /// may make the scene 3D (type 0 asks for a camera, 1 for a light;
    /// answers 0 cancel, 1 keep the groups, 2 make them 3D), and isolating
    /// one element dragged within its own 3D scene. Unset, the question is
    /// put through the scene's own 3D conversion sheet and isolation is left
    /// to the canvas.
    struct DropWindowRequests {
        std::function<int(QVScene& scene, int type)> checkFor3DScene;
        std::function<void(QVSceneNode* node)> isolateObject;
    };
    void setDropWindowRequests(DropWindowRequests requests) { _windowRequests = std::move(requests); }

    /// What placing a dropped text layer needs of the text framework, which
    /// registers it when it loads: the width of the layer's paragraph
    /// bounds, centring its anchor point, and its layout method at time
    /// zero.
    struct TextLayerPlacement {
        std::function<double(QVSceneNode& layer)> paragraphWidth;
        std::function<void(QVSceneNode& layer)> centerAnchorPoint;
        std::function<int(QVSceneNode& layer)> layoutMethod;
    };
    static void setTextLayerPlacement(TextLayerPlacement placement);
    /// Where a text layer added without a drop point goes, and its anchor
    /// point centred for the layout method that wants it.
    static void placeAddedTextLayer(QVSceneNode& layer, const QVDropTargetInfo& info);

    /// The time offset of each dropped entry per library path ("" for
    /// none) and the centre of the dropped objects' translations.
    using Offsets = std::map<KWString, std::pair<CMTime, CMTime>>;
    void computeOffsets(Offsets& offsets, const QVPasteList& list, const QVDropTargetInfo& info, double center[3]);
    /// Counts the first light or camera of list (or of a group in it); false
    /// when there is none.
    bool checkForCamerasAndLights(const QVPasteList& list, int* numCameras, int* numLights) const;
    /// Places a new object (one that came from no scene) where the drop puts
    /// it, facing the record's camera, keeping its offset from the centre of
    /// the dropped objects; nothing is recorded as animation. ontoTarget:
    /// the object is dropped onto the record's target (else it was added to
    /// the scene).
    void placeDroppedObject(QVTransformNode* node, const QVDropTargetInfo& info, const double center[3],
                            bool ontoTarget, std::uint32_t dragFlags);

    // --- Dragging callbacks the views forward --------------------------------------------------

    /// The drop-menu window's side: whether the menu is due now (the pointer
    /// rested long enough and the window is not showing), and showing it
    /// at a point of the screen.
    struct DropMenuPresenter {
        std::function<void(std::uint32_t operation)> dragEntered;
        std::function<bool()> menuIsDue;
        std::function<void(double x, double y, const std::any& redirect, std::size_t itemCount)> show;
        std::function<void()> dragExited;
    };
    void setDropMenuPresenter(DropMenuPresenter presenter) { _presenter = std::move(presenter); }
    /// Starts the conversion; answers operation.
    std::uint32_t draggingEntered(rt::Pasteboard& board, QVDropTargetInfo* info, std::uint32_t operation);
    /// Answers operation; shows the drop menu when it has items and is due,
    /// at (x, y) on the screen, for a copy of the record.
    std::uint32_t draggingUpdated(rt::Pasteboard& board, QVDropTargetInfo* info, double x, double y,
                                  std::uint32_t operation);
    void draggingExited();

    // --- Edit commands -----------------------------------------------------------------------

    /// Copies the selected objects of the current document (with what they
    /// reference) to board (null: the general pasteboard).
    void copy(rt::Pasteboard* board);
    /// Adds copies of the nodes that node id references to list's linked
    /// entries, skipping those copied already.
    static void copyObjectsReferencedBy(std::uint32_t id, QVScene* scene, QVPasteList* list,
                                        std::vector<std::uint32_t>* copiedIDs);
    /// copy, then deletes the selection under "Undo Cut".
    void cut(rt::Pasteboard* board, std::uint32_t flags);
    /// Pastes board's paste list onto each selected object when all accept
    /// it, else where the board's content calls for.
    void paste(QVDropTargetInfo* info, rt::Pasteboard* board);
    /// Whether paste would do anything.
    bool validatePaste(QVDropTargetInfo* info, rt::Pasteboard* board);
    /// Deletes the objects of a dragged paste list (a drag that ends with
    /// the delete operation).
    bool performDelete(rt::Pasteboard& board, QVDropTargetInfo* info);

    /// A record for the paste commands: no drop point, not at the view's
    /// centre, the copy operation, the current document's scene.
    static QVDropTargetInfo pasteDropInfo();

    // --- Conversion of dropped files ---------------------------------------------------------

    /// Starts converting the board's file names (or paste list) to footage
    /// on the conversion thread.
    void convertPasteboard(rt::Pasteboard& board, bool createClips);
    /// Waits for the running conversion (at most the wait limit); on a
    /// time-out the conversion is cancelled and its results are not used.
    void waitForConversionToComplete(rt::Pasteboard& board, bool createClips);
    bool isConvertingPasteboard() const { return _convertingPasteboard.load(std::memory_order_acquire); }
    /// Opens one file for the conversion (0: opened; 12: open it on the main
    /// thread); the media library's open unless replaced (tests).
    using ConversionOpener = std::function<std::int32_t(const KWURL& url, std::shared_ptr<FLClip>& clip)>;
    void setConversionOpener(ConversionOpener opener);
    /// How long a wait polls the running conversion, in milliseconds (30 s).
    void setConversionWaitLimit(int milliseconds);
    /// The identifiers of the footage the conversions opened or tried.
    std::vector<std::uint32_t> convertedClips() const;

    // --- What the last examined paste list holds ---------------------------------------------

    bool isPastingOnlyAudioTracks() const { return _pastingOnlyAudioTracks; }
    bool isPastingOnlyLightsOrCameras() const { return _pastingOnlyLightsOrCameras; }
    bool isPastingOnlyFootage() const { return _pastingOnlyFootage; }
    /// Sets the three flags from list.
    void examinePasteList(const QVPasteList* list);
    bool isUndoSet() const { return _undoSet; }

    /// Adds the folders of an entry's two paths (its file and its library
    /// item) to `folders`, for the missing-media search: none empty, "/" or
    /// already listed.
    static void addSearchDirectories(std::vector<std::string>& folders, const QVPasteEntry& entry);

private:
    // --- The steps of validateDrop, in order ---------------------------------------------------

    struct DropValidation;
    /// The record's drop range: the latest start offset and the summed
    /// durations of the list's entries.
    void computeDropRange(const QVPasteList& list, QVDropTargetInfo& info);
    /// Each entry's answer, counted by kind; false when an entry refuses the
    /// drop or answers other than the entries before it.
    bool validateDropEntries(const QVPasteList& list, QVDropTargetInfo& info, DropValidation& tally);
    /// The target's own check of object (0 without a target or for a loose
    /// shape dropped outside the layer list onto no group).
    std::uint32_t targetDropAnswer(QVDropTargetInfo& info, QVFactoryBase& object, DropValidation& tally) const;
    /// Counts object by kind and adds what it is to the record's contents;
    /// may clear answer (a group where none may go). False: object refuses
    /// the drop.
    bool classifyDropEntry(QVDropTargetInfo& info, QVFactoryBase& object, std::uint32_t& answer,
                           DropValidation& tally) const;
    /// The answer of a scene node its target did not answer for: a move
    /// within a 3D scene, a plain addition, or nothing. False: the node
    /// refuses the drop.
    bool checkDroppedSceneNode(QVDropTargetInfo& info, QVFactoryBase& object, std::uint32_t& answer,
                               DropValidation& tally) const;
    /// Whether the entries agree in kind and their sound and picture suit
    /// the target.
    bool dropEntriesAgree(const QVDropTargetInfo& info, const DropValidation& tally) const;
    /// One footage item onto an element that permits replacing it replaces
    /// the element's media (the link operation).
    void offerDropReplace(QVDropTargetInfo& info, const DropValidation& tally, std::uint32_t& common) const;
    /// The menu of one shape or mask dropped from the layer list onto a
    /// group, replicator, emitter or shape; true when the drop is one.
    bool addShapeDropMenu(const QVDropTargetInfo& info, const DropValidation& tally, std::uint32_t common);
    /// The menu of layered footage, of footage with few sound channels, or
    /// of new image sequences.
    void addFootageDropMenu(const QVDropTargetInfo& info, const DropValidation& tally);

    // --- The steps of the main drop routine, in order ------------------------------------------

    struct DropRun;
    struct DropEntry;
    /// The answer to the 3D question for cameras and lights dropped into scene.
    int askFor3DScene(QVScene& scene, int type) const;
    /// Counts the cameras and lights of the list and asks whether the scene
    /// becomes 3D; false: the user cancelled.
    bool settle3DScene(DropRun& run);
    /// The end of a drop: missing media searched for, else the alerts.
    void finishDrop(DropRun& run) const;
    /// The folders of an entry's files, for the missing-media search.
    static void addSearchDirectories(DropRun& run, const QVPasteEntry& entry);
    /// A layer of a layered file hands its layer footage to the scene; true
    /// when the entry was such a layer.
    bool unpackFootageLayer(DropRun& run, DropEntry& entry) const;
    /// The time the drop starts at: the record's, or else the start of the
    /// scene (by preference or while playing) or its current time.
    CMTime dropTimeOf(const QVDropTargetInfo& info) const;
    /// Drops the entries of pass 1 (the list's) or 2 (the objects they
    /// depend on). False: the routine ends here (an element moved within
    /// its own 3D scene).
    bool performDropPass(DropRun& run, int pass);
    /// Reads pasteEntry into entry; false to skip it (no object, or footage
    /// without a clip that is no media item).
    bool setUpDropEntry(DropRun& run, QVPasteEntry* pasteEntry, int pass, DropEntry& entry) const;
    /// Whether the entry is one element dragged within its own 3D scene,
    /// which the canvas isolates.
    bool isolatesIn3DScene(const DropRun& run, const DropEntry& entry) const;
    /// Copies an object the board owns or another scene holds (into
    /// entry.copy), else uses it as it stands; false: no copy could be made
    /// or a filter has nowhere to go.
    bool copyOrUseDropEntry(DropRun& run, DropEntry& entry) const;
    /// Deletes the entry's copy, if it made one, and forgets it as added.
    void discardDropCopy(DropRun& run, DropEntry& entry) const;
    /// Linked footage reuses an equal item of the scene; true when it did.
    bool reuseLinkedFootage(DropRun& run, DropEntry& entry) const;
    /// A linked object the scene already holds is reused; true when it was.
    bool reuseLinkedObject(DropRun& run, DropEntry& entry) const;
    /// Footage among other objects becomes a media item of the scene; true
    /// when the entry was such footage.
    bool addFootageAsMediaItem(DropRun& run, DropEntry& entry) const;
    /// Where the entry goes: onto the target, imported as a layer, or added
    /// or reordered, then selected.
    void placeDropEntry(DropRun& run, DropEntry& entry, int pass);
    /// Replaces the target's media or drops the entry onto the target.
    void dropOntoTarget(DropRun& run, DropEntry& entry);
    /// Footage becomes a layer in the target, 360 or parent group.
    void importFootageAsLayer(DropRun& run, QVFootage& footage) const;
    /// Each frame of an image sequence becomes a footage item and a layer of
    /// its own.
    void importFootageAsStills(DropRun& run, QVFootage& footage, std::uint32_t flags) const;
    /// A node of the scene moves to the record's parent or to the top.
    void reorderDroppedNode(DropRun& run, QVSceneNode& node) const;
    /// A node is shifted to the drop time, fitted into the drop range and
    /// added; false when nothing took it in (its copy is discarded).
    bool addDroppedNode(DropRun& run, DropEntry& entry, int pass);
    /// The drag flags a shape dropped from the layer list onto the target
    /// adds: 0x8 to go in as a mask of a group, 0x10 to become a mask of an
    /// element.
    static std::uint32_t shapeDropFlags(const QVDropTargetInfo& info, const QVFactoryBase* instance);
    /// A dropped generator keeps to the scene's time range and starts
    /// unscaled (and at the centre when so placed).
    void fitDroppedGenerator(DropRun& run, QVImageGenerator& generator) const;
    /// The one dropped node of pass 1 is selected; more announce a change.
    void selectDroppedNode(DropRun& run, QVSceneNode& node, int pass) const;

    /// What a drop-menu choice sets on the pending record before the drop.
    enum class DropMenuChoice {
        copyShape,
        copyMask,
        shapeToMask,
        maskToShape,
        mergeLayers,
        allLayers,
        sequence,
        stills,
        pickLayer
    };
    /// The item's action: the drop-menu action of that choice.
    QVDropMenuSelector dropMenuAction(DropMenuChoice choice);
    /// Prepares and performs the pending drop (false without one).
    bool performDropMenuDrop();
    /// The items of the layers of one layered footage file.
    void addLayerItems(QVFootage& footage);
    /// What the conversion thread starts from, taken on the main thread.
    struct ConversionStart {
        rt::Pasteboard* board = nullptr;
        bool createClips = false;
        bool haveScene = false;
        CMTime frameDuration = kCMTimeZero;
        CMTime currentTime = kCMTimeZero;
        CMTime stillDuration = kCMTimeZero;
        KWTimeRange sceneRange;
        bool dropAtZero = false;
    };
    ConversionStart conversionStart(rt::Pasteboard& board, bool createClips);
    QVSceneNode* makeTextLayer(const ConversionStart& start, const std::string& path);
    void doConvertPasteboard(const ConversionStart& start);
    std::int32_t openForConversion(const KWURL& url, std::shared_ptr<FLClip>& clip);
    bool isConvertedClip(std::uint32_t id) const;
    void addConvertedClip(std::uint32_t id);
    void clearConvertedClips();
    /// Gives the footage of the board's paste list what the conversion
    /// opened for it. Main thread only, after the thread is joined: the
    /// thread opens clips but never writes an object the main thread reads
    /// while it validates the drag.
    void applyConvertedFootage(rt::Pasteboard& board);
    /// Clears the what-it-holds flags that object contradicts.
    void examineForConversion(QVFactoryBase* object);

    std::vector<QVDropMenuSelector> _selectorArray;
    std::vector<std::any> _targetArray;
    std::vector<KWString> _mainTextArray;
    std::vector<KWString> _subTextArray;
    std::vector<KWString> _iconArray;
    std::vector<std::int32_t> _indentArray;
    std::unique_ptr<QVDropTargetInfo> _dropMenuDropInfo;
    rt::Pasteboard* _dropMenuPasteboard = nullptr;
    QVFootage* _dropMenuFootage = nullptr;
    bool _pickingLayer = false;
    std::any _dropMenuRedirect;
    DropMenuPresenter _presenter;
    DropWindowRequests _windowRequests;
    std::thread _convertThread;
    std::atomic<bool> _convertingPasteboard{false};
    /// Set by a wait that gave up: the thread stops between files and hands
    /// nothing over.
    std::atomic<bool> _convertCancelled{false};
    bool _convertingFilenames = false;
    std::atomic<bool> _convertOnMainThread{false};
    ConversionOpener _opener;
    int _waitLimitMilliseconds = 30000;
    mutable std::mutex _convertedClipsLock;
    bool _undoSet = false;
    bool _pastingOnlyAudioTracks = false;
    bool _pastingOnlyLightsOrCameras = false;
    bool _pastingOnlyFootage = false;
    std::unique_ptr<std::vector<std::uint32_t>> _convertedClips;
    /// What the thread opened for footage already on the board, by instance
    /// ID, waiting for the main thread (under `_convertedClipsLock`).
    struct ConvertedFootage {
        std::uint32_t instanceID = 0;
        KWString name;
        std::shared_ptr<FLClip> clip;
    };
    std::vector<ConvertedFootage> _convertedFootage;
};
