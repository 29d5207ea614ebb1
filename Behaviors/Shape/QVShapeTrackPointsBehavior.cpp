/*
 * Makes a shape's vertices follow tracked points or the movement of a source layer. With an image
 * as Source, vertex i uses track i of the behaviour's own tracker; with a behaviour as Source, the
 * value of _tracks[i] picks a track of that behaviour's tracker, 0 for none and k for track k - 1.
 * Vertex edits, Source changes and file reading keep the tracker, the _tracks list and its folder
 * in step. A channel read enters solveNode, which computes six values for the vertex with matrices
 * from the global cache and stores them in the vertex cache for reads of the other channels.
 */
#include "QVShapeTrackPointsBehavior.h"

#include "QVShapeTrackPointGlobalCacheEntry.h"
#include "QVShapeTrackPointVertexCacheEntry.h"
#include "QVShapeVertexToTrack.h"

#include <Behaviors/Tracking/QVChannelTrackFolder.h>
#include <Behaviors/Tracking/QVMatchMovePositionBehavior.h>
#include <Behaviors/Tracking/QVTrack.h>
#include <Behaviors/Tracking/QVTracewiseTracker.h>
#include <Behaviors/Tracking/QVTrackerBehavior.h>
#include <Behaviors/Tracking/QVTrackingTime.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChanTrackerMixedRefWithPicker.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Contourkit/QVChannelShape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWDiagnostics.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelVertexFolder.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>

KWString qvTrackingFormatTrackName(const KWString& name, int index);

namespace {

constexpr std::uint64_t kTpHidden = 0x2;
// These numbers identify the elements in project files, so changing one makes this reader pass
// over that element in existing files.
constexpr std::uint32_t kTpNumberOfTracksTag = 401;
constexpr std::uint32_t kTpVertexTrackRefTag = 402;
constexpr std::uint32_t kTpDropOperationMask = 8;
constexpr unsigned kTpFlushFlags = 0x981C;
constexpr unsigned kTpParameterFlags = 0x4 | 0x8;
// Below this a projective mapping has no finite result.
constexpr double kTpSmallestW = 1e-12;

// The null row ends the table. The writer and the parser both use this one array.
const KWScope kTrackPointsScope[] = {
    {"numberOfTracks", kTpNumberOfTracksTag, 0},
    {"vertexTrackRef", kTpVertexTrackRefTag, 0},
    {nullptr, 0, 0},
};

const KWUUID kTpElementID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u};
const KWUUID kTpImageElementID{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u};
const KWUUID kTpAnalyseMotionID{0x0EFDE31Fu, 0xCE224465u, 0xA997594Au, 0x46C2CA1Eu};
const KWUUID kTpMatchMoveID{0x046E52B5u, 0x6FD740D7u, 0x92F9F771u, 0x2CE361F6u};
const KWUUID kTpTrackPointsID{0x5B94FAB1u, 0xFF544923u, 0xAFA62CC5u, 0xDFE56450u};
const KWUUID kTpMatchMovePositionID{0xC31BEBB5u, 0x8BD749A8u, 0x85F4AC92u, 0x7F0978D6u};

// p through m, divided by w; none when w is (nearly) 0.
std::optional<KWVector3<double>> tpMap(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p)
{
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    // Written as a negated comparison so that a NaN w also gives no result; a plain test for being
    // smaller would let it through.
    if (!(std::fabs(w) >= kTpSmallestW))
        return std::nullopt;
    return KWVector3<double>((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / w,
                             (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / w,
                             (m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)) / w);
}

std::optional<KWVector3<double>> tpMapChain(std::initializer_list<const KWMatrix44Tmpl<double>*> chain,
                                            KWVector3<double> p)
{
    // The matrices apply from left to right: {A, B} sends the point through A first. Each step
    // divides by its own w, and the first step without a finite result ends the chain.
    for (const KWMatrix44Tmpl<double>* m : chain) {
        const std::optional<KWVector3<double>> q = tpMap(*m, p);
        if (!q)
            return std::nullopt;
        p = *q;
    }
    return p;
}

QVChannel* tpVertexChannel(QVRotoshape* shape, std::size_t vertex, bool y, std::uint32_t id)
{
    QVChannelVertexFolder* folder = shape->getVertexFolder(vertex, y);
    return folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(id)) : nullptr;
}

// A null track, or one without a folder, counts as shown.
bool tpTrackHidden(QVTrack* track) { return track && track->getFolder() && track->getFolder()->testFlag(kTpHidden); }

// The first enabled image layer at `node` or, for a group, among its
// descendants in the group's order.
QVImageElement* tpEnabledImage(QVSceneNode* node)
{
    // A disabled image ends the search at this node; its descendants are not tried.
    if (auto* image = dynamic_cast<QVImageElement*>(node))
        return image->isEnabled(true, true) ? image : nullptr;
    if (!node || !node->hasDescendants())
        return nullptr;
    for (auto it = node->begin_descendants(); it != node->end_descendants(); ++it)
        if (QVImageElement* found = tpEnabledImage(*it))
            return found;
    return nullptr;
}

} // namespace

QVShapeTrackPointsBehavior::QVShapeTrackPointsBehavior(QVFactory* factory, const KWString& name,
                                                       std::uint32_t objectID)
    : QVShapeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _source = new QVChanTrackerMixedRefWithPicker(QVLocalizedString("Track Point Behavior Source"), root, kSourceID, 0);
    _applyMode = new QVChannelEnum(1, QVLocalizedString("Track Point Behavior Apply Mode Enum"),
                                   QVLocalizedString("Track Point Behavior Apply Mode"), root, kApplyModeID, 0);
    _alignTangents =
        new QVChannelBool(false, QVLocalizedString("Track Point Behavior Align Tangents"), root, kAlignTangentsID, 0);
    // This folder and the track index folder share one ID and differ only in their order under the
    // root. The copy constructor asks for number 0 and number 1 of that ID, so the method folder
    // must be created first.
    _methodFolder = new QVChannelFolder(QVChannelFolder_Factory::getInstance(),
                                        QVLocalizedString("Tracker Behavior Method Root"), root, kFolderID, 0x2000000);
    _trackIndexFolder = new QVChannelFolder(QVChannelFolder_Factory::getInstance(),
                                            QVLocalizedString("Track Point Behavior Track Index"), root, kFolderID, 0xA);
    setUpSource();
    // The tracker is built inside _methodFolder, so that folder has to exist by now.
    makeTracker();
}

