/*
 * Applies a behaviour to the points of a rotoshape by putting curve nodes on the value and tangent
 * channels of its vertices. Attaching builds the nodes, sizes the list of per-vertex flags and
 * starts observing the document; reordering moves the nodes to follow the owner's behaviour list,
 * and detaching takes them off. Flags, vertex cache and bake entries are all indexed by vertex
 * number, so a change in the number of flags has to be followed by a flush. Subclasses supply the
 * effect through solveNode and the cache hooks. Each cache and the bake entries have a lock of
 * their own.
 */
#include <Talvex/Behaviors/QVShapeBehavior.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>
#include <Talvex/Behaviors/QVShapeBehaviorCurveNode.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <Contourkit/QVChannelShape.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelVertexFolder.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <cmtime/CMTimeHelpers.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

// Tag of the per-vertex flag elements. writeBody and parseElement have to agree on it, and on the
// scope around it, or stored flags are not picked up on load.
constexpr std::uint32_t kAffectedVertexTag = 801;
// The channels of a vertex folder that receive a curve node. willBake samples the same three for x
// and for y, so an ID added here also needs an array in the bake entry.
constexpr std::uint32_t kVertexChannelIDs[] = {QVChannelVertexFolder::kValueID, QVChannelVertexFolder::kInTangentID,
                                               QVChannelVertexFolder::kOutTangentID};
// Notification bits that empty the caches, and those that change parameters.
constexpr unsigned kFlushFlags = 0x981C;
// Both bits are contained in kFlushFlags too (its low byte 0x1C includes 0x0C), so a parameter
// change has emptied the caches before notify compares hashes.
constexpr unsigned kParameterFlags = 0x4 | 0x8;

// Whole frames in the range, rounded down: 2.5 s at 1 s per frame gives 2. The negated comparisons
// also catch NaN, which an invalid time yields, and the finite check keeps an infinite duration
// away from the integer conversion. A result of 0 means nothing to bake.
std::size_t frameCount(const KWTimeRange& range, const CMTime& frameDuration)
{
    const double fd = CMTimeGetSeconds(frameDuration);
    const double d = CMTimeGetSeconds(range.duration);
    if (!(fd > 0) || !(d > 0) || !std::isfinite(d / fd)) {
        return 0;
    }
    return static_cast<std::size_t>(d / fd);
}

} // namespace

QVShapeBehaviorVertexCacheEntry::~QVShapeBehaviorVertexCacheEntry() = default;
QVShapeBehaviorGlobalCacheEntry::~QVShapeBehaviorGlobalCacheEntry() = default;

// The six arrays take their length from `count`, so `count` has to be declared before them in the
// class: members are initialised in declaration order, not in the order of this list. The samples
// start out as 0.
QVShapeBehaviorBakeEntry::QVShapeBehaviorBakeEntry(double vertex, const KWTimeRange& range,
                                                   const CMTime& frameDuration)
    : vertexIndex(vertex), start(range.start), duration(range.duration), count(frameCount(range, frameDuration)),
      x(count), y(count), xTangent4(count), yTangent4(count), xTangent5(count), yTangent5(count)
{
}

// --- Construction ------------------------------------------------------------------------

namespace {
// One question shared by all shape behaviours. As a function-local static it is constructed on
// first use, so it can be set from another file's static initialiser.
QVShapeBehavior::GeometricShapeDropQuestion& shbGeometricShapeDropQuestion()
{
    static QVShapeBehavior::GeometricShapeDropQuestion question;
    return question;
}
} // namespace

void QVShapeBehavior::setGeometricShapeDropQuestion(GeometricShapeDropQuestion question)
{
    shbGeometricShapeDropQuestion() = std::move(question);
}

// Gives the installed question's answer, or -1 while none is installed; callers have to treat -1
// as "not asked".
int QVShapeBehavior::askGeometricShapeDrop(QVDocument* document)
{
    const GeometricShapeDropQuestion& question = shbGeometricShapeDropQuestion();
    return question ? question(document) : -1;
}

QVShapeBehavior::QVShapeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVBehavior(factory, name, objectID)
{
}

// Of the shape behaviour's own state only the flags are taken over. The flush gives the copy one
// empty cache list per flag; its curve nodes are made when it is attached to a node.
QVShapeBehavior::QVShapeBehavior(QVShapeBehavior& source, std::uint32_t copyFlags)
    : QVBehavior(source, copyFlags), _affected(source._affected)
{
    flushCache();
}

// The cache and bake entries are held by raw pointer and freed here. Curve nodes are not: they
// refer to this behaviour and are taken off in willRemove or willDeleteObject.
QVShapeBehavior::~QVShapeBehavior()
{
    stopObserving();
    clearCaches();
    clearBakeEntries();
}

