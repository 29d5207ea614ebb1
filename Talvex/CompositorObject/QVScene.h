#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVLockingScene.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVSceneIterator.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWRenderModel.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSingleton.h>
#include <kernwell/KWSpinLock.h>
#include <kernwell/KernwellFwd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class QVCPPObserver;
class QVCurveSetListSerializer;
class QVChannelBase;
class QVChannelFolder;
class QVDocument;
class QVElement;
class QVAudioTrack;
class QVFootage;
class QVRenderState;
class QVTransformNode;
struct FLAudioDescription;
struct FLFrameRequest;
struct FLVideoDescription;
enum QVDocumentType : std::uint32_t;
class QVExportSettings;
class QVGroup;
class QVGuideSet;
class QVNBAudioPrefetchJob;
class QVPublishSettings;
class QVRenderManager;
class QVRenderState;
class QVSceneNode;
class QVSceneSettings;
namespace Rasterine {
class Context;
}
class QVTimeMarkerSet;
class VxCamera;

// Used by the scene render graph (o26group).
class QVRenderGraphState;
class VxGraphBuilder;
class VxLightSet;

// Used by the canvas, playback and media-upkeep block (cmdcanvas).
class KWURL;
class QVRenderParams;
class VxGroup;
class QVRenderState;
class QVTransformNode;
class RBPrerollSync;
class RBScheduleToken;
namespace rt {
class UndoManager;
}
/// One frame to show and the media times it needs (token scheduling).
using QVTokenRequest = std::pair<CMTime, std::vector<CMTime>>;
using QVTokenRequestList = std::vector<QVTokenRequest>;
using QVScheduleTokenList = std::vector<RBScheduleToken*>;