QVShapeTrackPointsBehavior::QVShapeTrackPointsBehavior(QVShapeTrackPointsBehavior& source, std::uint32_t copyFlags)
    : QVShapeBehavior(source, copyFlags)
{
    QVChannelFolder* root = getRootChannel();
    _source = dynamic_cast<QVChanTrackerMixedRefWithPicker*>(root->getChildWithID(kSourceID));
    _applyMode = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kApplyModeID));
    _alignTangents = dynamic_cast<QVChannelBool*>(root->getChildWithID(kAlignTangentsID));
    _methodFolder = dynamic_cast<QVChannelFolder*>(root->getChildWithID(kFolderID, 0));
    _trackIndexFolder = dynamic_cast<QVChannelFolder*>(root->getChildWithID(kFolderID, 1));
    // The copied folders' children were the source's tracker and track
    // channels: both are made again below.
    _methodFolder->deleteAllDescendants();
    _trackIndexFolder->deleteAllDescendants();
    _trackIndexFolder->assign(source._trackIndexFolder);
    // The tracker is created first so that the assignment below has a target. The track channels
    // are copied last, into the folder emptied above, so the list and the folder start out with
    // the same children.
    makeTracker();
    *static_cast<QVTracker*>(_tracker) = *source._tracker;
    setUpSource();
    copyTrackChannels(source);
}

QVShapeTrackPointsBehavior::~QVShapeTrackPointsBehavior()
{
    delete _tracker;
    _tracker = nullptr;
    // Removing the channels needs the folder alive. This body runs before the base destructor, so
    // the folder is still there.
    deleteTrackChannels();
}

void QVShapeTrackPointsBehavior::setUpSource()
{
    // Clearing first leaves the same list of accepted kinds however often this runs, also on a
    // copied channel that may bring entries along.
    _source->clearAcceptedFactories();
    for (const KWUUID& id : {kTpElementID, kTpImageElementID, kTpAnalyseMotionID, kTpMatchMoveID, kTpTrackPointsID,
                             kTpMatchMovePositionID})
        _source->addAcceptedFactoryUUID(id);
    // References may form a ring here, which is why getAssociatedTracker has to detect rings
    // itself.
    _source->setAllowsCyclicDependencies(true);
    _source->setAllowsSameSceneNode(true);
}

void QVShapeTrackPointsBehavior::makeTracker() { _tracker = new QVTracewiseTracker(_methodFolder, 0, kTrackerRootID, 3); }

// Inserts a channel at the same place in the folder and in _tracks, whose orders must agree.
// Inserting at 1 into a, b, c gives a, new, b, c. The IDs of the channels behind it are not
// shifted, so a caller that inserts before the end runs updateVertexRefIndex afterwards.
QVShapeVertexToTrack* QVShapeTrackPointsBehavior::makeTrackChannel(std::size_t position, int value)
{
    auto* channel = new QVShapeVertexToTrack(nullptr, std::uint32_t(position), value);
    QVChannelBase* anchor = position < _tracks.size() ? _tracks[position] : nullptr;
    if (anchor)
        _trackIndexFolder->insertDescendantBefore(channel, anchor);
    else
        _trackIndexFolder->push_back(channel);
    // The position is limited to the list's size, since an iterator past the end would be
    // undefined: position 7 in a list of 3 appends at 3. The channel's ID still comes from the
    // position that was passed.
    _tracks.insert(_tracks.begin() + std::ptrdiff_t(std::min(position, _tracks.size())), channel);
    return channel;
}

void QVShapeTrackPointsBehavior::deleteTrackChannels()
{
    for (QVShapeVertexToTrack* channel : _tracks) {
        // The folder must let go of the channel before it is deleted, or it would keep a dangling
        // pointer.
        if (_trackIndexFolder)
            _trackIndexFolder->removeDescendant(channel);
        delete channel;
    }
    _tracks.clear();
}

void QVShapeTrackPointsBehavior::copyTrackChannels(const QVShapeTrackPointsBehavior& source)
{
    // The 0 is just a starting value; the assignment puts the source's choice in its place.
    for (std::size_t i = 0; i < source._tracks.size(); ++i)
        makeTrackChannel(i, 0)->assign(source._tracks[i]);
}

QVShapeTrackPointsBehavior& QVShapeTrackPointsBehavior::operator=(const QVBehavior& other)
{
    QVShapeBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVShapeTrackPointsBehavior&>(other);
    // Needed because deleteTrackChannels below would destroy the very channels that
    // copyTrackChannels then reads. The base part is already assigned at this point, and a
    // behaviour of another class has thrown std::bad_cast in the line before.
    if (this == &source)
        return *this;
    *static_cast<QVTracker*>(_tracker) = *source._tracker;
    _applyMode->assign(source._applyMode);
    _source->assign(source._source);
    _source->setAllowsSameSceneNode(source._source->getAllowsSameSceneNode());
    _methodFolder->assign(source._methodFolder);
    _alignTangents->assign(source._alignTangents);
    _trackIndexFolder->assign(source._trackIndexFolder);
    deleteTrackChannels();
    copyTrackChannels(source);
    // Points cached so far were computed with the old settings and tracks.
    flushCache();
    return *this;
}

// --- Trackers and Source ---------------------------------------------------------------------