// `other` has to be a shape behaviour, since the reference cast throws std::bad_cast otherwise.
// The flush then resizes the vertex cache to the new number of flags.
QVShapeBehavior& QVShapeBehavior::operator=(const QVBehavior& other)
{
    QVBehavior::operator=(other);
    const auto& o = dynamic_cast<const QVShapeBehavior&>(other);
    if (&o != this) {
        _affected = o._affected;
    }
    flushCache();
    return *this;
}

QVRotoshape* QVShapeBehavior::getRotoshape() const { return dynamic_cast<QVRotoshape*>(getOwner()); }

QVChannelFolder* QVShapeBehavior::getRotoshapeVertices() const
{
    QVRotoshape* shape = getRotoshape();
    return shape ? shape->getVerticesFolder() : nullptr;
}

// Without a scene, or with an aspect within 1e-7 of zero, the result is 1.0, so a caller may
// divide by it: 5e-8 becomes 1.0 while 0.9 stays 0.9.
double QVShapeBehavior::getScenePixelAspectRatio() const
{
    const QVScene* scene = getOwnerScene();
    const double aspect = scene ? scene->getPixelAspectRatio() : 1.0;
    return std::fabs(aspect) < 1e-7 ? 1.0 : aspect;
}

void QVShapeBehavior::markShapeDirty()
{
    if (QVRotoshape* shape = getRotoshape()) {
        shape->setDirty(true, true);
    }
}

// May be called repeatedly: both didAddToNode and didAddSceneNodeToScene call it, and the flag
// prevents a second registration. Without a document the flag stays false, so the later call can
// still register.
void QVShapeBehavior::startObserving()
{
    if (_observing) {
        return;
    }
    QVScene* scene = getOwnerScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document) {
        return;
    }
    document->addCPPObserver(this, kObserverOrder);
    _observedDocument = document;
    _observing = true;
}

// Unregisters from the document remembered at registration rather than looking it up through the
// scene, so it works even when the owner no longer leads to that document.
void QVShapeBehavior::stopObserving()
{
    if (_observing && _observedDocument) {
        _observedDocument->removeCPPObserver(this);
    }
    _observedDocument = nullptr;
    _observing = false;
}

// --- Hooks for subclasses ------------------------------------------------------------------

void QVShapeBehavior::enable(bool announce)
{
    QVBehavior::enable(announce);
    markShapeDirty();
}

void QVShapeBehavior::disable(bool announce)
{
    QVBehavior::disable(announce);
    markShapeDirty();
}

// The default hands back the incoming value, so a subclass without its own version changes no
// channel.
double QVShapeBehavior::solveNode(QVChannelBase* /*channel*/, const CMTime& /*t*/, double /*evalArg*/, double input)
{
    return input;
}

bool QVShapeBehavior::affectsChannel(QVChannelBase* /*channel*/) { return true; }

bool QVShapeBehavior::shouldDisplayDefaultOSC() { return true; }

// --- The affected set ------------------------------------------------------------------------

bool QVShapeBehavior::isVertexAffectedByBehavior(int vertex) const
{
    // The range check has to come before the index. A vertex the list does not cover yet counts as
    // unaffected.
    if (vertex < 0 || static_cast<std::size_t>(vertex) >= _affected.size() || !_affected[vertex])
        return false;
    // A point whose behaviours are switched off in the shape is left alone
    // by every shape behaviour.
    const QVRotoshape* shape = getRotoshape();
    // Without a shape or curve there is no per-point switch to ask, and the flag alone decides.
    const QVChannelShape* curve = shape ? shape->getShape().getCurve() : nullptr;
    return !curve || curve->isVertexhasBehaviorsEnabled(curve->getVertex(static_cast<std::size_t>(vertex)));
}

// Clears the flags but keeps their number, so vertex numbers and cache lists still match and no
// flush for size is needed.
void QVShapeBehavior::resetAffectedVertices()
{
    std::fill(_affected.begin(), _affected.end(), false);
    markShapeDirty();
}

void QVShapeBehavior::addAllAffectedVertices()
{
    std::fill(_affected.begin(), _affected.end(), true);
    markShapeDirty();
}

void QVShapeBehavior::addAffectedVertex(int vertex)
{
    if (vertex < 0) {
        return;
    }
    // The list does not grow here: with 4 flags, vertex 4 is ignored. Growing is left to
    // didAddVertex and the resizing methods, which follow the shape's vertex count.
    if (static_cast<std::size_t>(vertex) < _affected.size()) {
        _affected[vertex] = true;
    }
    markShapeDirty();
}

void QVShapeBehavior::removeAffectedVertex(int vertex)
{
    if (vertex < 0) {
        return;
    }
    if (static_cast<std::size_t>(vertex) < _affected.size()) {
        _affected[vertex] = false;
    }
    markShapeDirty();
}