/// The composition of one document: the root-level scene nodes (and through
/// them the whole tree), every object of the project by object ID, the
/// settings, time ranges, selection, solo and locks, the dependency graph and
/// the locking groups built from it, and the colour settings every render
/// reads.
///
/// Edits run on the main thread. Render threads may resolve object IDs
/// (getObject, getNode: the node map has its own mutex) and walk the tree
/// while it does not change.
class QV_EXPORT QVScene : public KWSerializer,
                          public QVRenderNode,
                          public QVManipulatorScene,
                          public QVLockingScene {
public:
    // --- Object registry ------------------------------------------------------------

    /// Every registered object by ID, with a one-entry lookup cache. An ID once
    /// entered stays (removal nulls its object). Every operation holds the
    /// map's mutex.
    ///
    /// The entries lie in two runs of parallel arrays: the lower run in
    /// ascending ID order, and above all of it the upper run kept in
    /// descending order. Ordinary IDs are handed out counting up and the
    /// built-in behaviours' IDs counting down from the top of the range, so
    /// both arrive at the open end of their run and an insert moves nothing.
    class QV_EXPORT QVNodeMap {
    public:
        QVNodeMap();
        ~QVNodeMap();
        QVNodeMap(const QVNodeMap&) = delete;
        QVNodeMap& operator=(const QVNodeMap&) = delete;

        /// The position of the ID, or where it would be inserted.
        std::int32_t getNode(std::uint32_t id);
        /// The object under the ID, or null; repeated lookups of one ID (hits
        /// or misses) answer from the cache.
        QVObjectManipulator* operator[](std::uint32_t id);
        /// Inserts or replaces the entry of the object's ID (raising the
        /// global ID generator above it first).
        void setNode(QVObjectManipulator* object);
        /// Nulls the entry of the object's ID.
        void removeNode(QVObjectManipulator* object);
        /// Nulls the entry of the ID when it holds `object`; answers whether it
        /// did.
        bool removeNodeIfOwner(std::uint32_t id, const QVObjectManipulator* object);
        /// Adds 1000 entries of room.
        void grow();
        /// Every stored pointer in ID order, nulls included.
        std::vector<QVObjectManipulator*> getAllNodes();
        /// Prints the map through the base library's print function.
        void debugDump();
        /// Every entry (ID and object, null for a removed one) in ID order.
        std::vector<std::pair<std::uint32_t, QVObjectManipulator*>> getEntries();

        std::int32_t count();
        /// The room counted in steps of 1000 entries (grown by a step when full).
        std::int32_t capacity();
        /// How many entries inserts have moved to make room, in all.
        std::uint64_t movedByInserts();

    private:
        /// Where an ID lies: in the upper run or not, its index in that run,
        /// and whether it is entered.
        struct Place {
            bool upper = false;
            std::size_t index = 0;
            bool found = false;
        };
        Place locate(std::uint32_t id) const;
        std::int32_t countLocked() const;
        /// The ID and object at position i of the whole map in ID order.
        std::pair<std::uint32_t, QVObjectManipulator*> entryAt(std::size_t i) const;
        void growLocked();

        std::vector<std::uint32_t> _ids;
        std::vector<QVObjectManipulator*> _objects;
        std::vector<std::uint32_t> _upperIDs;
        std::vector<QVObjectManipulator*> _upperObjects;
        std::uint64_t _moved = 0;
        std::int32_t _capacity = 0;
        std::uint32_t _cachedID = 0;
        QVObjectManipulator* _cachedObject = nullptr;
        KWMutex _mutex;
    };

    // --- Walk types ----------------------------------------------------------------------

    using iterator = QVObject::iterator_t<QVSceneNode>;
    using reverse_iterator = QVObject::iterator_t<QVSceneNode, true>;
    using sel_iterator = QVObject::iterator_t<QVSceneNode, false, QVObject::selectedValidator>;
    using reverse_sel_iterator = QVObject::iterator_t<QVSceneNode, true, QVObject::selectedValidator>;
    using all_iterator = QVObject::all_iterator_t<false>;
    using all_sel_iterator = QVObject::all_iterator_t<true>;
    using reverse_all_iterator = QVObject::reverse_all_iterator_t<false>;
    using reverse_all_sel_iterator = QVObject::reverse_all_iterator_t<true>;

    /// Scene flag word.
    enum : std::uint32_t {
        kFlagRecordWhilePlaying = 0x1,
        kFlagRecordingOption1 = 0x2,
        kFlagRecordingOption2 = 0x4,
        kFlagGuidesLocked = 0x8,
        kFlagDependenciesSuspended = 0x10,
        kFlagSoloActive = 0x20,
        kFlagPlaying = 0x80,
        /// Not inherited by a copied scene.
        kFlagsNotCopied = 0x197,
    };

    /// The scene's root channel ID.
    static constexpr std::uint32_t kRootChannelID = 9999;

    // --- Construction ------------------------------------------------------------------

    /// A new scene holding only the project node and an empty marker set.
    explicit QVScene(QVDocument* document);
    /// A scene with the other's settings, ranges, flags (less the
    /// preference-derived and transient bits) and render model, and a fresh
    /// project node; the document fills it.
    QVScene(const QVScene& other, QVDocument* document);
    QVScene& operator=(const QVScene&) = delete;
    /// Cancels optical-flow analyses, deletes the locking groups and the
    /// render manager, then unregisters and deletes the root nodes one by one.
    ~QVScene() override;

    QVDocument* getDocument() const { return _document; }
    void setDocument(QVDocument* document) { _document = document; }
    QVSceneSettings& getSettings() { return *_settings; }
    const QVSceneSettings& getSettings() const { return *_settings; }
    QVPublishSettings* getPublishSettings() { return _publishSettings.get(); }
    /// Fills a scene made by the copy constructor with copies of the other
    /// scene's root nodes (the project node's copy replaces the fresh one),
    /// then recomputes the dependencies.
    void fillFromCopy(const QVScene& other);
    QVChannelObjectRoot* getRootChannel() { return &_rootChannel; }
    const QVChannelObjectRoot* getRootChannel() const { return &_rootChannel; }
    /// Read by playback's scheduler thread while the canvas installs the
    /// manager on the main thread.
    QVRenderManager* getRenderManager() const { return _renderManager.load(std::memory_order_acquire); }
    /// Installs the render manager, which the scene then owns (the previous
    /// one is deleted).
    void setRenderManager(QVRenderManager* manager);
    /// Aborts the pending renders of the render manager, when there is one.
    void abortRenders(bool includeRunning);
    /// Aborts every render of the scene, running ones too, and waits until no
    /// render job reads the scene any more (not on a render worker).
    void abortRendersAndWait();

    // --- Registry (4.101) --------------------------------------------------------------

    QVObjectManipulator* getObject(std::uint32_t id);
    QVSceneNode* getNode(std::uint32_t id);
    void registerNode(QVSceneNode* node);
    /// Registers a node about to join one of the scene's trees, before it is
    /// placed there, and tells the scene's objects nothing yet: a build on
    /// another thread that meets the node in its list then finds it whole
    /// (registered, its scene hooks run). `didPlaceRegisteredNode` tells them
    /// once the node is placed.
    void registerNodeBeforePlacing(QVSceneNode* node);
    void didPlaceRegisteredNode();
    void registerObject(QVObjectManipulator* object);
    void unregisterNode(QVSceneNode* node);
    void unregisterObject(QVObjectManipulator* object);
    QVNodeMap& getNodeMap() { return _nodeMap; }
    /// Objects met while loading whose ID another object held.
    const std::vector<QVObjectManipulator*>& getDuplicateIDObjects() const { return _duplicateIDObjects; }
    void clearDuplicateIDObjects() { _duplicateIDObjects.clear(); }
    void setUnrenderedElements(const std::set<QVElement*>& elements);
    const std::set<QVElement*>& getUnrenderedElements() const { return _unrenderedElements; }
    void sceneDidChange();
    void destroyAllPlugins();

    bool isLoading() const { return _isLoading; }
    void setIsLoading(bool loading) { _isLoading = loading; }
    bool isCopying() const { return _isCopying; }
    void setIsCopying(bool copying) { _isCopying = copying; }
    bool isBeingDestroyed() const { return _beingDestroyed; }
    bool getRenderedImageRequested() const { return _renderedImageRequested; }
    void setRenderedImageRequested(bool requested) { _renderedImageRequested = requested; }
    std::uint32_t getLoadedCurrentObjectID() const { return _loadedCurrentObjectID; }
    void setLoadedCurrentObjectID(std::uint32_t id) { _loadedCurrentObjectID = id; }
    bool getMemoryPurged() const { return _memoryPurged.load(std::memory_order_relaxed); }
    void setMemoryPurged(bool purged) { _memoryPurged.store(purged, std::memory_order_relaxed); }
    /// Swaps the low-memory mode atomically; answers the previous value.
    bool exchangeDesperationMode(bool on) { return _desperationMode.exchange(on); }
    bool getDesperationMode() const { return _desperationMode.load(); }
    std::int32_t getHostKind() const { return _hostKind; }
    void setHostKind(std::int32_t kind) { _hostKind = kind; }
    /// Read by media scheduling on render threads while the plug-in host
    /// sets it from its connection handling: atomic.
    bool hasMisbehavingPlugins() const { return _hasMisbehavingPlugins.load(); }
    void setHasMisbehavingPlugins(bool value) { _hasMisbehavingPlugins.store(value); }
    std::set<std::uint32_t>& getInvalidFreezeNodeIDs() { return _invalidFreezeNodeIDs; }
    bool getHas3DObjectsCache() const { return _has3DObjectsCache; }
    void setHas3DObjectsCache(bool value) { _has3DObjectsCache = value; }

    // --- Root nodes, walks, selection and solo (4.102) -----------------------------------

    void addRootNode(QVSceneNode* node);
    void addRootNodeAfter(QVSceneNode* node, QVSceneNode* reference);
    void addRootNodeBefore(QVSceneNode* node, QVSceneNode* reference);
    void removeRootNode(QVSceneNode* node);
    bool isRootNode(QVSceneNode* node) const;
    QVSceneNode* getRootNode(std::uint32_t index);
    QVSceneNodeList& getRootNodes() { return _rootNodes; }
    QVSceneNodeList::iterator begin_descendants() { return _rootNodes.begin(); }
    QVSceneNodeList::iterator end_descendants() { return _rootNodes.end(); }

    iterator begin() { return iterator(QVObject::startOf(_rootNodes, nullptr)); }
    iterator end() { return iterator(QVObject::endOf(_rootNodes, nullptr)); }
    reverse_iterator rbegin() { return reverse_iterator::last(QVObject::endOf(_rootNodes, nullptr)); }
    reverse_iterator rend() { return reverse_iterator(QVObject::endOf(_rootNodes, nullptr)); }
    sel_iterator begin_sel() { return sel_iterator(QVObject::startOf(_rootNodes, nullptr)); }
    sel_iterator end_sel() { return sel_iterator(QVObject::endOf(_rootNodes, nullptr)); }
    reverse_sel_iterator rbegin_sel() { return reverse_sel_iterator::last(QVObject::endOf(_rootNodes, nullptr)); }
    reverse_sel_iterator rend_sel() { return reverse_sel_iterator(QVObject::endOf(_rootNodes, nullptr)); }
    all_iterator begin_all() { return all_iterator(QVObject::startOf(_rootNodes, nullptr)); }
    all_iterator end_all() { return all_iterator(QVObject::endOf(_rootNodes, nullptr)); }
    all_sel_iterator begin_all_sel() { return all_sel_iterator(QVObject::startOf(_rootNodes, nullptr)); }
    all_sel_iterator end_all_sel() { return all_sel_iterator(QVObject::endOf(_rootNodes, nullptr)); }
    reverse_all_iterator rbegin_all() { return reverse_all_iterator::last(QVObject::endOf(_rootNodes, nullptr)); }
    reverse_all_iterator rend_all() { return reverse_all_iterator(QVObject::endOf(_rootNodes, nullptr)); }
    reverse_all_sel_iterator rbegin_all_sel()
    {
        return reverse_all_sel_iterator::last(QVObject::endOf(_rootNodes, nullptr));
    }
    reverse_all_sel_iterator rend_all_sel() { return reverse_all_sel_iterator(QVObject::endOf(_rootNodes, nullptr)); }
    /// Every node whose dynamic type is T (or derives from it), pre-order.
    template <class T>
    QVObject::iterator_t<T> begin_t()
    {
        return QVObject::iterator_t<T>(QVObject::startOf(_rootNodes, nullptr));
    }
    template <class T>
    QVObject::iterator_t<T> end_t()
    {
        return QVObject::iterator_t<T>(QVObject::endOf(_rootNodes, nullptr));
    }
    /// Every node the validator yields, entering the nodes it lets in.
    template <class V>
    QVObject::iterator_t<QVSceneNode, false, V> begin_v()
    {
        return QVObject::iterator_t<QVSceneNode, false, V>(QVObject::startOf(_rootNodes, nullptr));
    }
    template <class V>
    QVObject::iterator_t<QVSceneNode, false, V> end_v()
    {
        return QVObject::iterator_t<QVSceneNode, false, V>(QVObject::endOf(_rootNodes, nullptr));
    }

    void selectObject(QVObjectManipulator* object, bool addToSelection, bool keepActiveLayer);
    void deselectObject(QVObjectManipulator* object);
    void clearSelection();
    void setCurrentObject(QVSceneNode* node);
    QVSceneNode* getCurrentObject() const { return _currentObject; }
    void setActiveLayer(QVGroup* layer) { _activeLayer = layer; }
    QVGroup* getActiveLayer() const { return _activeLayer; }
    bool isAnyObjectSelected();
    bool areMultipleObjectsSelected();
    void clearSelectionThenCallBlockThenRestoreSelection(const std::function<bool()>& block);
    void addKeyframeToLastModified();
    void startCaptureModifiedChannels(const KWString& undoName);
    void endCaptureModifiedChannels();

    void solo(QVSceneNode* node, bool addToSolo);
    void clearSolos();
    void updateSoloFlag();

    // --- Time, ranges, flags, locks and colour (4.103) ------------------------------------

    void setFlag(std::uint32_t bits) { _flags |= bits; }
    void resetFlag(std::uint32_t bits) { _flags &= ~bits; }
    bool testFlag(std::uint32_t bits) const { return (_flags & bits) != 0; }
    std::uint32_t getFlags() const { return _flags; }

    CMTime getFrameDuration() const override;
    CMTime getTimeForFrame(double frame) const;
    CMTime getTimeForSample(double sample) const;
    void incrementFrame(CMTime& time) const;
    double getDisplayRate(const CMTime& time) const;
    void setCurrentTime(const CMTime& time) { _currentTime = time; }
    CMTime getCurrentTime() const override { return _currentTime; }
    void setTimeRange(const KWTimeRange& range);
    const KWTimeRange& getTimeRange() const { return _timeRange; }
    // The play ranges and the saved play mode are read by playback's
    // scheduler thread while the interface changes them: each is handed out
    // as a copy taken under one lock, so a reader sees a mode and its range
    // together.
    KWTimeRange getPlayRange() const;
    void setPlayRange(const KWTimeRange& range);
    KWTimeRange getPlayAroundRange() const;
    void setPlayAroundRange(const KWTimeRange& range);
    std::int32_t getSavedPlayMode() const { return _savedPlayMode.load(std::memory_order_acquire); }
    void setSavedPlayMode(std::int32_t mode);

    void getSceneBounds(KWRect<double>* rect) const;
    double getPixelAspectRatio() const;
    /// The matrix that maps world coordinates to the scene's film space
    /// (canvas pixels centred on the origin) as seen through camera. Without
    /// a camera, a default camera whose filmback is the scene's size and
    /// whose pixel aspect ratio is the scene's is used. The identity when the
    /// camera cannot compute its matrices.
    KWMatrix44Tmpl<double> calcWorldToFilmSpaceMatrixForCamera(const VxCamera* camera) const;
    void setPixelAspectRatio(double ratio);
    double getTargetDisplayAspectRatio() const;
    bool setTargetDisplayAspectRatio(double ratio, bool fromRig, bool* changed);

    bool isLocked() const;
    void lock();
    void unlock();
    void getLockedAncestorsIncludingSelf(QVSceneNode* node, std::set<std::uint32_t>* ids);
    void unlockIncludingAncestorsThenCallBlockThenRestoreLocks(QVSceneNode* node, const std::function<void()>& block);

    void getExportSettings(QVExportSettings& out) const;
    void setExportSettings(const QVExportSettings* in);
    /// The scene's own export settings, for editors that change them in place
    /// (the share's render-settings tab).
    QVExportSettings& getExportSettingsRef() { return *_exportSettings; }
    void copyExportSettings(QVExportSettings& to, const QVExportSettings* from) const;
    /// Export settings as the document's current viewer renders: its
    /// resolution, colour mode 1, its render quality with the text quality,
    /// resampling and shape switches it shows; the option fields that follow
    /// take 2. Without a document or viewer `out` is left as it is.
    void getSceneSettings(QVExportSettings& out) const;
    void publishChannel(const QVChannelBase* channel, bool publish);
    bool isChannelPublished(const QVChannelBase* channel) const;

    KWWorkingGamutValue getWorkingGamut() const;
    void setWorkingGamut(KWWorkingGamutValue gamut);
    KWColorGamutValue getViewGamut() const;
    void setViewGamut(KWColorGamutValue gamut);
    KWColorGamutValue getSanitizedViewGamut() const;
    const KWRenderModel& getRenderModel() const { return _renderModel; }
    void setRenderModel(const KWRenderModel& model) { _renderModel = model; }
    KWColorSpaceHandle getWorkingColorSpace() const override;
    double getBlendingGamma() const override;

    void incNum3DTextObjects() { ++_num3DTextObjects; }
    void decNum3DTextObjects() { --_num3DTextObjects; }
    bool has3DTextObjects() const { return _num3DTextObjects > 0; }
    std::int32_t num3DTextObjects() const { return _num3DTextObjects; }

    void addSimulator(QVCPPObserver* simulator);
    void removeSimulator(QVCPPObserver* simulator);
    void invalidateSimulatorCaches();
    /// The simulators registered, in the order they were added.
    std::vector<QVCPPObserver*> getSimulators() const;

    /// Marks every node changed.
    void dirty();
    /// Zeroes the scene's static hash.
    void invalidateStaticHash() override;
    const KWHash128& getStaticHashValue() const { return _staticHash; }
    /// Forwards to the document (which aborts pending renders and records the
    /// channel while a capture is open).
    void willModifyChannel(const QVChannelBase* channel, std::uint32_t flags);
    /// ORs the flags into the document's pending notifications.
    void postNotification(std::uint32_t flags) override;

    // --- Dependencies and locking groups (4.104) --------------------------------------------

    /// Records that dependantID depends on id. An edge stays while any of its
    /// reasons does: each reference channel that names the object (`via`,
    /// recorded once however often it is added), the containment of one
    /// object in another, and every addition without a channel (counted).
    void addNodeDependency(std::uint32_t id, std::uint32_t dependantID, const QVChannelBase* via = nullptr);
    /// Takes one reason away: the reference channel `via`, or one addition
    /// without a channel.
    void removeNodeDependency(std::uint32_t id, std::uint32_t dependantID, const QVChannelBase* via = nullptr);
    void addAllDependencies(QVSceneNode* node);
    void addAllDependencies(QVChannelFolder* folder, std::uint32_t id);
    void removeAllDependencies(std::uint32_t id);
    void removeAllDependencies(QVChannelFolder* folder, std::uint32_t id);
    void removeAllDependencies(QVSceneNode* node);
    void recalcDependencies();
    /// The IDs that depend on id (owned by the graph), or null.
    const std::set<std::uint32_t>* getDependantNodes(std::uint32_t id) const;
    void getReferencedNodes(std::uint32_t id, std::set<std::uint32_t>* out) const;
    void getImmediatelyReferencedNodes(std::uint32_t id, std::set<std::uint32_t>* out) const;
    /// The static hashes of the nodes the object `id` refers to directly,
    /// added up in ID order; nodes already in `visited` are left out.
    KWHash128 getReferencedNodesStaticHash(std::uint32_t id, KWSerializerWriteStream& stream, QVObjectList& visited);
    /// Their state hashes at the parameters' time, the same way; a child of
    /// `activeParent` counts only while it is active at that time.
    KWHash128 getReferencedNodesHashForState(std::uint32_t id, KWSerializerWriteStream& stream,
                                             const QVRenderParams& params, QVObjectList& visited,
                                             const QVSceneNode* activeParent = nullptr);
    void getCloneNodes(std::uint32_t id, std::set<std::uint32_t>* out);
    void removeFromCloneNodes(std::uint32_t id, std::set<std::uint32_t>* out);
    void cleanUpCloneNodes(const std::vector<std::uint32_t>& ids, std::set<std::uint32_t>* out);
    /// How many reasons the edge id → dependantID has (0: no edge).
    std::uint32_t getDependencyCount(std::uint32_t id, std::uint32_t dependantID) const;
    const std::map<std::uint32_t, std::set<std::uint32_t>>& getDependencyGraph() const { return _dependencyGraph; }

    void computeLockDependencies();
    void clearLockingGroups();
    bool getLockDependenciesEnabled() const { return _lockDependenciesEnabled; }
    /// Off: computeLockDependencies does nothing (while work that must not
    /// disturb the scene's locking runs; the caller puts it back).
    void setLockDependenciesEnabled(bool on) { _lockDependenciesEnabled = on; }

    // --- Project-file element (written and read by the scene-file code) ---------------------

    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    /// The repair of an object read with an ID another object holds: every
    /// object root in the folder's tree (the folder included) whose ID the
    /// node map gives to another object takes a fresh ID, and the references
    /// inside its object follow. Nothing for null.
    void renumberObjectsWithDuplicateIDs(QVChannelFolder* folder);
    /// Forgets the object among those read with a taken ID (an object that
    /// dies, or takes another ID, before reading ends).
    void removeObjectFromLoadObjectsWithDuplicateIDs(QVObjectManipulator* object);
    /// With recount, whether the tree holds a camera or a light (the answer
    /// is kept); without, the kept answer.
    bool has3DObjects(bool recount);
    /// Fills the curve sets from the open curve editor; without a document
    /// or a window document they stay as they are.
    void getCurveSetListFromCurveEditor();
    QVGuideSet& getGuides() { return *_guides; }
    const QVGuideSet& getGuides() const { return *_guides; }
    QVCurveSetListSerializer& getCurveSetLists() { return *_curveSetLists; }
    const QVCurveSetListSerializer& getCurveSetLists() const { return *_curveSetLists; }
    std::uint32_t getLoadedActiveLayerID() const { return _loadedActiveLayerID; }

    /// An object that reading gave a fresh ID because another held its own.
    struct RepairedID {
        std::uint32_t oldID = 0;
        std::uint32_t newID = 0;
        KWString name;
    };
    /// What the last reading repaired, in order.
    const std::vector<RepairedID>& getRepairedIDs() const { return _repairedIDs; }
    /// An element the last reading left out, with its line (0: none).
    struct SkippedElement {
        std::uint64_t line = 0;
        KWString text;
    };
    const std::vector<SkippedElement>& getSkippedElements() const { return _skippedElements; }
    /// Notes an element the reading leaves out, here and in the document's
    /// load report (as an unknown factory with unknownFactory).
    void noteSkippedElement(std::uint64_t line, const KWString& text, bool unknownFactory = false);
    /// The scene reading its element on this thread, or null: the readers of
    /// objects that do not know their scene yet report through it.
    static QVScene* getSceneBeingRead();
    /// The most objects (layers, groups, masks, behaviours, effects, rig
    /// widgets: every scene node) one reading makes: an empty layer costs a
    /// few tens of kilobytes of channels, so a file of millions of them
    /// would exhaust memory long before it was read.
    static constexpr std::uint64_t kMaxObjectsRead = 200'000;
    /// The bound readings on every thread keep (kMaxObjectsRead unless set;
    /// 0 sets it back).
    static std::uint64_t getMaxObjectsRead();
    static void setMaxObjectsRead(std::uint64_t most);
    /// Counts one object the reading on this thread is about to make; when
    /// that passes getMaxObjectsRead(), abandons the reading with a reason that
    /// names the limit and answers false (the caller makes nothing). Always
    /// true when no scene is being read (pastes, copies).
    static bool admitObjectRead(KWSerializerReadStream& stream);

    // --- Lights outside a group (groups) ----------------------------------------------------------

    /// Whether a light outside `group` lights the scene now: a root light
    /// active at the current time, or a root group other than `group` that
    /// does not partition the world and contains one.
    bool containsActiveLights(const QVGroup* group) const;
    /// The same for lights that cast shadows (their shadow folder at time
    /// zero).
    bool containsActiveShadowLights(const QVGroup* group) const;

    // --- Render node face -------------------------------------------------------------------

    void getBounds(KWRect<double>* rect, const QVRenderState& state) override;
    double getPixelAspectRatioRN() override;

    // --- Placing nodes (layers, footage, audio) -------------------------------------------------

    /// Option bits of addNode.
    enum : std::uint32_t {
        kAddNodeRecordUndo = 0x10,
        kAddNodeIntoActiveLayer = 0x20,
        kAddNodeKeepSelection = 0x40,
        kAddNodeKeepSelection2 = 0x100,
        kAddNodeNotInto360Layer = 0x400,
    };
    /// Puts the node where a node of its kind belongs: footage into the
    /// footage layer, audio tracks into the audio layer, elements into a
    /// layer, cameras, lights, rigs and groups into the active layer or among
    /// the root nodes (before or after sibling), creating the container it
    /// needs. A node already in the scene is moved. An incoming audio layer
    /// hands its tracks to the scene's audio layer when there is one and is
    /// not added itself; it is left empty, and the caller disposes of it.
    void addNode(QVSceneNode* node, const KWString& undoName, std::uint32_t options, bool before,
                 QVSceneNode* sibling);

    // --- Structure commands: delete, duplicate, group, ungroup, new layers, reorder, align ----------
    //
    // Each command runs on the main thread: it aborts the scene's renders,
    // records what it adds, deletes or moves in one undo group under its
    // action name and posts the document's notification flags.

    /// Bits of the delete flags.
    enum : std::uint32_t {
        /// Ask with the linked-to-audio alert before linked objects go.
        kDeleteAskLinkedToAudio = 0x4,
        /// Ask with the list of linked objects before they go.
        kDeleteAskLinkedObjects = 0x8,
    };
    /// Deletes the objects (with their linked objects, clones and rig
    /// widgets), asking first where the user would be surprised and refusing
    /// where a locked object is involved; then selects selectAfterID when it
    /// still names a node.
    void deleteNodes(const std::vector<std::uint32_t>& ids, std::uint32_t selectAfterID, const KWString& undoName,
                     std::uint32_t flags, bool showAlerts);
    /// Deletes the selected footage, then the other selected objects.
    void deleteSelected(const KWString& undoName, std::uint32_t flags);
    /// False when the user cancelled.
    bool deleteSelectedFootage(const KWString& undoName);
    /// Deletes footage items and every object that shows them (after asking);
    /// false when the user cancelled.
    bool deleteFootageNodes(const std::vector<std::uint32_t>& footageIDs, const KWString& undoName);
    bool validateDeleteSelected();
    /// Every footage item no object uses, in scene order.
    std::vector<std::uint32_t> unusedFootageIDs();
    bool deleteUnusedFootage(const KWString& undoName);
    /// Deletes those of ids that are footage items nobody uses; false for null.
    bool deleteUnusedFootageForNodes(const std::set<std::uint32_t>* ids, const KWString& undoName);
    /// With no audio track left, deletes the master track and the audio
    /// layer and answers true.
    bool deleteUnusedMaster(const KWString& undoName);
    /// Deletes the unused footage items that hold a built-in drop-zone
    /// placeholder; false when the user cancelled.
    bool deleteUnusedDropZoneFootage(const KWString& undoName);
    /// The delete alerts: modal, true only for the first button; false
    /// without showing anything for a null set.
    bool alertDeleteNodeLinkedObjects(const std::set<std::uint32_t>* ids);
    bool alertDeleteNodeLinkedToAudio();
    bool alertCantDeleteNodeLinkedObjects(const std::set<std::uint32_t>* ids);
    bool alertCantDeleteLockedClones(const std::set<std::uint32_t>* ids);
    bool alertDeleteClones(const std::set<std::uint32_t>* ids);
    bool alertDeleteFootageDependants(const std::set<std::uint32_t>* ids);

    void duplicateSelected();
    bool validateGroupSelected();
    /// Wraps the selection in a new group at its centre (state: the time).
    void groupSelected(const QVRenderState& state);
    bool validateUngroupSelected();
    void ungroupSelected();
    /// A new empty layer where the selection says; its ID.
    std::uint32_t createLayerSelected();
    /// A new empty 360 layer before the first root layer; its ID.
    std::uint32_t create360LayerSelected();
    /// A layer of the project's kind unless one exists (then 0).
    std::uint32_t createLayerIfNoneExistsBasedOn360ProjectStatus();
    /// The ID of the first root-level group that is (or is not) a 360 group;
    /// 0 for none.
    std::uint32_t getFirstLayerGroupOf360Kind(bool want360);
    std::uint32_t getFirst360LayerGroup();
    std::uint32_t getFirstNon360LayerGroup();
    std::uint32_t getFirstLayerGroupBasedOn360ProjectStatus();
    bool canAddGroup();
    bool canMaskCurrentSelection();

    void bringForwardSelected();
    void sendBackwardSelected();
    void bringToFrontSelected();
    void sendToBackSelected();
    bool validateReorderSelected();

    void horizontalJustifyLeft();
    void horizontalJustifyCenter();
    void horizontalJustifyRight();
    void horizontalDistributeLefts();
    void horizontalDistributeCenters();
    void horizontalDistributeRights();
    void verticalJustifyBottom();
    void verticalJustifyCenter();
    void verticalJustifyTop();
    void verticalDistributeBottoms();
    void verticalDistributeCenters();
    void verticalDistributeTops();
    void depthJustifyFar();
    void depthJustifyCenter();
    void depthJustifyNear();
    void depthDistributeFars();
    void depthDistributeCenters();
    void depthDistributeNears();

    // --- Render graph queries ---------------------------------------------------------------------

    /// The ID of the camera a render at time looks through: the first camera
    /// in scene order active at that time, else the enabled camera whose
    /// last frame is latest (the first of equal ones), else 0.
    std::uint32_t getActiveCamera(const CMTime& time);

    // --- Scene render graph (the scene renderer's build) ----------------------------------------
    /// The world root group of a new renderer scene for the request: the
    /// request's camera resolved and frozen at the render time (the active
    /// camera when it has none; a camera of the scene's size, with depth of
    /// field off, when the scene camera is not valid; a 90-degree camera at
    /// the scene's centre for a 360 request), the root lights and the root
    /// groups' lights gathered (their shadows off when the request shows no
    /// shadows; the shadow-casting ones appended to the request's shared
    /// lights), every root element active at the render time added in root
    /// order (bottom first), runs of 3D root groups collected into one group
    /// (an equirectangular group for a 360 request), and the ground grid
    /// after the last active 3D root group (or in a group of its own).
    /// Elements the host asked not to render and 360 groups under an
    /// orthographic camera stay out. Exceptions of the elements pass to the
    /// caller.
    KWPtr<VxGroup> buildSceneRenderGraph(QVRenderParams* params);
    /// Evaluates the root elements active at the render time, from the last
    /// root to the first: stops at the first that answers 1 and answers 1;
    /// otherwise the last answer, 0 when no element was evaluated.
    long eval(const QVRenderParams& params);
    /// Every footage item, in scene order, adjusts its duration to the
    /// scene's frame rate (after the rate changed).
    void adjustFootageDurationsForFrameRate();
    /// A frozen copy of the active camera at time in a new simple camera; a
    /// camera of the scene's size and pixel aspect ratio when there is none.
    KWPtr<VxCamera> makeActiveCamera(const CMTime& time);
    /// Appends the graph state's directional, point and spot lights that cast
    /// shadows, in order.
    static void buildShadowLights(VxLightSet* lights, const QVRenderGraphState& state);
    /// Adds the ground grid planes that the camera shows to the builder's
    /// current group.
    void createGrid(const VxCamera* camera, VxGraphBuilder* builder);
    /// Adds the weight w (at least 0) of the camera's grid plane to
    /// weights[plane], each clamped at 1: plane 0 (YZ) for the viewer's
    /// orthographic side views (kinds 2, 3), plane 2 (XY) for its front and
    /// back views (6, 7), plane 1 (the ground) for its top and bottom views
    /// and every other camera or none. A camera transition gives its from
    /// camera (1 − t) w and its to camera t w, t its eased progress, so the
    /// planes of its two ends cross-fade. Weights below 1e-7 add nothing.
    static void addGrids(const VxCamera* camera, double w, double weights[3]);

    // --- Scene hashes ---------------------------------------------------------------------------------

    /// The static hash: root elements, then root lights, root cameras and
    /// the project node. Served from the scene while no object changed;
    /// computed (under the static-hash lock, which the whole call holds)
    /// into the stream, which must then be a hash stream (std::bad_cast
    /// otherwise).
    KWHash128 getStaticHash(KWSerializerWriteStream& stream);
    /// The state hash for params: the active root elements, the active root
    /// lights and the active camera, looked up first in the cache manager's
    /// hash cache. Concurrent requests with equal parameters wait for one
    /// computation. Throws std::bad_cast unless stream is a hash stream.
    KWHash128 getHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params);
    KWHash128 getStaticLightHash();
    KWHash128 getStaticCameraHash();
    KWHash128 getStaticProjectNodeHash();
    KWHash128 getLightHashForState(const QVRenderParams& params);
    KWHash128 getHashForStateRN(KWSerializerWriteStream& stream, QVRenderParams& params,
                                ObjectList& visited) override;
    KWHash128 getStaticHashRN(KWSerializerWriteStream& stream, ObjectList& visited) override;
    /// How many state hashes this scene has computed (cache misses).
    std::uint64_t getStateHashComputationCount() const { return _stateHashComputations.load(); }
    /// How many parameters' hashes are being computed right now.
    std::size_t getPendingStateHashCount();

    /// Prints the object tree, the node map, the dependency graph and the
    /// dependency map calculated from the channels.
    void dumpSceneInfo();
    /// dumpSceneInfo, framed, when the dependency graph's checksum differs
    /// from that of the map calculated from the channels.
    void dumpSceneInfoIfDependencyGraphDoesNotMatchCalculatedDependencyGraph();
    /// The dependencies found in the channels: containment of object roots
    /// and scene-node references, by referenced ID.
    std::map<std::uint32_t, std::set<std::uint32_t>> calcDependencyMap();

    // --- Memory pressure (render caches) -------------------------------------------------------------
    // QVSceneResources.cpp.

    /// Every element of the scene, in walk order, drops its GPU resources
    /// (made again on demand). context: the graphics context of the calling
    /// thread.
    void reloadResources(Rasterine::Context* context);

    // --- Canvas, playback and media upkeep (cmdcanvas) ----------------------------------------------
    // Media upkeep: QVSceneUpkeep.cpp. Group dimensions and host queries:
    // QVSceneHost.cpp. Hit checks: QVSceneHitCheck.cpp. Fitting, framing and
    // focus: QVSceneFraming.cpp. Preroll and tokens: QVScenePreroll.cpp.

    /// Whether any footage item has a missing file.
    bool isMissingFootage();
    /// Hands the selected footage items whose file is missing (in scene
    /// order, also when there is none) to the media search.
    void reconnectMissingFootageSelected();
    /// Likewise every footage item whose file is missing.
    void reconnectMissingFootageAll();
    /// Hands every selected footage item, missing or not.
    void reconnectFootageSelected();
    /// The media search's look for this scene's missing files in folder.
    int findAllMissingItems(const KWURL& folder, bool showUI);
    /// Stops playback and aborts every render before callers freeze the
    /// nodes; nothing for a null or empty set.
    void freeze(const std::set<std::uint32_t>* ids);
    /// Unfreezes the frozen nodes of ids (ascending), deleting the freeze
    /// footage of elements and its file. Only files inside the freeze-cache
    /// folder of the preferences are deleted; any other path is kept and
    /// counts as a failed deletion. With alert, one alert after a failure.
    void unfreeze(const std::set<std::uint32_t>* ids, bool alert);
    void addInvalidFreezeNodeID(std::uint32_t id);
    /// Nothing.
    void updateInvalidFreezeNodeIDs();
    /// After the user confirms, switches every image element away from
    /// optical flow, cancels its analysis and deletes the cache files (each
    /// once), then posts notification 0xC.
    void removeOpticalFlowCache();
    /// The modal confirmation of removeOpticalFlowCache: true for the first
    /// button.
    static bool alertRemoveOpticalFlowCache();
    /// Deletes each path inside the optical-flow cache folder of the
    /// preferences; paths outside it are kept and logged. Answers how many
    /// could not be deleted (callers may ignore it).
    std::size_t removeFiles(const std::set<KWString>& paths) const;
    /// True for a file older than 5.9 with an element that uses optical flow.
    bool incompatibleOpticalFlowCache();

    /// Every group that is neither 3D nor 360, at any depth, becomes 3D.
    void convertGroupsTo3D();
    /// Appends the IDs of the root-level 2D groups.
    void groupsThatWouldBeConvertedTo3DFor360ProjectMode(std::vector<std::uint32_t>& ids);
    /// In a 360 project, turns the root-level 2D groups 3D.
    void didSet360ProjectMode();
    bool isDepthOfFieldSupported() const;
    bool has3DGroups();
    bool has2DGroups();
    bool hasOnlyEmptyGroups();
    /// Exchanges the low-memory flag atomically; answers the previous value.
    bool setNeedsDesperationMode(bool on);
    bool inDesperationMode() const;
    static bool isEditingApp();
    /// 0 not hosted, 1 hosted as an effect of the editing application, 2
    /// not known (asked again at the next call; never kept).
    std::int32_t getHost();
    /// The undo manager of the window document, or the host's when hosted.
    rt::UndoManager* getUndoManager();
    /// A scheduling-error token ("Plug-in not responding", 10117) at the
    /// render time of params.
    std::unique_ptr<RBScheduleToken> getAbortToken(const QVRenderParams& params) const;
    /// Marks the scene when the first plug-in of the all-objects walk has an
    /// invalid connection, and soft-disables that plug-in.
    void checkHasMisbehavingPlugins();

    /// The node under point, trying selected objects and drop zones in the
    /// order the switches give; null when nothing is hit.
    QVSceneNode* hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                          bool selectedFirst, bool dropZonesFirst);
    QVSceneNode* hitCheckSelectedSceneNodes(const KWVector2<float>& point, const QVRenderState& state,
                                            const VxCamera* camera, KWVector3<double>* hitPoint,
                                            std::uint32_t flags);
    QVSceneNode* hitCheckUnselectedSceneNodes(const KWVector2<float>& point, const QVRenderState& state,
                                              const VxCamera* camera, KWVector3<double>* hitPoint,
                                              std::uint32_t flags);
    QVSceneNode* hitCheckSelectedDropZones(const KWVector2<float>& point, const QVRenderState& state,
                                           const VxCamera* camera, KWVector3<double>* hitPoint,
                                           std::uint32_t flags);
    QVSceneNode* hitCheckUnselectedDropZones(const KWVector2<float>& point, const QVRenderState& state,
                                             const VxCamera* camera, KWVector3<double>* hitPoint,
                                             std::uint32_t flags);
    /// The candidate hit nearest to the camera (the earlier one on a tie);
    /// its hit point goes to hitPoint. Null, hitPoint untouched, when none is
    /// hit or the camera has no matrices.
    static QVSceneNode* hitCheckDepthOrdered(const KWVector2<float>& point, const QVRenderState& state,
                                             const VxCamera* camera, KWVector3<double>& hitPoint,
                                             std::uint32_t flags, const std::vector<QVSceneNode*>& candidates);

    /// Moves the camera so that the content the flags choose (bit 1 the
    /// selection, bit 8 every transform node) fills a width × height view
    /// (0: the filmback's). False, the camera unchanged, when nothing fits.
    bool fitToView(VxCamera* camera, const QVRenderState& state, std::uint32_t flags, double factor,
                   std::uint32_t width, std::uint32_t height);
    /// Moves each plane along its normal until the fit content lies on its
    /// positive side; true when any content was found.
    bool findFitBounds(VxCamera* camera, std::vector<KWPlane<double>>& planes, const QVRenderState& state,
                       std::uint32_t flags);
    /// The world position under point on the camera's focal plane (distance
    /// 0 for an orthographic camera) and the camera's Euler rotation.
    void getAlignToCameraTransform(const VxCamera* camera, const KWVector3<double>& point,
                                   KWVector3<double>* position, KWVector3<double>* rotation) const;
    /// Frames the selected object with the camera, or turns a selected light
    /// towards the other selected object.
    bool frameObject(VxCamera* camera, const QVRenderState& state);
    /// Sets the camera's depth-of-field offset onto the selected object;
    /// always false.
    bool focusOnObject(VxCamera* camera, const QVRenderState& state);
    /// Moves camera (or, without one, cameraNode) to look at target's front;
    /// false only when the parent transform cannot be inverted.
    bool computeFraming(VxCamera* camera, QVTransformNode* cameraNode, QVTransformNode* target,
                        const QVRenderState& state);
    /// Fills box with node's local volume; answers the framing distance
    /// beyond the focal distance.
    double calculateFramingOffset(const VxCamera* camera, QVTransformNode* node, const QVRenderState& state,
                                  KWBox<double>& box);

    /// Opens the media of the nodes that show media; the answer of the last
    /// node asked (0 without one).
    std::int64_t openMedia();
    /// The work of an audio prefetch job: with the job's track ID, that
    /// audio track prefetches when it is enabled together with its parents
    /// (0 for an unknown, disabled or non-audio object); with ID 0 every
    /// enabled audio track in pre-order until one answers 1. Answers the
    /// last track's answer (0 without one): 0 cached, 2 not every block.
    std::int32_t prefetchAudio(QVNBAudioPrefetchJob* job);
    std::int64_t prerollBegin(const QVRenderParams& params, double rate, RBPrerollSync* sync);
    std::int64_t prerollEnd(const QVRenderParams& params);
    std::int64_t setRate(const QVRenderParams& params, double rate);
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                QVScheduleTokenList* tokens);
    std::int64_t hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests);
    std::int64_t getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests);
    void pruneTokens(const std::vector<CMTime>& times, const char* reason);
    void pruneTokensAtTime(const CMTime& time, const char* reason);
    void pruneTokensExceptAtTime(const CMTime& time, const char* reason);
    void pruneAllTokens(const char* reason);

    // --- QVManipulatorScene and QVLockingScene ---------------------------------------------------

    void getDependants(std::uint32_t instanceID, std::vector<QVObjectManipulator*>& dependants) override;
    void getNamingCandidates(const QVObjectManipulator& object,
                             std::vector<QVObjectManipulator*>& candidates) override;
    QVLocking* getLockHolder(std::uint32_t objectID) override;
    QVSceneNode* getParentNode(QVSceneNode* node) override;
    void getBehaviors(QVSceneNode* node, std::vector<QVObjectManipulator*>& behaviors) override;
    void getDescendantElements(QVSceneNode* node, std::vector<QVSceneNode*>& elements) override;

    // --- Commands: time edits, footage import and drop zones --------------------------------------

    // Time edits of the selected objects. Each scene-wide edit aborts queued
    // renders and is one undo step; trimming an effect or behaviour rescales
    // its keys with it.
    void setInPointOfSelectedObjects();
    void setOutPointOfSelectedObjects();
    void moveInPointOfSelectedObjects();
    void moveOutPointOfSelectedObjects();
    void moveTimeOfSelectedObjectsTo(const CMTime& time);
    void timeOffsetSelectedObjectsBy(const CMTime& offset);
    void moveInPointOfObjectTo(QVObjectManipulator* object, const CMTime& time);
    void moveOutPointOfObjectTo(QVObjectManipulator* object, const CMTime& time);
    /// The first in point (last out point) of the selection clamped into the
    /// scene's range; the play range's start (last frame) without selection.
    CMTime headOfSelectedObjects();
    CMTime tailOfSelectedObjects();
    void gotoHeadOfSelectedObjects();
    void gotoTailOfSelectedObjects();
    void gotoHeadOfPlayRange();
    void gotoTailOfPlayRange();
    /// A marker at time on every selected, unlocked object whose range holds
    /// it; a project marker when nothing is selected.
    void createMarker(const CMTime& time);
    void createGlobalMarker(const CMTime& time);
    void setPoint(QVChannelFolder* folder, bool isIn, bool match, CMTime time);
    void setPoint(QVChannelObjectRoot* root, bool isIn);
    void movePoint(QVChannelFolder* folder, CMTime time, bool isIn, bool isOffset, CMTime shift);
    /// Maps every key below channel from the extent starting at oldStart to
    /// the one starting at newStart, scaled by ratio; a ratio that is not
    /// finite and positive shifts without scaling.
    void retimeAllKeyframes(QVChannelBase* channel, double ratio, CMTime oldStart, CMTime newStart);
    /// Minus infinity when nothing below folder is selected.
    CMTime findHead(QVChannelFolder* folder);
    CMTime findTail(QVChannelFolder* folder);

    /// Footage import flags of addFootageNode.
    enum : std::uint32_t {
        kFootageAddItem = 0x1,
        kFootageVisual = 0x2,
        kFootageAudio = 0x4,
        kFootageVisualAndAudio = 0x8,
        kFootageRecordUndo = 0x10,
        kFootageDoNotSelectItem = 0x100,
        kFootage360Layer = 0x800,
    };
    /// Adds the footage item and the objects that show and play it; false
    /// when its file is missing or it has neither picture nor sound.
    bool addFootageNode(QVFootage* footage, QVGroup* group, const KWVector2<float>& point, bool placeAtOrigin,
                        std::uint32_t flags, const CMTime& start, const CMTime& duration, std::int32_t layer,
                        QVSceneNode* insertAfter, bool extendSelection, const VxCamera* camera);
    /// Makes the audio tracks that play the footage's sound and adds each to
    /// the scene (addNode with undoName and flags) after the one made before
    /// it, the first after `after`: one track per track of the clip, or one
    /// only when layer is 0 and the clip has several; with layer -1 one track
    /// per channel ("<file><suffix>" by the channel's name, panned to the end
    /// its speaker is on, channels numbered across tracks from 1). The tracks
    /// play the footage at the scene's frame duration; timing, links and the
    /// selection are the caller's. Empty for footage without sound.
    std::vector<QVAudioTrack*> addFootageAudioTracks(QVFootage* footage, std::int32_t layer, const KWString& undoName,
                                                     std::uint32_t flags, QVSceneNode* after);
    /// Makes the objects of the footage's layers first..last in group (layer
    /// groups of the file as sibling groups); stops at the clip's last layer.
    void importLayers(QVFootage* footage, QVGroup* group, std::int32_t first, std::int32_t last, double xOffset,
                      double yOffset, double scale, QVSceneNode* insertAfter, const CMTime& start,
                      const CMTime& duration, QVTransformNode** firstCreated, std::uint32_t flags);
    /// The scale in (0, 1] a new layer showing the footage starts with.
    double getDefaultFootageScale(QVFootage* footage, const QVRenderState& state, const FLFrameRequest& request,
                                  bool checkMemory, bool warn);
    /// The bitmap memory budget in bytes; all bits set: no limit.
    std::uint64_t getMaxBitmapSize() const;
    /// The scene's picture and sound format, as the media library takes it.
    void getVideoSceneSettings(FLVideoDescription& description) const;
    void getAudioSceneSettings(FLAudioDescription& description) const;

    // Drop zones: image elements whose media is replaced; the queries answer
    // object IDs in scene order.
    std::vector<std::uint32_t> getAllDropZones();
    std::vector<std::uint32_t> getAllImageElements();
    std::vector<std::uint32_t> getAllEffectSources();
    std::uint32_t getTransitionA();
    std::uint32_t getTransitionB();
    std::vector<std::uint32_t> getAllTextInputElements();
    std::map<std::uint32_t, std::uint32_t> getAllDropZonesMap();
    bool hasRequiredDropZonesForDocumentType(QVDocumentType type);
    std::uint32_t createDropZoneSelected();
    std::uint32_t createEffectSourceDropZone();
    std::uint32_t createTitleSourceDropZone();
    std::uint32_t createTransitionDropZoneOfType(int kind);
    std::uint32_t createTransitionADropZone();
    std::uint32_t createTransitionBDropZone();
    std::uint32_t createTitleText();
    std::vector<std::uint32_t> createRequiredDropZonesIfMissingForDocumentType(QVDocumentType type, QVGroup* group);
    void convertNodeToBackgroundTypeDropZone(std::uint32_t id, bool resetLayout, bool flag);
    void convertNodeToEffectOrTitleDropZone(std::uint32_t id, bool isTitle, bool flag);
    std::uint32_t convertNodeToTransitionDropZone(std::uint32_t id, int kind, bool createOnly, bool flag);
    void convertNodeToInputTypeDropZone(std::uint32_t id, std::uint32_t templateID, int kind, bool isTitle,
                                        bool flag);
    /// Where new objects go beside the selection: next to firstNode in owner,
    /// or among the roots (owner null), or at the default place (both null).
    void getInsertOwnerAndFirstNode(QVSceneNode** owner, QVSceneNode** firstNode);