QVClassicTracker* QVShapeTrackPointsBehavior::getAssociatedTracker()
{
    // A ring of Track Points behaviours using each other as Source has no
    // tracker: the walk stops at the first one met twice.
    std::set<const QVShapeTrackPointsBehavior*> seen;
    QVShapeTrackPointsBehavior* at = this;
    // Follows Track Points behaviours from Source to Source until something else turns up. If A
    // uses B and B uses an image, the result for A is B's tracker.
    while (seen.insert(at).second) {
        QVObjectManipulator* source = at->_source->getObject();
        auto* behavior = dynamic_cast<QVBehavior*>(source);
        // An image, another object that is not a behaviour, or no Source at all means that the
        // behaviour reached uses its own tracker.
        if (!behavior)
            return at->_tracker;
        if (auto* tracker = dynamic_cast<QVTrackerBehavior*>(behavior))
            return tracker->getAssociatedTracker();
        if (auto* position = dynamic_cast<QVMatchMovePositionBehavior*>(behavior))
            return position->getAssociatedTracker();
        at = dynamic_cast<QVShapeTrackPointsBehavior*>(behavior);
        if (!at)
            return nullptr;
    }
    return nullptr;
}

void QVShapeTrackPointsBehavior::updateStringRefTable(QVClassicTracker* tracker)
{
    const KWString none = QVLocalizedString("Match Move Position Behavior Track Index None");
    std::string items = none.toUTF8();
    // Tags and items run in parallel and start with the entry for no track. With three tracks of
    // which the second is hidden, there are three items and the tags are 0, 1 and 3, so a hidden
    // track does not shift the values of those behind it.
    std::vector<std::int32_t> tags{0};
    // With an image or no Source the menus keep just the entry for no track, because vertices then
    // are not assigned by menu.
    if (dynamic_cast<QVBehavior*>(_source->getObject()) && tracker && tracker->getNumberOfTracks() > 0) {
        // Only the shown tracks are items; each item's tag is the value that
        // selects its own track (track index + 1).
        for (int i = 0; i < tracker->getNumberOfTracks(); ++i) {
            QVTrack* track = tracker->getTrack(i);
            if (tpTrackHidden(track))
                continue;
            items += ";";
            items += qvTrackingFormatTrackName(tracker->getTrackName(track), i).toUTF8();
            tags.push_back(i + 1);
        }
    }
    const KWString format = QVLocalizedString("Track Point Behavior Track Index");
    for (std::size_t j = 0; j < _tracks.size(); ++j) {
        _tracks[j]->setStrings(KWString(items));
        _tracks[j]->setTags(tags);
        _tracks[j]->setName(qvTrackingFormatTrackName(format, int(j + 1)));
    }
}

bool QVShapeTrackPointsBehavior::wasAnalyzed()
{
    QVClassicTracker* tracker = getAssociatedTracker();
    if (!tracker)
        return false;
    // Held while the keyframes are counted, so code that changes the results under the same mutex
    // cannot interfere.
    std::lock_guard<KWMutex> lock(tracker->getMutex());
    for (int i = 0; i < tracker->getNumberOfTracks(); ++i) {
        QVChannelPosition3D* result = tracker->getTrackResultChan(tracker->getTrack(i));
        // A single keyframe does not count as analysis; more than one in X or in Y of one track is
        // enough for the whole behaviour.
        if (result && (result->getX().getNumberOfKeyframes() > 1 || result->getY().getNumberOfKeyframes() > 1))
            return true;
    }
    return false;
}

void QVShapeTrackPointsBehavior::setTrackRefChanForVertex(std::size_t vertex, int track)
{
    // Track numbers count from 0 and channel values from 1, so track 2 is stored as 3 and track -1
    // as 0, which means none. A vertex without a channel is ignored.
    if (vertex < _tracks.size())
        _tracks[vertex]->setValue(kCMTimeZero, double(track + 1));
}

QVShapeVertexToTrack* QVShapeTrackPointsBehavior::getTrackRefChanForVertex(std::size_t vertex) const
{
    return vertex < _tracks.size() ? _tracks[vertex] : nullptr;
}

void QVShapeTrackPointsBehavior::resetTrackRefs()
{
    QVRotoshape* shape = getRotoshape();
    // The shape and the list can differ in length, so the loop stops at the shorter one.
    const std::size_t n = shape ? std::min(shape->getNumberOfVertices(), _tracks.size()) : 0;
    for (std::size_t i = 0; i < n; ++i)
        _tracks[i]->setValue(kCMTimeZero, 0.0);
}

void QVShapeTrackPointsBehavior::updateVertexRefIndex()
{
    // IDs must equal list positions again after an insertion or removal: taking out the middle of
    // 0, 1, 2 leaves 0, 2, which becomes 0, 1.
    for (std::size_t i = 0; i < _tracks.size(); ++i)
        _tracks[i]->setID(std::uint32_t(i));
}

// The counter orders no other data, so relaxed access is enough.
std::uint64_t QVShapeTrackPointsBehavior::getVertexSolveCount() const { return _solves.load(std::memory_order_relaxed); }

// Puts a track on the spot of the source image where the vertex lies. It does nothing without a
// shape or an image Source, for a track number out of range, or when the mapping has no finite
// result.
void QVShapeTrackPointsBehavior::placeTrack(int track, std::size_t vertex, bool asDefault)
{
    QVRotoshape* shape = getRotoshape();
    auto* image = dynamic_cast<QVImageElement*>(_source->getObject());
    if (!shape || !image || track < 0 || track >= _tracker->getNumberOfTracks())
        return;
    const QVRenderState state;
    KWMatrix44Tmpl<double> toAncestor, fromAncestor;
    shape->getCommonAncestorTransforms(image, state, &toAncestor, &fromAncestor);
    QVChannel* x = tpVertexChannel(shape, vertex, false, QVChannelVertexFolder::kValueID);
    QVChannel* y = tpVertexChannel(shape, vertex, true, QVChannelVertexFolder::kValueID);
    if (!x || !y)
        return;
    // The vertex is taken as it arrives at this behaviour. Its final position would already
    // contain the movement that the track is meant to drive. Matrices and coordinates use the same
    // state, so they belong to one time.
    const KWVector3<double> p(solveNodeFromPreviousBehavior(x, state.getTime()),
                              solveNodeFromPreviousBehavior(y, state.getTime()), 0);
    // First from the shape to the common ancestor, then from the ancestor to the image, since the
    // tracker is given points in the image's space.
    const std::optional<KWVector3<double>> q = tpMapChain({&toAncestor, &fromAncestor}, p);
    if (!q)
        return;
    KWVector2<double> point(q->x, q->y);
    QVTrack* k = _tracker->getTrack(track);
    // didSetTrackerSource asks for the default position when tracks already hold keypoints; for a
    // newly added vertex the position itself is set.
    if (asDefault)
        _tracker->setTrackDefaultPosition(k, state.getTime(), point, false);
    else
        _tracker->setTrackPosition(k, state.getTime(), point, false, false);
}