// Renumbers the flags along with the vertices when vertex `start` becomes vertex 0: flags 1,0,0,1
// with start 1 become 0,0,1,1. Start 0 changes nothing, and a start outside the list is ignored.
void QVShapeBehavior::didSetStartPoint(int start)
{
    if (start <= 0 || static_cast<std::size_t>(start) >= _affected.size()) {
        return;
    }
    std::rotate(_affected.begin(), _affected.begin() + start, _affected.end());
}

// Existing flags keep their values; `value` fills only added places, and a smaller count cuts from
// the end.
void QVShapeBehavior::resizeAffected(std::size_t count, bool value) { _affected.resize(count, value); }

// Discards the old flags and marks every vertex of the shape as affected. didAddToNode uses it
// only when the list is still empty.
void QVShapeBehavior::updateAffectedIDs()
{
    const QVRotoshape* shape = getRotoshape();
    _affected.assign(shape ? shape->getNumberOfVertices() : 0, true);
}

// Fits the list to the shape while keeping the flags it has; vertices without one become affected.
// Flags 1,0 on a shape of 4 points become 1,0,1,1.
void QVShapeBehavior::copyAffectedIDs()
{
    if (const QVRotoshape* shape = getRotoshape()) {
        resizeAffected(shape->getNumberOfVertices(), true);
    }
}

// The counterpart of copyAffectedIDs that leaves vertices without a flag unaffected: flags 1,0 on
// a shape of 4 points become 1,0,0,0.
void QVShapeBehavior::restoreAffectedIDs()
{
    if (const QVRotoshape* shape = getRotoshape()) {
        resizeAffected(shape->getNumberOfVertices(), false);
    }
}

// A new vertex starts out affected, and the flags behind it move up: 1,0 with a vertex added at 1
// becomes 1,1,0. An index equal to the size inserts at the end. The flush is needed because the
// cache lists are numbered by vertex as well.
void QVShapeBehavior::didAddVertex(int vertex)
{
    if (vertex < 0 || static_cast<std::size_t>(vertex) > _affected.size()) {
        _affected.push_back(true);
    } else {
        _affected.insert(_affected.begin() + vertex, true);
    }
    flushCache();
}

// Takes out the flag so that those behind it move down with their vertices. An index outside the
// list drops the last flag, so the count still shrinks by one; an empty list stays empty.
void QVShapeBehavior::willRemoveVertex(int vertex)
{
    if (!_affected.empty()) {
        if (vertex >= 0 && static_cast<std::size_t>(vertex) < _affected.size()) {
            _affected.erase(_affected.begin() + vertex);
        } else {
            _affected.pop_back();
        }
    }
    flushCache();
}

// --- Curve nodes ------------------------------------------------------------------------------

void QVShapeBehavior::setupCurveNodes()
{
    // Does not look for nodes already present, so a second call would give each channel a second
    // node. rebuildCurveNodes therefore removes the old ones first.
    QVChannelFolder* vertices = getRotoshapeVertices();
    if (!vertices) {
        return;
    }
    for (QVChannelBase* child : vertices->getChildren()) {
        auto* folder = dynamic_cast<QVChannelFolder*>(child);
        if (!folder) {
            continue;
        }
        for (std::uint32_t id : kVertexChannelIDs) {
            if (auto* channel = dynamic_cast<QVChannel*>(folder->getChildWithID(id))) {
                // The node goes to the end of the channel's chain; didReorder moves it to its
                // proper place. It is deleted in removeNodesFromSingleChan once the channel has
                // let go of it.
                channel->appendCurveProcessingNode(new QVShapeBehaviorCurveNode(this, channel));
            }
        }
    }
}

// Does the work of setupCurveNodes for the x and y folder of a single vertex, leaving the nodes of
// the others alone. Either folder may be null.
void QVShapeBehavior::setupCurveNodesForVertex(QVChannelVertexFolder* x, QVChannelVertexFolder* y)
{
    for (QVChannelVertexFolder* folder : {x, y}) {
        if (!folder) {
            continue;
        }
        for (std::uint32_t id : kVertexChannelIDs) {
            if (auto* channel = dynamic_cast<QVChannel*>(folder->getChildWithID(id))) {
                channel->appendCurveProcessingNode(new QVShapeBehaviorCurveNode(this, channel));
            }
        }
    }
}

void QVShapeBehavior::rebuildCurveNodes()
{
    if (QVChannelFolder* vertices = getRotoshapeVertices()) {
        removeNodesFromChan(vertices);
    }
    setupCurveNodes();
}

// Several shape behaviours can have nodes on one channel, so the type alone is not enough and the
// node's behaviour is compared too. The result keeps the order of the chain.
std::vector<QVShapeBehaviorCurveNode*> QVShapeBehavior::getNodesInChan(const QVChannel* channel) const
{
    std::vector<QVShapeBehaviorCurveNode*> nodes;
    for (QVCurveNode* node : channel->enumerateCurveProcessingNodes()) {
        auto* own = dynamic_cast<QVShapeBehaviorCurveNode*>(node);
        if (own && own->getBehavior() == this) {
            nodes.push_back(own);
        }
    }
    return nodes;
}

