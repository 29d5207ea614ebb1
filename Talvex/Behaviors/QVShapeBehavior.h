#pragma once

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Behaviors/QVBehavior.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMutex.h>

#include <cmtime/CMTime.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <vector>

class QVChannelFolder;
class QVDocument;
class QVChannelVertexFolder;
class QVCurveNode;
class QVRotoshape;
class QVShapeBehaviorCurveNode;

/// A result a shape behaviour keeps for one vertex at one time; subclasses
/// derive their own entries that add the cached data.
class QV_EXPORT QVShapeBehaviorVertexCacheEntry {
public:
    /// An entry that says no generation is kept whatever was flushed.
    static constexpr std::uint64_t kAnyGeneration = ~std::uint64_t(0);

    explicit QVShapeBehaviorVertexCacheEntry(const CMTime& t) : time(t) {}
    virtual ~QVShapeBehaviorVertexCacheEntry();
    CMTime time;
    /// The behaviour's cache generation when the entry's values were read
    /// (getVertexCacheGeneration); an entry from before a flush is not kept.
    std::uint64_t generation = kAnyGeneration;
};

/// A result a shape behaviour keeps for the whole shape at one time.
class QV_EXPORT QVShapeBehaviorGlobalCacheEntry {
public:
    explicit QVShapeBehaviorGlobalCacheEntry(const CMTime& t) : time(t) {}
    virtual ~QVShapeBehaviorGlobalCacheEntry();
    CMTime time;
};

/// The values of one vertex before a shape behaviour, one per frame of the
/// range being baked.
class QV_EXPORT QVShapeBehaviorBakeEntry {
public:
    /// Arrays of N values each, N = range duration ÷ frame duration in
    /// seconds, truncated (0 for a frame duration that is not positive).
    QVShapeBehaviorBakeEntry(double vertex, const KWTimeRange& range, const CMTime& frameDuration);
    QVShapeBehaviorBakeEntry(const QVShapeBehaviorBakeEntry&) = delete;
    QVShapeBehaviorBakeEntry& operator=(const QVShapeBehaviorBakeEntry&) = delete;

    double vertexIndex;
    CMTime start;
    CMTime duration;
    std::size_t count;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> xTangent4;
    std::vector<double> yTangent4;
    std::vector<double> xTangent5;
    std::vector<double> yTangent5;
};