void QVShapeTrackPointsBehavior::didSetTrackerSource()
{
    QVObjectManipulator* source = _source->getObject();
    auto* image = dynamic_cast<QVImageElement*>(source);
    if (image)
        _tracker->setTrackerSource(image);
    if (!source) {
        // Without a Source there is nothing to follow, so all vertices go back to no track.
        for (QVShapeVertexToTrack* channel : _tracks)
            channel->setValue(kCMTimeZero, 0.0);
        return;
    }
    QVClassicTracker* tracker = getAssociatedTracker();
    const int n = tracker ? tracker->getNumberOfTracks() : 0;
    if (dynamic_cast<QVBehavior*>(source)) {
        updateStringRefTable(tracker);
        for (std::size_t i = 0; i < _tracks.size(); ++i) {
            // Vertex i gets track i where that track exists and is shown. With two shown tracks
            // and three vertices the values become 1, 2 and 0.
            const bool own = int(i) < n && !tpTrackHidden(tracker->getTrack(int(i)));
            _tracks[i]->setValue(kCMTimeZero, own ? double(i + 1) : 0.0);
        }
        return;
    }
    QVRotoshape* shape = getRotoshape();
    if (!image || !shape)
        return;
    const std::size_t vertices = shape->getNumberOfVertices();
    // One flag for the whole set: a single track with keypoints makes all vertices set default
    // positions below.
    bool analysed = false;
    for (int i = 0; i < std::min(n, int(vertices)); ++i) {
        QVChannelPosition3D* result = _tracker->getTrackResultChan(_tracker->getTrack(i));
        analysed = analysed || (result && result->hasKeypoints());
    }
    for (std::size_t i = 0; i < vertices; ++i) {
        // The index rises by one each time, so adding one track per missing vertex is enough.
        // Tracks beyond the number of vertices are left alone.
        if (int(i) >= _tracker->getNumberOfTracks())
            _tracker->addTrack();
        setTrackRefChanForVertex(i, int(i));
        placeTrack(int(i), i, analysed);
    }
}

void QVShapeTrackPointsBehavior::updateTrackerFlags()
{
    QVObjectManipulator* source = _source->getObject();
    if (dynamic_cast<QVBehavior*>(source)) {
        // Either the own tracker's controls or the track menus are shown, not both: a behaviour as
        // Source brings its own tracks to choose from, while otherwise the tracks are edited here.
        _tracker->getRootFolder()->setFlag(kTpHidden);
        _trackIndexFolder->resetFlag(kTpHidden, true);
        updateStringRefTable(getAssociatedTracker());
    } else {
        _tracker->getRootFolder()->resetFlag(kTpHidden, true);
        _trackIndexFolder->setFlag(kTpHidden);
        if (dynamic_cast<QVImageElement*>(source))
            _alignTangents->setFlag(kTpHidden);
        else
            _alignTangents->resetFlag(kTpHidden, true);
    }
    _tracker->updateChannelFlags();
}

void QVShapeTrackPointsBehavior::didFinishLoadingIntoScene()
{
    // writeBody here stores the chosen numbers but not the menu texts, so the menus are filled
    // again from the Source's tracker after loading.
    if (dynamic_cast<QVBehavior*>(_source->getObject()))
        updateStringRefTable(getAssociatedTracker());
}

// --- Overrides ---------------------------------------------------------------------------------

bool QVShapeTrackPointsBehavior::affectsChannel(QVChannelBase* channel)
{
    if (!channel)
        return false;
    switch (channel->getID()) {
    case QVChannelVertexFolder::kValueID:
        return true;
    case QVChannelVertexFolder::kInTangentID:
    case QVChannelVertexFolder::kOutTangentID:
        // With Align Tangents off, solveNode returns a tangent read at once, without looking into
        // the cache.
        return _alignTangents->getValueAsInt(kCMTimeZero) == 1;
    default:
        return false;
    }
}

bool QVShapeTrackPointsBehavior::shouldDisplayDefaultOSC()
{
    return !dynamic_cast<QVImageElement*>(_source->getObject());
}

void QVShapeTrackPointsBehavior::sceneNodeDidLoad() { updateTrackerFlags(); }

void QVShapeTrackPointsBehavior::didAddToNode(QVSceneNode* node)
{
    QVShapeBehavior::didAddToNode(node);
    // Outside a scene there is no neighbour to choose as Source, and the menus are left alone.
    if (!node || !node->getScene())
        return;
    QVObjectManipulator* source = _source->getObject();
    if (auto* tracking = dynamic_cast<QVTrackerBehavior*>(source))
        updateStringRefTable(tracking->getAssociatedTracker());
    else if (auto* position = dynamic_cast<QVMatchMovePositionBehavior*>(source))
        updateStringRefTable(position->getAssociatedTracker());
    else if (auto* points = dynamic_cast<QVShapeTrackPointsBehavior*>(source))
        updateStringRefTable(points->_tracker);
    // A mask follows the object it belongs to, so its parent replaces whatever Source was set
    // before.
    if (node->isMask() || dynamic_cast<QVImageMask*>(node)) {
        _source->setObject(node->getParent(), false);
        didSetTrackerSource();
        return;
    }
    // An existing Source is kept; the search below is for a behaviour that has none.
    if (source)
        return;
    // Takes the first enabled image among the following nodes, looking into groups as well.
    for (QVSceneNode* next = node->getSuccessor(); next; next = next->getSuccessor())
        if (QVImageElement* image = tpEnabledImage(next)) {
            _source->setObject(image, false);
            didSetTrackerSource();
            return;
        }
    // If no image was found, the node right after this one becomes the Source when it is enabled.
    // Otherwise the Source is null, and didSetTrackerSource resets the vertices to no track.
    QVSceneNode* next = node->getSuccessor();
    _source->setObject(next && next->isEnabled(true, true) ? next : nullptr, false);
    didSetTrackerSource();
}