void QVShapeBehavior::removeNodesFromSingleChan(QVChannel* channel)
{
    if (!channel) {
        return;
    }
    // The loop runs over a separate list of nodes, so removing them from the channel does not
    // disturb it.
    std::vector<QVShapeBehaviorCurveNode*> nodes = getNodesInChan(channel);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        // The waiting remove: no evaluation still runs the node once it
        // returns, so it may go at once.
        if (channel->removeCurveProcessingNode(*it)) {
            delete *it;
        }
    }
}

// Walks folders down to their channels. Null is accepted: both casts then give null and nothing
// happens.
void QVShapeBehavior::removeNodesFromChan(QVChannelBase* channel)
{
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        for (QVChannelBase* child : folder->getChildren()) {
            removeNodesFromChan(child);
        }
    } else if (auto* plain = dynamic_cast<QVChannel*>(channel)) {
        removeNodesFromSingleChan(plain);
    }
}

// Finds the point in the chain where the input of this behaviour is read: the node just before its
// first one. In a chain A, own, B that is A. Null means either that the own node comes first or
// that the channel has none.
QVCurveNode* QVShapeBehavior::getCurveNodeForChannel(QVChannel* channel)
{
    if (!channel) {
        return nullptr;
    }
    const std::vector<QVCurveNode*> nodes = channel->enumerateCurveProcessingNodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto* own = dynamic_cast<QVShapeBehaviorCurveNode*>(nodes[i]);
        if (own && own->getBehavior() == this) {
            return i == 0 ? nullptr : nodes[i - 1];
        }
    }
    return nullptr;
}

// --- Order among behaviours ---------------------------------------------------------------

void QVShapeBehavior::reorderCurveNode(QVShapeBehaviorCurveNode* node, const QVBehaviorList& list,
                                       QVBehavior* position)
{
    QVChannel* channel = node ? node->getChannel() : nullptr;
    // The node is taken out before the chain is listed, so the indices below do not count it. From
    // here on each path has to put it back exactly once; if the removal fails, the chain is left
    // as it was.
    if (!channel || !channel->removeCurveProcessingNode(node)) {
        return;
    }
    const std::vector<QVCurveNode*> nodes = channel->enumerateCurveProcessingNodes();
    // Inserting works by predecessor: the node goes after the one given, and null stands for the
    // front of the chain.
    auto insertBefore = [&](std::size_t i) {
        channel->insertCurveProcessingNode(node, i == 0 ? nullptr : nodes[i - 1]);
    };
    auto isBehaviorNode = [](QVCurveNode* n) { return dynamic_cast<QVBehaviorCurveNode*>(n) != nullptr; };
    if (nodes.empty()) {
        channel->appendCurveProcessingNode(node);
        return;
    }
    // No position means this behaviour is last in the list. Its node goes ahead of the first
    // behaviour node but behind leading nodes of other kinds: S, B1, B2 becomes S, node, B1, B2.
    if (!position) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (isBehaviorNode(nodes[i])) {
                insertBefore(i);
                return;
            }
        }
        channel->appendCurveProcessingNode(node);
        return;
    }
    // Next to a motion-to-forces behaviour the node goes to the front, or second when the chain
    // starts with a node that is not a behaviour's.
    if (dynamic_cast<QVMotionToForcesBehavior*>(position)) {
        if (isBehaviorNode(nodes.front())) {
            channel->insertCurveProcessingNode(node, nullptr);
        } else {
            channel->insertCurveProcessingNode(node, nodes.front());
        }
        return;
    }
    // The behaviours from the position to the end of the list act before
    // this one: the node goes before the first node of any other behaviour.
    auto from = std::find(list.begin(), list.end(), position);
    // Example: with the list A, this, B, C the position is B. In the chain C, B, A the nodes of C
    // and B are passed over, A is not in the range from B on, and the result is C, B, node, A.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto* behaviorNode = dynamic_cast<QVBehaviorCurveNode*>(nodes[i]);
        if (!behaviorNode) {
            continue;
        }
        if (std::find(from, list.end(), behaviorNode->getBehavior()) == list.end()) {
            insertBefore(i);
            return;
        }
    }
    channel->appendCurveProcessingNode(node);
}

void QVShapeBehavior::reorderSingleChan(QVChannel* channel, const QVBehaviorList& list, QVBehavior* position)
{
    if (!channel) {
        return;
    }
    std::vector<QVShapeBehaviorCurveNode*> nodes = getNodesInChan(channel);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        reorderCurveNode(*it, list, position);
    }
}