private:
    static void setSceneBeingRead(QVScene* scene);
    /// Raises the ID counter above every ID of the tree below folder, leaving
    /// out the built-in behaviours' IDs (their own range).
    static void raiseIDGeneratorAbove(const QVChannelFolder* folder);
    void applyRecordingPreferences();
    void createProjectNode(bool clearNameUnset);
    void placeRoot(QVSceneNode* node, QVSceneNodeList::iterator before, QVChannelBase* channelBefore);
    void registerNodeQuietly(QVSceneNode* node);
    /// Places a registered root, then its dependencies and the announcement.
    void joinRoot(QVSceneNode* node, QVSceneNodeList::iterator before, QVChannelBase* channelBefore,
                  bool channelToFront);
    void eraseDependencyEntry(std::uint32_t id);
    void unlinkReverse(std::uint32_t id, std::uint32_t dependantID);
    bool isTextLayout3D(QVSceneNode* node) const;

    std::atomic<std::int32_t> _savedPlayMode{-1};
    mutable KWSpinLock _playRangeLock;
    std::unique_ptr<QVSceneSettings> _settings;
    std::unique_ptr<QVExportSettings> _exportSettings;
    std::unique_ptr<QVPublishSettings> _publishSettings;
    QVChannelObjectRoot _rootChannel;
    CMTime _currentTime;
    QVSceneNodeList _rootNodes;
    QVSceneNode* _currentObject = nullptr;
    QVGroup* _activeLayer = nullptr;
    std::set<QVElement*> _unrenderedElements;
    // The scene render graph (o26group): the same elements as scene nodes,
    // the set a render state points at.
    std::set<QVSceneNode*> _unrenderedNodes;
    std::map<std::uint32_t, std::set<std::uint32_t>> _dependencyGraph;
    /// Why an edge is there.
    struct EdgeReasons {
        std::uint32_t explicitCount = 0;
        bool structural = false;
        /// IDs of the reference channels that make it, ascending.
        std::vector<std::uint32_t> references;
        std::uint32_t count() const
        {
            return explicitCount + (structural ? 1u : 0u) + static_cast<std::uint32_t>(references.size());
        }
    };
    enum class EdgeReason { Explicit, Structural, Reference };
    void linkEdge(std::uint32_t id, std::uint32_t dependantID, EdgeReason reason, std::uint32_t channelID);
    void unlinkEdge(std::uint32_t id, std::uint32_t dependantID, EdgeReason reason, std::uint32_t channelID);
    /// The graph read backwards, with the reasons of every edge: for each
    /// dependant, the IDs it depends on.
    std::map<std::uint32_t, std::map<std::uint32_t, EdgeReasons>> _dependsOn;
    QVNodeMap _nodeMap;
    KWTimeRange _timeRange;
    KWTimeRange _playRange;
    KWTimeRange _playAroundRange;
    std::atomic<QVRenderManager*> _renderManager{nullptr};
    std::uint32_t _loadedCurrentObjectID = 0;
    std::vector<QVObjectManipulator*> _duplicateIDObjects;
    bool _isLoading = false;
    std::uint64_t _objectsRead = 0;
    bool _isCopying = false;
    bool _lockDependenciesEnabled = true;
    bool _renderedImageRequested = false;
    QVDocument* _document = nullptr;
    std::uint32_t _flags = 0;
    KWHash128 _staticHash;
    // Removal leaves a hole (null) that the next compaction closes, so that
    // taking every node's simulator out, as closing a scene of many objects
    // does, stays linear.
    std::vector<QVCPPObserver*> _simulators;
    std::unordered_map<QVCPPObserver*, std::size_t> _simulatorSlots;
    std::size_t _simulatorHoles = 0;
    std::set<std::uint32_t> _invalidFreezeNodeIDs;
    bool _has3DObjectsCache = false;
    std::int32_t _num3DTextObjects = 0;
    std::atomic<bool> _memoryPurged{false};
    std::atomic<bool> _desperationMode{false};
    std::int32_t _hostKind = 2;
    KWRenderModel _renderModel;
    mutable KWMutex _gamutMutex;
    bool _beingDestroyed = false;
    std::atomic<bool> _hasMisbehavingPlugins{false};
    std::uint32_t _loadedActiveLayerID = 0;
    std::unique_ptr<QVGuideSet> _guides;
    std::unique_ptr<QVCurveSetListSerializer> _curveSetLists;
    std::vector<RepairedID> _repairedIDs;
    std::vector<SkippedElement> _skippedElements;

    // Scene hashes.
    /// Held for the whole of getStaticHash, reading and computing alike.
    KWMutex _staticHashLock;
    /// Advanced by every invalidation; _staticHash counts only while the
    /// generation it was computed in is current.
    std::atomic<std::uint64_t> _staticHashGeneration{0};
    std::uint64_t _staticHashComputedGeneration = 0;
    /// The root nodes' change counts summed when _staticHash was computed:
    /// a tree changed since without an announcement makes it stale.
    std::uint64_t _staticHashChangeCounts = 0;
    std::uint64_t rootChangeCounts() const;
    /// Guards _stateHashLocks only.
    KWMutex _stateHashMutex;
    /// The mutex of the thread computing the state hash of a parameters'
    /// hash, held by it throughout.
    std::map<KWHash128, std::shared_ptr<KWMutex>> _stateHashLocks;
    std::atomic<std::uint64_t> _stateHashComputations{0};
};

/// The rotation of a view from eye towards target whose up follows up, x
/// scaled by pixelAspect (used by the scene's framing).
QV_EXPORT KWQuat<double> calcFramingRotation(const KWVector3<double>& eye, const KWVector3<double>& target,
                                             const KWVector3<double>& up, double pixelAspect);

/// Prints the scene's static hash and that of every node, effect and
/// behaviour (each invalidated first, so computed afresh).
QV_EXPORT void writeOutStaticHashesOfSceneContents(QVScene* scene);

/// Every scene that exists, in address order, for the low-memory path and the
/// exported render interface. Hold the iteration mutex while iterating.
class QV_EXPORT QVSceneList : public KWSingleton {
public:
    /// The process-wide list, created on first use.
    static QVSceneList* instance();
    ~QVSceneList() override;

    void addScene(QVScene* scene);
    void removeScene(QVScene* scene);
    std::set<QVScene*>::const_iterator begin() const { return _scenes.begin(); }
    std::set<QVScene*>::const_iterator end() const { return _scenes.end(); }
    std::size_t size() const { return _scenes.size(); }
    KWMutex& getIterationMutex() { return _iterationMutex; }

private:
    QVSceneList();

    KWMutex _iterationMutex;
    std::set<QVScene*> _scenes;
};