void QVShapeTrackPointsBehavior::didInsert(QVSceneNode* node, QVBehavior* previous)
{
    // Drops the Source of the earlier place; didAddToNode picks a new one where it finds none.
    _source->setObject(nullptr, false);
    QVShapeBehavior::didInsert(node, previous);
}

void QVShapeTrackPointsBehavior::didAddVertex(int vertex)
{
    if (vertex >= 0) {
        const std::size_t a = std::size_t(vertex);
        const std::size_t c = _tracks.size();
        if (a < c) {
            // The track and the channel go in at the vertex's own index, so that vertex i, track i
            // and channel i still belong together. The channels behind have moved up by one and
            // need new IDs.
            _tracker->insertTrack(vertex, nullptr);
            makeTrackChannel(a, 0);
            updateVertexRefIndex();
        } else {
            _tracker->insertTrack(int(c), nullptr);
            // The channel is appended at the end of the list but carries the vertex's number: with
            // 3 channels and vertex 3 both are 3.
            makeTrackChannel(c, 0)->setID(std::uint32_t(a));
        }
        if (getRotoshape()) {
            const KWString format = QVLocalizedString("Track Point Behavior Track Index Enum");
            // Names contain the track's number, and an insertion shifts the tracks behind it, so
            // all of them are named anew.
            for (int i = 0; i < _tracker->getNumberOfTracks(); ++i)
                _tracker->setTrackName(_tracker->getTrack(i), qvTrackingFormatTrackName(format, i + 1));
        }
        if (dynamic_cast<QVImageElement*>(_source->getObject()))
            placeTrack(vertex, a, false);
    }
    QVShapeBehavior::didAddVertex(vertex);
}

void QVShapeTrackPointsBehavior::willRemoveVertex(int vertex)
{
    // Only what exists is removed: an empty list or a track the tracker does
    // not hold leaves them as they are.
    if (vertex >= 0 && vertex < _tracker->getNumberOfTracks())
        _tracker->removeTrack(vertex);
    if (!_tracks.empty()) {
        // A vertex number outside the list takes the last channel, so the list still becomes one
        // shorter.
        const std::size_t at = vertex >= 0 && std::size_t(vertex) < _tracks.size() ? std::size_t(vertex)
                                                                                    : _tracks.size() - 1;
        QVShapeVertexToTrack* channel = _tracks[at];
        // Taken out of the folder, then deleted, then erased from the list; the pointer is not
        // used after the deletion.
        _trackIndexFolder->removeDescendant(channel);
        delete channel;
        _tracks.erase(_tracks.begin() + std::ptrdiff_t(at));
        if (!_tracks.empty())
            updateVertexRefIndex();
    }
    QVShapeBehavior::willRemoveVertex(vertex);
}

void QVShapeTrackPointsBehavior::updateAffectedIDs()
{
    QVShapeBehavior::updateAffectedIDs();
    // The channels are made again, one per vertex, with the value 0. Track choices made before
    // this call are lost.
    deleteTrackChannels();
    QVRotoshape* shape = getRotoshape();
    const std::size_t n = shape ? shape->getNumberOfVertices() : 0;
    for (std::size_t i = 0; i < n; ++i)
        makeTrackChannel(i, 0);
}

void QVShapeTrackPointsBehavior::copyAffectedIDs() { QVShapeBehavior::copyAffectedIDs(); }

void QVShapeTrackPointsBehavior::restoreAffectedIDs()
{
    QVShapeBehavior::restoreAffectedIDs();
    QVRotoshape* shape = getRotoshape();
    QVClassicTracker* tracker = getAssociatedTracker();
    if (!shape || !tracker)
        return;
    for (std::size_t i = 0; i < shape->getNumberOfVertices(); ++i) {
        if (int(i) < tracker->getNumberOfTracks())
            continue;
        // Reached when i equals the number of tracks, because the loop rises by one and fills each
        // gap at once. The added track is therefore track i.
        tracker->addTrack();
        // Vertex i's own track is selected by i + 1, as everywhere else.
        if (_tracks.size() == i)
            makeTrackChannel(i, 0);
        else if (i < _tracks.size())
            _tracks[i]->setValue(kCMTimeZero, double(i + 1));
    }
}

void QVShapeTrackPointsBehavior::addToStateHash(KWSerializerWriteStream& stream, const CMTime& t)
{
    // The result depends on the Source's state at t, so that state goes into the hash; otherwise a
    // change in the Source would leave the hash the same.
    if (QVObjectManipulator* source = _source->getObject())
        if (QVChannelObjectRootBase* root = source->getRootChannel())
            root->calcHashForState(stream, t);
}

// --- Drops ---------------------------------------------------------------------------------------

bool QVShapeTrackPointsBehavior::acceptsDrop(QVFactoryBase* source, QVChannelBase* target) const
{
    auto* object = dynamic_cast<QVObjectManipulator*>(source);
    // A drop counts only on the behaviour's root channel and for an object of the same scene; the
    // Source channel then decides whether it takes that kind of object.
    if (!object || target != getRootChannel())
        return false;
    if (!getScene() || object->getScene() != getScene())
        return false;
    return _source->canReferenceObject(object);
}