void QVShapeBehavior::reorderChan(QVChannelBase* channel, const QVBehaviorList& list, QVBehavior* position)
{
    if (auto* folder = dynamic_cast<QVChannelFolder*>(channel)) {
        for (QVChannelBase* child : folder->getChildren()) {
            reorderChan(child, list, position);
        }
    } else if (auto* plain = dynamic_cast<QVChannel*>(channel)) {
        reorderSingleChan(plain, list, position);
    }
}

// --- Attaching and detaching ---------------------------------------------------------------

void QVShapeBehavior::didAddToNode(QVSceneNode* node)
{
    QVBehavior::didAddToNode(node);
    if (!getRotoshape()) {
        return;
    }
    setupCurveNodes();
    // Flags that came with a copy or from a file are kept and only fitted to the shape; an empty
    // list means a fresh behaviour, which affects every vertex.
    if (!_affected.empty()) {
        copyAffectedIDs();
    } else {
        updateAffectedIDs();
    }
    markShapeDirty();
    startObserving();
    // Comes after the flags have their final number, because flushCache creates one list per flag
    // and addVertexCacheEntry discards entries for vertices without a list.
    flushCache();
}

// Attaching appends the nodes at the end of each chain, so the reorder has to follow to bring them
// to the behaviour's place in the list.
void QVShapeBehavior::didInsert(QVSceneNode* node, QVBehavior* previous)
{
    didAddToNode(node);
    didReorder(previous);
}

// The argument is not used: the place is read from the owner's behaviour list, which must already
// be in its new order.
void QVShapeBehavior::didReorder(QVBehavior* /*previous*/)
{
    QVSceneNode* node = getOwner();
    QVChannelFolder* vertices = getRotoshapeVertices();
    if (!node || !vertices) {
        return;
    }
    const QVBehaviorList& list = node->getBehaviors();
    auto it = std::find(list.begin(), list.end(), static_cast<QVBehavior*>(this));
    if (it == list.end()) {
        return;
    }
    // The position handed on is the behaviour after this one, or null when this one is last.
    ++it;
    reorderChan(vertices, list, it == list.end() ? nullptr : *it);
}

void QVShapeBehavior::willRemove()
{
    stopObserving();
    // The nodes are taken off before the base class is told, while the owner still leads to the
    // vertex channels.
    if (QVChannelFolder* vertices = getRotoshapeVertices()) {
        removeNodesFromChan(vertices);
    }
    markShapeDirty();
    QVBehavior::willRemove();
}

void QVShapeBehavior::didAddSceneNodeToScene(QVScene* scene)
{
    QVBehavior::didAddSceneNodeToScene(scene);
    // Points without a flag stay unaffected here, whereas didAddToNode would switch them on.
    restoreAffectedIDs();
    startObserving();
}

// Only the observing ends. Nodes and flags stay, so the scene node can enter a scene again and
// didAddSceneNodeToScene resumes.
void QVShapeBehavior::willRemoveSceneNodeFromScene(QVScene* scene)
{
    stopObserving();
    QVBehavior::willRemoveSceneNodeFromScene(scene);
}

void QVShapeBehavior::willDeleteObject(QVObjectManipulator* object)
{
    QVBehavior::willDeleteObject(object);
    QVRotoshape* shape = getRotoshape();
    if (shape && object == shape) {
        removeNodesFromChan(shape->getVerticesFolder());
    }
}

void QVShapeBehavior::didUndoLastChange()
{
    QVBehavior::didUndoLastChange();
    rebuildCurveNodes();
}

// The other methods reach their vertices by casting the owner to a rotoshape and do nothing with
// any other owner. A null node is refused as well.
bool QVShapeBehavior::canAddToSceneNode(QVSceneNode* node) { return dynamic_cast<QVRotoshape*>(node) != nullptr; }

// --- Value before this behaviour and baking ---------------------------------------------------

double QVShapeBehavior::solveNodeFromPreviousBehavior(QVChannel* channel, const CMTime& t)
{
    if (!channel) {
        return 0;
    }
    // During a bake the input comes from the samples taken in willBake. A channel that belongs to
    // no vertex is evaluated through the chain as usual.
    if (isBaking()) {
        QVRotoshape* shape = getRotoshape();
        const int vertex = shape ? shape->getVertexIndexForChannel(channel) : -1;
        if (vertex >= 0) {
            return getValueFromBakeEntry(static_cast<unsigned>(vertex), t, channel);
        }
    }
    // The qualified call bypasses any override, so reading starts at the node before this
    // behaviour's first. willBake uses the plain call, which lets an override choose another node.
    return channel->getCurveValueForNode(t, QVShapeBehavior::getCurveNodeForChannel(channel));
}

