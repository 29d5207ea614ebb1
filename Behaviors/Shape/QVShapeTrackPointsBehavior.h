#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVShapeBehavior.h>

#include <cstdint>
#include <vector>

class QVChanTrackerMixedRefWithPicker;
class QVChannelBool;
class QVChannelEnum;
class QVClassicTracker;
class QVShapeVertexToTrack;
class QVTracewiseTracker;

/// Track Points: the control points of a shape or mask follow tracked
/// points. Each vertex is bound to one track, either of the behaviour's own
/// tracker (which analyses the footage layer chosen as Source, one track per
/// vertex) or, with a tracking behaviour as Source, the track picked in the
/// vertex's menu. Without usable tracks the vertices follow the Source
/// layer's own movement. The result is carried from the Source layer's
/// place at the behaviour's offset R to its place now.
///
/// Threads: solveNode runs on evaluation threads and reads channels and the
/// two caches of the base (under their locks, copies handed out); everything
/// else runs on the main thread.
class BH_EXPORT QVShapeTrackPointsBehavior : public QVShapeBehavior {
public:
    static constexpr std::uint32_t kApplyModeID = 300;
    static constexpr std::uint32_t kAlignTangentsID = 301;
    static constexpr std::uint32_t kSourceID = 302;
    /// Both folders have this ID: the method root first, then the track
    /// index folder.
    static constexpr std::uint32_t kFolderID = 303;
    static constexpr std::uint32_t kTrackerRootID = 304;
    /// Tracks a file may ask for at most.
    static constexpr std::uint32_t kMaxTracksInFile = 10000;

    QVShapeTrackPointsBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVShapeTrackPointsBehavior(QVShapeTrackPointsBehavior& source, std::uint32_t copyFlags);
    ~QVShapeTrackPointsBehavior() override;
    /// std::bad_cast after the base part unless `other` is a Track Points.
    QVShapeTrackPointsBehavior& operator=(const QVBehavior& other) override;

    // --- Added operations, in slot order --------------------------------------------------

    void didFinishLoadingIntoScene() override;
    virtual void updateTrackerFlags();
    virtual void didSetTrackerSource();

    // --- Non-virtual members --------------------------------------------------------------

    /// The tracker whose tracks drive the vertices: the own tracker for a
    /// layer or no Source, a tracking behaviour's tracker, through chains of
    /// Track Points Sources; none for another behaviour or a ring.
    QVClassicTracker* getAssociatedTracker();
    /// The track channels' items (None, then the shown tracks of `tracker`
    /// with their track index + 1 as tags) and names.
    void updateStringRefTable(QVClassicTracker* tracker);
    bool wasAnalyzed();
    void setTrackRefChanForVertex(std::size_t vertex, int track);
    QVShapeVertexToTrack* getTrackRefChanForVertex(std::size_t vertex) const;
    void resetTrackRefs();
    void updateVertexRefIndex();
    void assignTracksFromTracker(QVClassicTracker*) {}

    QVChanTrackerMixedRefWithPicker* getSourceChannel() const { return _source; }
    QVChannelEnum* getApplyModeChannel() const { return _applyMode; }
    QVChannelBool* getAlignTangentsChannel() const { return _alignTangents; }
    QVChannelFolder* getMethodFolder() const { return _methodFolder; }
    QVChannelFolder* getTrackIndexFolder() const { return _trackIndexFolder; }
    QVTracewiseTracker* getOwnTracker() const { return _tracker; }
    const std::vector<QVShapeVertexToTrack*>& getTrackChannels() const { return _tracks; }
    /// Vertex computations made by solveNode (cache misses), any thread.
    std::uint64_t getVertexSolveCount() const;

    // --- Overrides --------------------------------------------------------------------------

    bool affectsChannel(QVChannelBase* channel) override;
    bool shouldDisplayDefaultOSC() override;
    void sceneNodeDidLoad() override;
    void didAddToNode(QVSceneNode* node) override;
    void didInsert(QVSceneNode* node, QVBehavior* previous) override;
    void didAddVertex(int vertex) override;
    void willRemoveVertex(int vertex) override;
    void updateAffectedIDs() override;
    void copyAffectedIDs() override;
    void restoreAffectedIDs() override;
    /// The Source's state, so that a change of the Source marks the shape
    /// dirty.
    void addToStateHash(KWSerializerWriteStream& stream, const CMTime& t) override;
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowedOps, std::uint32_t* outOp,
                   std::uint32_t* position, std::uint32_t count) override;
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op, std::uint32_t position,
                              std::uint32_t count, std::uint32_t flags, const CMTime& t) override;
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    bool parseEnd(KWSerializerReadStream& stream) override;

    double solveNode(QVChannelBase* channel, const CMTime& t, double evalArg, double input) override;
    QVShapeBehaviorGlobalCacheEntry* createGlobalCacheEntry(int vertex, const CMTime& t) override;
    QVShapeBehaviorGlobalCacheEntry* createGlobalCacheEntryCopy(QVShapeBehaviorGlobalCacheEntry* entry) override;
    QVShapeBehaviorVertexCacheEntry* createVertexCacheEntry(int vertex, const CMTime& t) override;
    QVShapeBehaviorVertexCacheEntry* createVertexCacheEntryCopy(QVShapeBehaviorVertexCacheEntry* entry) override;

private:
    void setUpSource();
    void makeTracker();
    void deleteTrackChannels();
    void copyTrackChannels(const QVShapeTrackPointsBehavior& source);
    QVShapeVertexToTrack* makeTrackChannel(std::size_t position, int value);
    bool acceptsDrop(QVFactoryBase* source, QVChannelBase* target) const;
    void placeTrack(int track, std::size_t vertex, bool asDefault);

    QVChanTrackerMixedRefWithPicker* _source = nullptr;
    QVChannelEnum* _applyMode = nullptr;
    QVChannelBool* _alignTangents = nullptr;
    QVChannelFolder* _methodFolder = nullptr;
    QVChannelFolder* _trackIndexFolder = nullptr;
    QVTracewiseTracker* _tracker = nullptr;
    std::vector<QVShapeVertexToTrack*> _tracks;
    std::atomic<std::uint64_t> _solves{0};
};