bool QVShapeTrackPointsBehavior::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowedOps,
                                           std::uint32_t* outOp, std::uint32_t* position, std::uint32_t count)
{
    if (dynamic_cast<QVObjectManipulator*>(source) && count == 1 && position && *position == 1) {
        // Cleared before the check, so a refused drop reports no operation.
        if (outOp)
            *outOp = 0;
        if (!acceptsDrop(source, target))
            return false;
        // Leaves the one operation bit used for setting a Source: allowed operations 12 give 8,
        // and 4 gives 0.
        if (outOp)
            *outOp = allowedOps & kTpDropOperationMask;
        return true;
    }
    return QVShapeBehavior::allowDrag(source, target, allowedOps, outOp, position, count);
}

bool QVShapeTrackPointsBehavior::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op,
                                                      std::uint32_t position, std::uint32_t count,
                                                      std::uint32_t flags, const CMTime& t)
{
    auto* object = dynamic_cast<QVObjectManipulator*>(source);
    if (object && count == 1 && flags == 1) {
        if (!acceptsDrop(source, target))
            return false;
        // The undo state must be recorded before the Source changes, or undoing would bring back
        // the new Source.
        addToUndo(KWString(""), 0);
        _source->setObject(object, false);
        didSetTrackerSource();
        if (QVManipulatorScene* scene = getScene())
            scene->postNotification(8);
        return true;
    }
    return QVShapeBehavior::performDragOperation(source, target, op, position, count, flags, t);
}

// --- Project file -------------------------------------------------------------------------------

void QVShapeTrackPointsBehavior::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    stream.pushScope(kTrackPointsScope);
    stream.startElement(kTpNumberOfTracksTag);
    stream.writeValue(std::uint32_t(_tracker->getNumberOfTracks()));
    stream.endElement();
    // The references are written in vertex order without an index, so their order in the file is
    // what ties them to the vertices.
    for (QVShapeVertexToTrack* channel : _tracks) {
        stream.startElement(kTpVertexTrackRefTag);
        stream.writeValue(std::int32_t(channel->getValueAsInt(kCMTimeZero)));
        stream.endElement();
    }
    // The scope is closed before the base writes, so the base's elements do not fall under this
    // table.
    stream.popScope();
    QVShapeBehavior::writeBody(stream, a, b, c);
}

bool QVShapeTrackPointsBehavior::parseBegin(KWSerializerReadStream& stream)
{
    const bool ok = QVShapeBehavior::parseBegin(stream);
    stream.pushScope(kTrackPointsScope);
    // The elements that follow append to the tracker and to _tracks, so both must be empty first.
    // Otherwise the tracks from before the read would stay in front of those from the file.
    _tracker->removeAllTracks();
    deleteTrackChannels();
    return ok;
}

bool QVShapeTrackPointsBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    QVShapeBehavior::parseElement(stream, element);
    // Compares the address of the scope table and not just the tag, since another table may use
    // the same tag numbers.
    if (element.getScopeTable() != kTrackPointsScope)
        return true;
    if (element.getTag() == kTpNumberOfTracksTag) {
        std::uint32_t m = 0;
        if (stream.getAsUInt32(element, m)) {
            // The count comes from the file and drives the loop below, so it is bounded first. A
            // larger count adds no tracks, but reading goes on with the next element.
            if (m > kMaxTracksInFile) {
                KWDiagnostics::write("Track Points: a behaviour asks for " + std::to_string(m) +
                                     " tracks; more than " + std::to_string(kMaxTracksInFile) +
                                     " is malformed, it loads without tracks");
            } else {
                for (std::uint32_t i = 0; i < m; ++i)
                    _tracker->addTrack();
            }
        }
    } else if (element.getTag() == kTpVertexTrackRefTag) {
        std::int32_t k = 0;
        // The same limit bounds the number of references; further ones are skipped. Appending at
        // the current size restores the vertex order of the file.
        if (stream.getAsInt32(element, k) && _tracks.size() < kMaxTracksInFile) {
            QVShapeVertexToTrack* channel = makeTrackChannel(_tracks.size(), k);
            // The value read also becomes the default, so resetting the channel returns to the
            // loaded choice.
            channel->setDefaultValue(k);
        }
    }
    return true;
}

bool QVShapeTrackPointsBehavior::parseEnd(KWSerializerReadStream& stream) { return QVShapeBehavior::parseEnd(stream); }

// --- Evaluation -----------------------------------------------------------------------------------

QVShapeBehaviorGlobalCacheEntry* QVShapeTrackPointsBehavior::createGlobalCacheEntry(int, const CMTime& t)
{
    const CMTime r = getRootChannel()->getTimeOffset();
    auto* entry = new QVShapeTrackPointGlobalCacheEntry(t, r);
    const QVRenderState now(t);
    const QVRenderState atR(r);
    QVObjectManipulator* source = _source->getObject();
    QVElement* layer = dynamic_cast<QVElement*>(source);
    if (dynamic_cast<QVBehavior*>(source)) {
        QVClassicTracker* tracker = getAssociatedTracker();
        // With a behaviour as Source, the layer is the image its tracker works on, since a
        // behaviour itself has no place in the layer hierarchy.
        layer = tracker ? dynamic_cast<QVImageElement*>(tracker->getTrackerSource()) : nullptr;
    }
    QVRotoshape* shape = getRotoshape();
    // Without a layer or a shape the matrices stay as constructed, and solveNode uses that same
    // default as its identity.
    if (layer && shape) {
        // Each call fills one pair, towards the ancestor and away from it. Applied in the order 0,
        // 1, 2, 3, they take a shape point onto the layer as it stood at R and back into the shape
        // as the layer stands at t, which makes the point move with the layer.
        layer->getCommonAncestorTransforms(shape, now, &entry->m[2], &entry->m[3]);
        layer->getCommonAncestorTransforms(shape, atR, &entry->m[4], &entry->m[5]);
        shape->getCommonAncestorTransforms(layer, atR, &entry->m[0], &entry->m[1]);
    }
    return entry;
}