double QVShapeBehavior::getValueFromBakeEntry(unsigned vertex, const CMTime& t, QVChannel* channel)
{
    QVChannelFolder* vertices = getRotoshapeVertices();
    {
        // The lock covers just the lookup and is released before the chain is evaluated below, so
        // a long evaluation does not hold up other readers.
        KWLockGuard<KWMutex> guard(_bakeLock);
        const QVShapeBehaviorBakeEntry* entry = vertex < _bakeEntries.size() ? _bakeEntries[vertex] : nullptr;
        // Each vertex has two neighbouring folders, x then y: vertex 3 uses children 6 and 7. Both
        // have to exist.
        if (entry && vertices && 2 * static_cast<std::size_t>(vertex) + 1 < vertices->getNumberOfChildren()) {
            const double fd = CMTimeGetSeconds(getFrameDuration());
            const double offset = CMTimeGetSeconds(KW_CMTimeSaferSubtract(t, entry->start));
            // Frame number with its fraction; the sample holds for the whole frame. An offset of
            // 0.1 s at 0.04 s per frame gives 2.5 and so sample 2. The test for k >= 0 comes
            // before the conversion, which would otherwise turn -0.5 into frame 0.
            const double k = fd > 0 ? offset / fd : -1;
            if (k >= 0 && k < static_cast<double>(entry->count)) {
                const auto i = static_cast<std::size_t>(k);
                auto* xFolder = dynamic_cast<QVChannelFolder*>(vertices->getChild(2 * vertex));
                auto* yFolder = dynamic_cast<QVChannelFolder*>(vertices->getChild(2 * vertex + 1));
                auto is = [channel](QVChannelFolder* folder, std::uint32_t id) {
                    return folder && folder->getChildWithID(id) == channel;
                };
                // The channel is recognised by identity, not by its ID, because the x and y
                // folders use the same IDs. Arrays ending in 4 hold in tangents, those ending in 5
                // out tangents.
                if (is(xFolder, QVChannelVertexFolder::kValueID)) {
                    return entry->x[i];
                }
                if (is(yFolder, QVChannelVertexFolder::kValueID)) {
                    return entry->y[i];
                }
                if (is(xFolder, QVChannelVertexFolder::kInTangentID)) {
                    return entry->xTangent4[i];
                }
                if (is(xFolder, QVChannelVertexFolder::kOutTangentID)) {
                    return entry->xTangent5[i];
                }
                if (is(yFolder, QVChannelVertexFolder::kInTangentID)) {
                    return entry->yTangent4[i];
                }
                if (is(yFolder, QVChannelVertexFolder::kOutTangentID)) {
                    return entry->yTangent5[i];
                }
                return 0;
            }
        }
    }
    // Outside the baked frames (or without an entry) the chain answers, as
    // it would without baking.
    return channel ? channel->getCurveValueForNode(t, QVShapeBehavior::getCurveNodeForChannel(channel)) : 0.0;
}

void QVShapeBehavior::clearBakeEntries()
{
    KWLockGuard<KWMutex> guard(_bakeLock);
    for (auto it = _bakeEntries.rbegin(); it != _bakeEntries.rend(); ++it) {
        delete *it;
    }
    _bakeEntries.clear();
}

void QVShapeBehavior::willBake(KWTimeRange& range)
{
    clearBakeEntries();
    QVRotoshape* shape = getRotoshape();
    if (shape && !_affected.empty()) {
        const CMTime fd = getFrameDuration();
        QVChannelFolder* vertices = shape->getVerticesFolder();
        const CMTime start = shape->getOutlineChannel().globalToLocalTime(range.start);
        // Collected without the lock and moved in at the end, so a reader sees either no entries
        // or the complete set, and the sampling does not run under _bakeLock.
        std::vector<QVShapeBehaviorBakeEntry*> entries;
        for (std::size_t i = 0; i < _affected.size(); ++i) {
            // An entry is made even for a vertex whose channels are not found, so that the
            // position in the list stays equal to the vertex number.
            auto* entry = new QVShapeBehaviorBakeEntry(static_cast<double>(i), range, fd);
            if (vertices && 2 * i + 1 < vertices->getNumberOfChildren()) {
                auto* xFolder = dynamic_cast<QVChannelFolder*>(vertices->getChild(2 * i));
                auto* yFolder = dynamic_cast<QVChannelFolder*>(vertices->getChild(2 * i + 1));
                struct Target {
                    QVChannelFolder* folder;
                    std::uint32_t id;
                    std::vector<double>* values;
                };
                const Target targets[] = {
                    {xFolder, QVChannelVertexFolder::kValueID, &entry->x},
                    {yFolder, QVChannelVertexFolder::kValueID, &entry->y},
                    {xFolder, QVChannelVertexFolder::kInTangentID, &entry->xTangent4},
                    {yFolder, QVChannelVertexFolder::kInTangentID, &entry->yTangent4},
                    {xFolder, QVChannelVertexFolder::kOutTangentID, &entry->xTangent5},
                    {yFolder, QVChannelVertexFolder::kOutTangentID, &entry->yTangent5},
                };
                for (const Target& target : targets) {
                    auto* channel = target.folder ? dynamic_cast<QVChannel*>(target.folder->getChildWithID(target.id))
                                                  : nullptr;
                    if (!channel || entry->count == 0) {
                        continue;
                    }
                    // Through the node to sample from (by default the one
                    // before this behaviour's first), that node included;
                    // none: the keyframes alone.
                    const QVCurveNode* from = getCurveNodeForChannel(channel);
                    CMTime t = start;
                    for (double& value : *target.values) {
                        value = channel->getCurveValueForNode(t, from);
                        t = KW_CMTimeSaferAdd(t, fd);
                    }
                }
            }
            entries.push_back(entry);
        }
        KWLockGuard<KWMutex> guard(_bakeLock);
        _bakeEntries = std::move(entries);
    }
    QVBehavior::willBake(range);
}