/// The base of behaviours that move the vertices of a shape. It appends one
/// QVShapeBehaviorCurveNode to each vertex channel (IDs 2, 4 and 5 of every
/// vertex folder) of the shape it is applied to; its solveNode passes values
/// through, subclasses compute. It keeps which vertices it affects (one flag
/// per vertex, following insertions, removals and a new first vertex, saved
/// as "affectedVertex" elements), places its nodes among those of other
/// behaviours, answers a vertex's value before it, samples values for
/// baking and keeps two small per-time caches for subclasses.
///
/// Threads: nodes are solved on evaluation threads. What they read beyond
/// channels is locked: the bake entries by the bake lock, the caches by
/// their (recursive) locks, the vertex-cache lock always before the
/// global-cache lock. The flags, chains and hooks change on the main thread.
class QV_EXPORT QVShapeBehavior : public QVBehavior, public QVCPPObserver {
public:
    /// Observer order of shape behaviours (after the channel behaviours).
    static constexpr long kObserverOrder = 1000;
    /// Entries kept per vertex and for the whole shape.
    static constexpr std::size_t kCacheSize = 5;

    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVShapeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source` with its flags; kQVCopyNewID in `copyFlags` gives
    /// it a new ID. Not observing; empty caches.
    QVShapeBehavior(QVShapeBehavior& source, std::uint32_t copyFlags);
    ~QVShapeBehavior() override;
    /// `other` must be a shape behaviour (std::bad_cast after the base part
    /// was assigned); copies the flags and flushes the caches.
    QVShapeBehavior& operator=(const QVBehavior& other) override;

    /// Asked when a shape behaviour is dropped onto a rectangle or circle
    /// (interpolation 4 or 5 at time 0), which a behaviour can only move as
    /// Bézier control points: 1 converts the shape and adds the behaviour, 0
    /// cancels the drop. The window installs its sheet; with no question
    /// installed the behaviour is added to the shape as it is.
    using GeometricShapeDropQuestion = std::function<int(QVDocument* document)>;
    static void setGeometricShapeDropQuestion(GeometricShapeDropQuestion question);
    /// The installed answer; -1 when none is installed.
    static int askGeometricShapeDrop(QVDocument* document);

    /// The node as a shape, or null.
    QVRotoshape* getRotoshape() const;
    /// The shape's vertices folder, or null.
    QVChannelFolder* getRotoshapeVertices() const;

    // --- Added operations ---------------------------------------------------------

    void enable(bool announce = true) override;
    void disable(bool announce = true) override;
    /// The value of a vertex channel through this behaviour: the incoming
    /// value here.
    virtual double solveNode(QVChannelBase* channel, const CMTime& t, double evalArg, double input);
    /// Flag i; false for an index outside the flags.
    virtual bool isVertexAffectedByBehavior(int vertex) const;
    virtual void resetAffectedVertices();
    virtual void addAllAffectedVertices();
    virtual void addAffectedVertex(int vertex);
    virtual void removeAffectedVertex(int vertex);
    /// The flags turn so that flag `start` comes first.
    virtual void didSetStartPoint(int start);
    virtual void setupCurveNodes();
    virtual void rebuildCurveNodes();
    virtual void setupCurveNodesForVertex(QVChannelVertexFolder* x, QVChannelVertexFolder* y);
    /// True here.
    virtual bool affectsChannel(QVChannelBase* channel);
    /// One set flag per vertex of the shape.
    virtual void updateAffectedIDs();
    /// Flags resized to the vertex count; new ones set.
    virtual void copyAffectedIDs();
    /// Flags resized to the vertex count; new ones clear.
    virtual void restoreAffectedIDs();
    virtual void didAddVertex(int vertex);
    virtual void willRemoveVertex(int vertex);
    /// True here.
    virtual bool shouldDisplayDefaultOSC();
    /// Flushes the caches on 0x981C; on 0x4 or 0x8 re-hashes the parameters
    /// and marks the shape dirty when they changed.
    void notify(unsigned int flags) override;
    virtual void flushCache();
    /// What the parameter hash of notify covers beyond the behaviour's own
    /// channels (nothing here); called under both cache locks.
    virtual void addToStateHash(KWSerializerWriteStream& stream, const CMTime& t);
    /// A copy of the cached entry (the caller owns it), computing and keeping
    /// one on a miss; null when nothing is cached or made.
    virtual QVShapeBehaviorGlobalCacheEntry* getGlobalCacheEntry(int vertex, const CMTime& t);
    /// Null here.
    virtual QVShapeBehaviorGlobalCacheEntry* createGlobalCacheEntry(int vertex, const CMTime& t);
    /// Null here.
    virtual QVShapeBehaviorGlobalCacheEntry* createGlobalCacheEntryCopy(QVShapeBehaviorGlobalCacheEntry* entry);
    /// A copy of the cached entry of the vertex at t (the caller owns it), or
    /// null.
    virtual QVShapeBehaviorVertexCacheEntry* getVertexCacheEntry(int vertex, const CMTime& t);
    /// A new entry holding t.
    virtual QVShapeBehaviorVertexCacheEntry* createVertexCacheEntry(int vertex, const CMTime& t);
    /// Null here.
    virtual QVShapeBehaviorVertexCacheEntry* createVertexCacheEntryCopy(QVShapeBehaviorVertexCacheEntry* entry);
    /// The cache takes `entry` over (newest first; the oldest beyond five is
    /// destroyed); an entry stamped with a generation before the last flush
    /// is destroyed instead.
    virtual void addVertexCacheEntry(int vertex, QVShapeBehaviorVertexCacheEntry* entry);
    /// Counts the flushes of the vertex cache (any thread).
    std::uint64_t getVertexCacheGeneration() const { return _vertexCacheGeneration.load(std::memory_order_acquire); }
    /// The node directly before this behaviour's first node in the channel's
    /// chain; null when that node is first or there is none.
    virtual QVCurveNode* getCurveNodeForChannel(QVChannel* channel);

    // --- Overrides ---------------------------------------------------------------------

    void didAddToNode(QVSceneNode* node) override;
    void didInsert(QVSceneNode* node, QVBehavior* previous) override;
    void didReorder(QVBehavior* previous) override;
    void willRemove() override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    void willDeleteObject(QVObjectManipulator* object) override;
    void didUndoLastChange() override;
    void willBake(KWTimeRange& range) override;
    void didBake() override;
    /// Only shapes.
    bool canAddToSceneNode(QVSceneNode* node) override;
    /// One "affectedVertex" element per flag, then the behaviour's body.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    // --- Non-virtual members ----------------------------------------------------------

    void removeNodesFromChan(QVChannelBase* channel);
    void removeNodesFromSingleChan(QVChannel* channel);
    void reorderCurveNode(QVShapeBehaviorCurveNode* node, const QVBehaviorList& list, QVBehavior* position);
    void reorderSingleChan(QVChannel* channel, const QVBehaviorList& list, QVBehavior* position);
    void reorderChan(QVChannelBase* channel, const QVBehaviorList& list, QVBehavior* position);
    /// The vertex channel's value before this behaviour at t (baked values
    /// while baking).
    double solveNodeFromPreviousBehavior(QVChannel* channel, const CMTime& t);
    double getValueFromBakeEntry(unsigned vertex, const CMTime& t, QVChannel* channel);
    /// The scene's pixel aspect ratio, 1 when it is (nearly) 0 or there is
    /// no scene.
    double getScenePixelAspectRatio() const;
    /// The flags, in vertex order (main thread).
    const std::vector<bool>& getAffectedFlags() const { return _affected; }
    bool isObserving() const { return _observing; }
    KWHash128 getParameterHash() const;
    /// This behaviour's nodes in the channel's chain, in chain order.
    std::vector<QVShapeBehaviorCurveNode*> getNodesInChan(const QVChannel* channel) const;

private:
    void markShapeDirty();
    void startObserving();
    void stopObserving();
    void resizeAffected(std::size_t count, bool value);
    void clearBakeEntries();
    void clearCaches();

    std::vector<bool> _affected;
    mutable KWMutex _bakeLock;
    std::vector<QVShapeBehaviorBakeEntry*> _bakeEntries;
    bool _observing = false;
    // The document registered with, so that leaving unregisters from it.
    class QVDocument* _observedDocument = nullptr;
    std::vector<std::list<QVShapeBehaviorVertexCacheEntry*>> _vertexCache;
    mutable KWRecursiveMutex _vertexCacheLock;
    std::atomic<std::uint64_t> _vertexCacheGeneration{0};
    std::list<QVShapeBehaviorGlobalCacheEntry*> _globalCache;
    mutable KWRecursiveMutex _globalCacheLock;
    KWHash128 _parameterHash;
};