QVShapeBehaviorGlobalCacheEntry* QVShapeTrackPointsBehavior::createGlobalCacheEntryCopy(
    QVShapeBehaviorGlobalCacheEntry* entry)
{
    auto* own = dynamic_cast<QVShapeTrackPointGlobalCacheEntry*>(entry);
    return own ? new QVShapeTrackPointGlobalCacheEntry(*own) : nullptr;
}

QVShapeBehaviorVertexCacheEntry* QVShapeTrackPointsBehavior::createVertexCacheEntry(int, const CMTime& t)
{
    return new QVShapeTrackPointVertexCacheEntry(t, getRootChannel()->getTimeOffset());
}

QVShapeBehaviorVertexCacheEntry* QVShapeTrackPointsBehavior::createVertexCacheEntryCopy(
    QVShapeBehaviorVertexCacheEntry* entry)
{
    // The vertex cache holds only this class's entries.
    auto* own = static_cast<QVShapeTrackPointVertexCacheEntry*>(entry);
    return own ? new QVShapeTrackPointVertexCacheEntry(*own) : nullptr;
}

// Computes all six values of a vertex on the first read and returns the one asked for. The input
// comes back when the behaviour does not apply or something needed is missing, and nothing is
// cached in those cases.
double QVShapeTrackPointsBehavior::solveNode(QVChannelBase* channel, const CMTime& time, double, double input)
{
    QVRotoshape* shape = getRotoshape();
    if (!shape || !channel || !affectsChannel(channel))
        return input;
    // The shape's own time: the key of the vertex cache. The entries are
    // looked up before the Source and the tracker are resolved, which is
    // most of the work of a read that the cache answers.
    // (A shape without an offset, the usual case, skips the rational sum.)
    const CMTime offset = shape->getRootChannel()->getTimeOffset();
    const CMTime shapeTime = offset.value == 0 && CMTIME_IS_NUMERIC(offset) ? time : KW_CMTimeSaferAdd(time, offset);
    const int v = shape->getVertexIndexForChannel(channel);
    if (v < 0 || !isVertexAffectedByBehavior(v))
        return input;
    using VF = QVChannelVertexFolder;
    // Which of the vertex's six values `channel` is: X, Y, then the two
    // tangents 4 and the two tangents 5 (none for another channel).
    int slot = -1;
    {
        const QVChannelBase* folder = channel->getParent();
        const QVChannelShape* curve = shape->getShape().getCurve();
        const QVVertex2D vertex =
            curve && std::size_t(v) < curve->getNumberOfVertices() ? curve->getVertex(std::size_t(v)) : QVVertex2D{};
        const bool y = folder && folder == vertex.y;
        if (folder && (y || folder == vertex.x)) {
            const std::uint32_t id = channel->getID();
            // X and Y channels share their IDs, so the ID gives the pair and the parent folder
            // gives the axis: the out tangent in the Y folder is 4 + 1 = 5.
            const int base = id == VF::kValueID ? 0 : id == VF::kInTangentID ? 2 : id == VF::kOutTangentID ? 4 : -1;
            slot = base < 0 ? -1 : base + (y ? 1 : 0);
        }
    }
    auto resultFor = [&](const double* values) { return slot < 0 ? input : values[slot]; };
    // The entry handed back belongs to this call and is deleted once its value has been read.
    // Entries are added further down after the activity test, so a hit does not need that test
    // again.
    if (QVShapeBehaviorVertexCacheEntry* hit = getVertexCacheEntry(v, shapeTime)) {
        const auto* own = static_cast<QVShapeTrackPointVertexCacheEntry*>(hit);
        const double value = resultFor(own->values);
        delete hit;
        return value;
    }
    if (!isActiveAtTime(shapeTime, false, true, true))
        return input;

    QVObjectManipulator* source = _source->getObject();
    if (!source)
        return input;
    QVClassicTracker* tracker = nullptr;
    QVElement* layer = nullptr;
    const bool behaviorSource = dynamic_cast<QVBehavior*>(source) != nullptr;
    if (behaviorSource) {
        tracker = getAssociatedTracker();
        layer = tracker ? dynamic_cast<QVImageElement*>(tracker->getTrackerSource()) : nullptr;
    } else {
        tracker = _tracker;
        layer = dynamic_cast<QVElement*>(source);
    }
    if (!layer || !tracker)
        return input;
    // Two times are in use from here on: shapeTime remains the key of the vertex cache, while
    // local, converted for the tracked image if there is one, serves the track results and the
    // matrices.
    CMTime local = shapeTime;
    if (auto* image = dynamic_cast<QVImageElement*>(tracker->getTrackerSource()))
        local = QVTrackingTimeOf(image, local);
    // r is the reference time against which movement is measured. o is the offset of the tracker's
    // folder, subtracted where a result curve is read directly.
    const CMTime r = getRootChannel()->getTimeOffset();
    const CMTime o = tracker->getRootFolder()->getTimeOffset();

    QVChannel* six[6] = {
        tpVertexChannel(shape, std::size_t(v), false, VF::kValueID),
        tpVertexChannel(shape, std::size_t(v), true, VF::kValueID),
        tpVertexChannel(shape, std::size_t(v), false, VF::kInTangentID),
        tpVertexChannel(shape, std::size_t(v), true, VF::kInTangentID),
        tpVertexChannel(shape, std::size_t(v), false, VF::kOutTangentID),
        tpVertexChannel(shape, std::size_t(v), true, VF::kOutTangentID),
    };
    // An entry always holds six values, so one missing channel rules out the whole computation.
    for (QVChannel* c : six)
        if (!c)
            return input;
    // Taken before the inputs are read and stamped on the entry later. A flush in between leaves
    // the entry with the older generation, so values read before it can be told from newer ones.
    const std::uint64_t generation = getVertexCacheGeneration();
    _solves.fetch_add(1, std::memory_order_relaxed);
    const double px = solveNodeFromPreviousBehavior(six[0], time);
    const double py = solveNodeFromPreviousBehavior(six[1], time);

    const bool align = _alignTangents->getValueAsInt(kCMTimeZero) == 1;
    QVTrack* track = nullptr;
    if (behaviorSource) {
        // The channel value is the track number plus one: 3 means getTrack(2), and 0 means none.
        // With Align Tangents on no track is used, and the vertex follows the layer's movement
        // instead.
        const int k = v < int(_tracks.size()) ? _tracks[std::size_t(v)]->getValueAsInt(kCMTimeZero) : 0;
        if (k >= 1 && !align && k <= tracker->getNumberOfTracks() && tracker->isTrackEnabled(tracker->getTrack(k - 1)))
            track = tracker->getTrack(k - 1);
    } else if (dynamic_cast<QVImageElement*>(source)) {
        if (v < tracker->getNumberOfTracks() && tracker->isTrackEnabled(tracker->getTrack(v)))
            track = tracker->getTrack(v);
    }
    QVChannelPosition3D* result = track ? tracker->getTrackResultChan(track) : nullptr;
    // The track's position at the reference time; without a track the vertex's own position stands
    // in.
    KWVector2<double> q(px, py);
    if (track)
        q = tracker->getTrackPosition(track, r);

    // This copy belongs to the call and is deleted at the end. If it is null or of another type,
    // identity matrices are used and the chain leaves points where they are.
    QVShapeBehaviorGlobalCacheEntry* copy = getGlobalCacheEntry(v, local);
    auto* g = dynamic_cast<QVShapeTrackPointGlobalCacheEntry*>(copy);
    const KWMatrix44Tmpl<double> identity;
    const KWMatrix44Tmpl<double>* m[6];
    for (int i = 0; i < 6; ++i)
        m[i] = g ? &g->m[i] : &identity;

    const int mode = _applyMode->getValueAsInt(kCMTimeZero);
    const KWVector3<double> incoming(px, py, 0);
    KWVector3<double> p = incoming;
    KWVector3<double> qq(q.x, q.y, 0);
    if (track && result && result->hasKeypoints()) {
        // In mode 0 the vertex goes to the tracked point itself; in the other case it keeps its
        // place and adds the track's movement since the reference time.
        if (mode == 0) {
            const CMTime at = KW_CMTimeSaferSubtract(local, o);
            const KWVector3<double> now(result->getX().getCurveValue(at, true), result->getY().getCurveValue(at, true),
                                        0);
            // The result is in the layer's space, while the chain below starts from the shape at
            // R. Matrices 4 and 5 make that step; a point without a finite image falls back to the
            // incoming vertex.
            p = tpMapChain({m[4], m[5]}, now).value_or(incoming);
            qq = tpMapChain({m[4], m[5]}, qq).value_or(qq);
        } else {
            const double ratio = layer->getPixelAspectRatio() / getScenePixelAspectRatio();
            const CMTime back = KW_CMTimeSaferSubtract(r, o);
            // Adds the difference between the result now and at the reference time. With x = 100,
            // a ratio of 1 and a track going from 40 to 55, the new x is 115; with a ratio of 2 it
            // is 130. Only x is scaled, because the ratio compares pixel widths.
            p = KWVector3<double>(
                px + ratio * (result->getX().getValueAsDouble(local) - result->getX().getCurveValue(back, true)),
                py + (result->getY().getValueAsDouble(local) - result->getY().getCurveValue(back, true)), 0);
        }
    } else if (track && mode == 0) {
        // A track without keypoints has no movement, so the vertex sits on the track's set
        // position and is carried along by the layer alone.
        qq = tpMapChain({m[4], m[5]}, qq).value_or(qq);
        p = qq;
    }

    const double a4x = solveNodeFromPreviousBehavior(six[2], time);
    const double a4y = solveNodeFromPreviousBehavior(six[3], time);
    const double a5x = solveNodeFromPreviousBehavior(six[4], time);
    const double a5y = solveNodeFromPreviousBehavior(six[5], time);
    auto* entry = static_cast<QVShapeTrackPointVertexCacheEntry*>(createVertexCacheEntry(v, shapeTime));
    entry->generation = generation;
    double* e = entry->values;
    // Without a track, mode 1 adds just the layer's translation since the reference time: a layer
    // going from x = 10 to x = 25 moves the vertex by 15. Tangents pass through, since a shift
    // does not turn or scale them.
    if (!track && mode == 1) {
        double tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
        layer->getTranslation(&tx0, &ty0, r);
        layer->getTranslation(&tx1, &ty1, local);
        const double out[6] = {px + tx1 - tx0, py + ty1 - ty0, a4x, a4y, a5x, a5y};
        std::copy(out, out + 6, e);
    } else {
        auto chain = [&](const KWVector3<double>& point) { return tpMapChain({m[0], m[1], m[2], m[3]}, point); };
        // An edge-on mapping (w = 0) leaves the vertex as it comes.
        const KWVector3<double> moved = chain(p).value_or(incoming);
        e[0] = moved.x;
        e[1] = moved.y;
        const double tangents[4] = {a4x, a4y, a5x, a5y};
        std::copy(tangents, tangents + 4, e + 2);
        if (align) {
            // Tangents are offsets from the vertex, so they cannot go through the chain directly:
            // the base and the tip are mapped and then subtracted. If the chain doubles lengths, a
            // base at x = 10 with a tangent of 3 maps to 20 and 26, which gives 6. Where either
            // point has no finite image, the incoming tangent stays.
            const std::optional<KWVector3<double>> base = chain(qq);
            for (int i = 0; base && i < 2; ++i) {
                const std::optional<KWVector3<double>> tip =
                    chain(KWVector3<double>(qq.x + tangents[2 * i], qq.y + tangents[2 * i + 1], qq.z));
                if (tip) {
                    e[2 + 2 * i] = tip->x - base->x;
                    e[3 + 2 * i] = tip->y - base->y;
                }
            }
        }
    }
    const double value = resultFor(e);
    // The cache takes over the entry, so the value was read from it before this call.
    addVertexCacheEntry(v, entry);
    delete copy;
    return value;
}