void QVShapeBehavior::didBake()
{
    clearBakeEntries();
    QVBehavior::didBake();
}

// --- Caches ------------------------------------------------------------------------------------

void QVShapeBehavior::clearCaches()
{
    {
        // Unlike flushCache this leaves no list per vertex, so vertex entries added afterwards are
        // deleted until the next flush.
        KWLockGuard<KWMutex> guard(_vertexCacheLock);
        for (auto& list : _vertexCache) {
            for (QVShapeBehaviorVertexCacheEntry* entry : list) {
                delete entry;
            }
        }
        _vertexCache.clear();
        _vertexCacheGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    KWLockGuard<KWMutex> guard(_globalCacheLock);
    for (QVShapeBehaviorGlobalCacheEntry* entry : _globalCache) {
        delete entry;
    }
    _globalCache.clear();
}

void QVShapeBehavior::flushCache()
{
    {
        KWLockGuard<KWMutex> guard(_vertexCacheLock);
        for (auto& list : _vertexCache) {
            for (QVShapeBehaviorVertexCacheEntry* entry : list) {
                delete entry;
            }
        }
        // One empty list per flag. Any change in the number of flags needs a flush, or the lists
        // no longer correspond to the vertices.
        _vertexCache.assign(_affected.size(), {});
        // Raised under the same lock under which addVertexCacheEntry compares it. An entry begun
        // at generation 7 is thus refused once a flush has moved on to 8, and old values cannot
        // return to the emptied cache.
        _vertexCacheGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    KWLockGuard<KWMutex> guard(_globalCacheLock);
    for (QVShapeBehaviorGlobalCacheEntry* entry : _globalCache) {
        delete entry;
    }
    _globalCache.clear();
}

QVShapeBehaviorVertexCacheEntry* QVShapeBehavior::getVertexCacheEntry(int vertex, const CMTime& t)
{
    KWLockGuard<KWMutex> guard(_vertexCacheLock);
    if (vertex < 0 || static_cast<std::size_t>(vertex) >= _vertexCache.size()) {
        return nullptr;
    }
    for (QVShapeBehaviorVertexCacheEntry* entry : _vertexCache[vertex]) {
        if (CMTimeCompare(entry->time, t) == 0) {
            // A copy is made while the lock is held, because a flush on another thread may delete
            // the stored entry at any moment afterwards. Times match by value, so 1/2 and 15/30
            // are the same.
            return createVertexCacheEntryCopy(entry);
        }
    }
    return nullptr;
}

QVShapeBehaviorVertexCacheEntry* QVShapeBehavior::createVertexCacheEntry(int /*vertex*/, const CMTime& t)
{
    return new QVShapeBehaviorVertexCacheEntry(t);
}

// With this default each lookup in the vertex cache ends as a miss; a subclass that wants its
// entries back has to override it.
QVShapeBehaviorVertexCacheEntry* QVShapeBehavior::createVertexCacheEntryCopy(QVShapeBehaviorVertexCacheEntry*)
{
    return nullptr;
}

// Takes over the entry, which ends up in the cache or deleted; the caller must not use it
// afterwards. Entries marked kAnyGeneration skip the check against flushes.
void QVShapeBehavior::addVertexCacheEntry(int vertex, QVShapeBehaviorVertexCacheEntry* entry)
{
    if (!entry) {
        return;
    }
    KWLockGuard<KWMutex> guard(_vertexCacheLock);
    if (vertex < 0 || static_cast<std::size_t>(vertex) >= _vertexCache.size() ||
        (entry->generation != QVShapeBehaviorVertexCacheEntry::kAnyGeneration &&
         entry->generation != _vertexCacheGeneration.load(std::memory_order_acquire))) {
        // No list for that vertex (the vertices changed since the last
        // flush), or values read before a flush: the cache does not keep it.
        delete entry;
        return;
    }
    std::list<QVShapeBehaviorVertexCacheEntry*>& list = _vertexCache[vertex];
    // New entries go to the front, and the one added longest ago drops out when the list exceeds
    // kCacheSize. Lookups do not move entries, so frequent use does not keep one alive.
    list.push_front(entry);
    if (list.size() > kCacheSize) {
        delete list.back();
        list.pop_back();
    }
}

// Lookup and creation happen under one lock, so two threads asking for the same time do not both
// build the entry. Overrides of the create and copy hooks run with that lock held and must stay
// away from flushCache and getParameterHash. Entries are found by time alone; `vertex` matters
// only when one is created.
QVShapeBehaviorGlobalCacheEntry* QVShapeBehavior::getGlobalCacheEntry(int vertex, const CMTime& t)
{
    KWLockGuard<KWMutex> guard(_globalCacheLock);
    for (QVShapeBehaviorGlobalCacheEntry* entry : _globalCache) {
        if (CMTimeCompare(entry->time, t) == 0) {
            return createGlobalCacheEntryCopy(entry);
        }
    }
    QVShapeBehaviorGlobalCacheEntry* made = createGlobalCacheEntry(vertex, t);
    if (!made) {
        // The copy hook is also called with null when nothing was created, so an override has to
        // accept it.
        return createGlobalCacheEntryCopy(nullptr);
    }
    _globalCache.push_front(made);
    if (_globalCache.size() > kCacheSize) {
        delete _globalCache.back();
        _globalCache.pop_back();
    }
    return createGlobalCacheEntryCopy(made);
}

QVShapeBehaviorGlobalCacheEntry* QVShapeBehavior::createGlobalCacheEntry(int, const CMTime&) { return nullptr; }

QVShapeBehaviorGlobalCacheEntry* QVShapeBehavior::createGlobalCacheEntryCopy(QVShapeBehaviorGlobalCacheEntry*)
{
    return nullptr;
}

KWHash128 QVShapeBehavior::getParameterHash() const
{
    // The hash is written under both locks. Take them in this order, vertex before global, as
    // notify does; the reverse order elsewhere could deadlock.
    KWLockGuard<KWMutex> vertexGuard(_vertexCacheLock);
    KWLockGuard<KWMutex> globalGuard(_globalCacheLock);
    return _parameterHash;
}

// --- Notifications ----------------------------------------------------------------------------

void QVShapeBehavior::notify(unsigned int flags)
{
    // Done before the locks below are taken, since flushCache takes them itself.
    if (flags & kFlushFlags) {
        flushCache();
    }
    QVScene* scene = getOwnerScene();
    if (!(flags & kParameterFlags) || !scene) {
        return;
    }
    bool changed = false;
    {
        KWLockGuard<KWMutex> vertexGuard(_vertexCacheLock);
        KWLockGuard<KWMutex> globalGuard(_globalCacheLock);
        KWHashWriteStream stream;
        // The hash covers the root channel and whatever the subclass adds, at the scene's current
        // time. A notification that leaves these values as they were does not mark the shape
        // dirty.
        getRootChannel()->calcHashForState(stream, scene->getCurrentTime());
        addToStateHash(stream, scene->getCurrentTime());
        const KWHash128 hash = stream.getHash();
        if (!(hash == _parameterHash)) {
            _parameterHash = hash;
            changed = true;
        }
    }
    // The result is carried out of the locked block so that the shape is marked dirty with neither
    // cache lock held.
    if (changed) {
        markShapeDirty();
    }
}

// For state outside the root channel that should make the shape redraw. notify calls it with both
// cache locks held, so an override must not use the caches.
void QVShapeBehavior::addToStateHash(KWSerializerWriteStream&, const CMTime&) {}

// --- Project file -------------------------------------------------------------------------------

void QVShapeBehavior::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    stream.pushScope(QVShapeBehaviorScope);
    // One element per vertex, in order. No index is written, so the order of the elements is what
    // ties a flag to its vertex.
    for (bool flag : _affected) {
        stream.startElement(kAffectedVertexTag);
        stream.writeValue(flag);
        stream.endElement();
    }
    stream.popScope();
    QVBehavior::writeBody(stream, a, b, c);
}

bool QVShapeBehavior::parseBegin(KWSerializerReadStream& stream)
{
    const bool ok = QVBehavior::parseBegin(stream);
    stream.pushScope(QVShapeBehaviorScope);
    // parseElement appends, so flags from before the load have to go first or the stored ones
    // would land behind them.
    _affected.clear();
    return ok;
}

bool QVShapeBehavior::parseEnd(KWSerializerReadStream& stream) { return QVBehavior::parseEnd(stream); }

bool QVShapeBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    const bool ok = QVBehavior::parseElement(stream, element);
    // The scope is checked together with the tag because a tag number identifies an element only
    // within its scope.
    if (element.getTag() == kAffectedVertexTag && element.getScopeTable() == QVShapeBehaviorScope) {
        bool flag = false;
        if (stream.getAsBool(element, flag)) {
            _affected.push_back(flag);
        }
    }
    return ok;
}
