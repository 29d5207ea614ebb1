/*
 * Shows another scene node's image as its own, at a retimed moment. The source is stored as an
 * object ID; getSourceNode looks it up on every call and answers null when following it would lead
 * back to this clone, so the media, bounds and rendering methods have a fallback for null. Render,
 * preroll and token requests are converted from clone time to source time by getTimeRemappedFrame
 * before the source sees them. The constructors make or adopt the channels through bindChannels.
 * On loading, parseEnd remembers the source ID and didFinishLoadingIntoScene restores it if the
 * scene has dropped it.
 */
#include <Talvex/CompositorObject/QVCloneGenerator.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelRetimeFrame.h>
#include <Talvex/Channels/QVChanElementOrFootageRef.h>
#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/Render360GroupAsEquirectSentry.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Retiming/QVRetimingExaminerTemplate.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Vantrix/VxEmptyImage.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxPadImage.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>

#include <limits>
#include <set>
#include <typeinfo>
#include <vector>

namespace {

// The same bit is part of 0x8002 and 0x20002, so the loop duration and the two retime frame
// channels start out hidden as well.
constexpr std::uint64_t kCloneFlagHidden = 0x2;
constexpr std::uint64_t kCloneFlagKeyframable = 0x10;
constexpr std::uint64_t kCloneFlagRetimeShown = 0x410000;
constexpr std::uint64_t kCloneFlagLoopDuration = 0x8002;
constexpr std::uint64_t kCloneFlagRetimeFrame = 0x20002;
// The part of kCloneFlagRetimeFrame without the hidden bit; parseEnd sets it alone, so reading a
// file does not hide channels again.
constexpr std::uint64_t kCloneFlagRetimeFrameReadBack = 0x20000;

/// The channel of the folder with the ID when it has the type; otherwise a
/// new one made by `make`.
template <class T, class Make> T* cloneAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    // `make` has to give the new channel the folder as its parent; otherwise a later lookup by ID
    // would not find it.
    return make();
}

/// The clones' retiming examiner, registered while the library is loaded.
QVRetimingUtil::RetimingExaminerTemplate<QVCloneGenerator> sCloneRetimingExaminer;

QVRenderState withoutCropAndPin(const QVRenderState& state)
{
    // Works on a copy: the caller's state keeps its crop and four-corner settings for other
    // queries.
    QVRenderState copy = state;
    copy.includeCropInBounds = false;
    copy.includeFourCornerInBounds = false;
    return copy;
}

void emptyRect(KWRect<double>* rect)
{
    // A negative size stands for no image at all. The position stays as it was, and a null
    // rectangle is accepted.
    if (rect) {
        rect->width = -1;
        rect->height = -1;
    }
}

} // namespace

QVCloneGenerator::QVCloneGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVElement(factory, name, objectID)
{
    bindChannels();
}

QVCloneGenerator::QVCloneGenerator(const QVCloneGenerator& source, std::uint32_t copyFlags)
    : QVElement(source, copyFlags)
{
    bindChannels();
}

QVCloneGenerator::~QVCloneGenerator() = default;

// Run by both constructors. Children already in the folders, as in a copy, are found by ID and
// adopted; the others are made. The members only point into the folder tree, and this class
// deletes none of them.
void QVCloneGenerator::bindChannels()
{
    QVChannelFolder& object = getObjectFolder();
    QVChannelFolder& properties = getPropertiesFolder();
    // Has to come first, because the source channel below is looked up and made inside this
    // folder.
    _cloneFolder = cloneAdopt<QVChannelFolder>(object, kCloneFolderID, [&] {
        return new QVChannelFolder(nullptr, getName(), &object, kCloneFolderID, 0);
    });
    _source = cloneAdopt<QVChanElementOrFootageRef>(*_cloneFolder, kSourceID, [&] {
        return new QVChanElementOrFootageRef(QVLocalizedString("Channel Clone Source Node"), _cloneFolder, kSourceID,
                                             0);
    });
    _timeRemap = cloneAdopt<QVChannelEnum>(properties, kTimeRemapID, [&] {
        return new QVChannelEnum(0, QVLocalizedString("Channel Clone Time Remap Label"),
                                 QVLocalizedString("Channel Clone Time Remap Enum"), &properties, kTimeRemapID,
                                 kCloneFlagHidden);
    });
    _timeScale = cloneAdopt<QVChannelDouble>(properties, kTimeScaleID, [&] {
        return new QVChannelDouble(1.0, QVLocalizedString("Channel Clone Time Scale"), &properties, kTimeScaleID,
                                   kCloneFlagRetimeShown);
    });
    _timeReverse = cloneAdopt<QVChannelBool>(properties, kTimeReverseID, [&] {
        return new QVChannelBool(false, QVLocalizedString("Channel Clone Time Reverse"), &properties, kTimeReverseID,
                                 kCloneFlagRetimeShown);
    });
    _endCondition = cloneAdopt<QVChannelEnum>(properties, kEndConditionID, [&] {
        return new QVChannelEnum(QVLocalizedString("Channel Clone End Condition Label"),
                                 QVLocalizedString("Channel Clone End Condition Enum"), &properties,
                                 kEndConditionID, kCloneFlagHidden);
    });
    // Asked before the next statement, after which the child exists in either case. A missing loop
    // duration stands for a newly built clone.
    const bool made = !properties.getChildWithID(kLoopDurationID);
    _loopDuration = cloneAdopt<QVChannelDouble>(properties, kLoopDurationID, [&] {
        return new QVChannelDouble(0.0, QVLocalizedString("Channel Clone Loop Duration"), &properties,
                                   kLoopDurationID, kCloneFlagLoopDuration);
    });
    _retimeFrame = cloneAdopt<QVChannelRetimeFrame>(properties, kRetimeFrameID, [&] {
        return new QVChannelRetimeFrame(1.0, QVLocalizedString("Channel Clone Retime Frame"), &properties,
                                        kRetimeFrameID, kCloneFlagRetimeFrame);
    });
    _retimeSampling = cloneAdopt<QVChannelEnumRetime>(properties, kRetimeSamplingID, [&] {
        return new QVChannelEnumRetime(QVLocalizedString("Channel Clone Retime Sampling Label"),
                                       QVLocalizedString("Channel Clone Retime Sampling Enum"), &properties,
                                       kRetimeSamplingID, kCloneFlagHidden);
    });
    _retimeFrameCache = cloneAdopt<QVChannelDouble>(properties, kRetimeFrameCacheID, [&] {
        return new QVChannelDouble(1.0, QVLocalizedString("Channel Clone Retime Frame Cache"), &properties,
                                   kRetimeFrameCacheID, kCloneFlagRetimeFrame);
    });
    _durationCache = cloneAdopt<QVChannelDouble>(properties, kDurationCacheID, [&] {
        return new QVChannelDouble(0.0, QVLocalizedString("Channel Clone Duration Cache"), &properties,
                                   kDurationCacheID, kCloneFlagHidden);
    });
    if (!made)
        return; // a copy keeps what its original had
    // These six hold a single value for the whole clone. The retime frame, its cache and the
    // duration cache are not in the list and keep the keyframing they were made with.
    for (QVChannel* channel : {static_cast<QVChannel*>(_loopDuration), static_cast<QVChannel*>(_timeScale),
                               static_cast<QVChannel*>(_timeReverse), static_cast<QVChannel*>(_timeRemap),
                               static_cast<QVChannel*>(_retimeSampling), static_cast<QVChannel*>(_endCondition)})
        channel->setKeyframable(false);
    _loopDuration->setMin(0.0);
    // The channel holds doubles, but the limit is the largest float, about 3.4e38, so a value
    // still fits when narrowed to float.
    _loopDuration->setMax(static_cast<double>(std::numeric_limits<float>::max()));
}

QVCloneGenerator* QVCloneGenerator::createClone(const KWString& name, std::uint32_t objectID)
{
    // 60404184-D911-FDB0-0A00-B59BCE5F7D95 as bytes in memory order
    static constexpr KWUUID kCloneClassID{0x84414060u, 0xB0FD11D9u, 0x9BB5000Au, 0x957D5FCEu};
    if (!theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(kCloneClassID, name, objectID);
    auto* clone = dynamic_cast<QVCloneGenerator*>(node);
    // A node of another class fails the cast and would leak, so it is deleted here. When nothing
    // was created, deleting null does nothing, and the caller gets null in both cases.
    if (!clone)
        delete node;
    return clone;
}

// --- Source ---------------------------------------------------------------------------------------------

void QVCloneGenerator::storeSourceID(std::uint32_t id, QVSceneNode* node)
{
    // Both branches store the ID; they differ in whether the scene's graph learns of it. A null
    // node, as for an ID the scene does not know, takes the ordinary path below.
    if (node && leadsBack(node)) {
        // Kept so that the file says what it said, but without a dependency
        // edge: the clone shows nothing, and the scene's graph stays free of
        // the cycle.
        _source->removeDependency();
        // Naming QVChannel's version keeps the reference channel's own handling, and with it a new
        // dependency edge, out of this write. The edge of the previous source was dropped just
        // before.
        _source->QVChannel::setValue(kCMTimeZero, static_cast<double>(id), false);
        return;
    }
    // Stored as given: whether the node can be shown is decided when the
    // source is resolved.
    _source->setValue(kCMTimeZero, static_cast<double>(id), false);
}

void QVCloneGenerator::setSourceNode(QVSceneNode* node)
{
    if (node) {
        storeSourceID(node->getObjectID(), node);
        if (auto* root = dynamic_cast<QVChannelObjectRoot*>(getRootChannel())) {
            // The clone takes over the source's place in time: a source that starts at 5 s and
            // lasts 10 s gives the clone an offset of 5 s and the same extent.
            const KWTimeRange extent = node->getTimeExtent();
            root->setTimeOffset(extent.start);
            root->setTimeExtent(extent);
        }
        // storedSource looks the ID up in the clone's own scene, so a clone left in another scene
        // would not find this node. A source without a scene leaves the clone where it is.
        if (node->getScene() && node->getScene() != getScene())
            setScene(node->getScene());
    }
    // Without a node the stored source stays as it is; only the retiming
    // goes back to its defaults.
    QVRetimingUtil::SetDefaultRetimingState(dynamic_cast<QVChannelObjectRoot*>(getRootChannel()));
}

std::uint32_t QVCloneGenerator::getSourceID() const
{
    return _source->getObjectID();
}

// The node behind the stored ID, with no check for cycles. leadsBack follows other clones through
// this method because getSourceNode calls leadsBack itself: two clones of each other would then
// recurse without end.
QVSceneNode* QVCloneGenerator::storedSource() const
{
    QVScene* scene = getScene();
    const std::uint32_t id = getSourceID();
    // ID 0 means that no source is set.
    if (!scene || id == 0)
        return nullptr;
    QVSceneNode* node = scene->getNode(id);
    // A node that cannot show an image counts as no source, so callers of getSourceNode get either
    // null or an image node.
    return dynamic_cast<QVImageNode*>(node) ? node : nullptr;
}

bool QVCloneGenerator::leadsBack(QVSceneNode* start) const
{
    // Showing a node shows its descendants, and a clone shows its source:
    // follow both until this clone (or a group holding it) turns up.
    std::vector<QVSceneNode*> pending{start};
    // Needed for loops that do not include this clone. If this clone shows B, B shows C and C
    // shows B, the walk would otherwise go round B and C forever.
    std::set<const QVSceneNode*> seen;
    while (!pending.empty()) {
        QVSceneNode* node = pending.back();
        pending.pop_back();
        if (!node || !seen.insert(node).second)
            continue;
        // The second test catches a clone whose source is its own group: the group is not the
        // clone, but the clone descends from it, so the walk stops at the first node.
        if (node == this || isDescendantOf(node))
            return true;
        // A clone reports no descendants, so its source has to be added by hand.
        if (auto* clone = dynamic_cast<QVCloneGenerator*>(node))
            pending.push_back(clone->storedSource());
        for (auto it = node->begin_descendants(); it != node->end_descendants(); ++it)
            pending.push_back(*it);
    }
    return false;
}

QVSceneNode* QVCloneGenerator::getSourceNode() const
{
    // Nothing is cached: each call walks the graph again, so a cycle made by a change elsewhere in
    // the scene is noticed at once. Keep the result in a local variable where it is needed more
    // than once.
    QVSceneNode* node = storedSource();
    return node && !leadsBack(node) ? node : nullptr;
}

// --- Timing ---------------------------------------------------------------------------------------------

CMTime QVCloneGenerator::frameDuration() const
{
    QVScene* scene = getScene();
    // Zero without a scene; the clamp in getTimeRemappedFrame then steps back by nothing.
    return scene ? scene->getSettings().getFrameDuration() : kCMTimeZero;
}

// Turns clone time into source time in three steps: the retiming, a clamp to the source's frames,
// then a shift by the source's start. With a natural duration of 10 s, frames of 0.04 s and a
// source starting at 5 s, a retimed 12 s is clamped to 9.96 s and returned as 14.96 s.
CMTime QVCloneGenerator::getTimeRemappedFrame(const CMTime& time)
{
    CMTime r = QVRetimingUtil::RemapTimeValue(dynamic_cast<QVChannelObjectRoot*>(getRootChannel()), time);
    // The duration is an exclusive end: a time equal to it already lies past the last frame and is
    // also pulled back by one frame.
    const CMTime n = getNaturalDuration();
    if (CMTimeCompare(r, kCMTimeZero) < 0)
        r = kCMTimeZero;
    else if (CMTimeCompare(r, n) >= 0)
        r = KW_CMTimeSaferSubtract(n, frameDuration());
    // A source without duration would give a time before its first frame.
    if (CMTimeCompare(r, kCMTimeZero) < 0)
        r = kCMTimeZero;
    // Comes last, because the clamp above counts from the source's first frame while the source
    // expects times on the scene's timeline.
    if (QVSceneNode* source = getSourceNode())
        r = KW_CMTimeSaferAdd(r, source->getTimeExtent().start);
    return r;
}

QVRenderParams QVCloneGenerator::getTimeRemappedParams(const QVRenderParams& params)
{
    QVRenderParams copy = params;
    copy.setTime(getTimeRemappedFrame(params.getTime()));
    // The hashes came along with the copy and belong to the time before remapping, so they are
    // dropped once the new time is set.
    copy.clearHashes();
    return copy;
}

bool QVCloneGenerator::isRetimed() const
{
    // Without a scene or a document the answer is true, so a clone that is not placed yet still
    // gives access to its retiming channels. With a document, only compositions and generators do.
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return true;
    const QVDocumentType type = document->getDocumentType();
    return type == kQVDocumentTypeComposition || type == kQVDocumentTypeGenerator;
}

// In other kinds of document these getters answer null although the channels exist, so callers
// have to test the result. Code inside the class uses the members directly.
QVChannelDouble* QVCloneGenerator::getTimeScale() const { return isRetimed() ? _timeScale : nullptr; }
QVChannelBool* QVCloneGenerator::getTimeReverse() const { return isRetimed() ? _timeReverse : nullptr; }
QVChannelEnum* QVCloneGenerator::getTimeRemap() const { return isRetimed() ? _timeRemap : nullptr; }
QVChannelRetimeFrame* QVCloneGenerator::getRetimeFrame() const { return isRetimed() ? _retimeFrame : nullptr; }
QVChannelDouble* QVCloneGenerator::getRetimeFrameCache() const { return isRetimed() ? _retimeFrameCache : nullptr; }
QVChannelEnumRetime* QVCloneGenerator::getRetimeSampling() const { return isRetimed() ? _retimeSampling : nullptr; }
QVChannelEnum* QVCloneGenerator::getEndCondition() const { return isRetimed() ? _endCondition : nullptr; }
QVChannelDouble* QVCloneGenerator::getLoopDuration() const { return isRetimed() ? _loopDuration : nullptr; }
QVChannelDouble* QVCloneGenerator::getDurationCache() const { return isRetimed() ? _durationCache : nullptr; }

CMTime QVCloneGenerator::getNaturalDuration()
{
    // Only elements have a duration here. For another image node, or no source, the result is
    // zero, and getTimeRemappedFrame then holds every time at its lower limit.
    auto* element = dynamic_cast<QVElement*>(getSourceNode());
    return element ? element->getTimeExtent().duration : kCMTimeZero;
}

std::uint32_t QVCloneGenerator::getNaturalDurationFlags()
{
    return 6;
}

// --- Assignment, files and names ------------------------------------------------------------------------

QVSceneNode& QVCloneGenerator::operator=(const QVSceneNode& other)
{
    QVSceneNode::operator=(other);
    // `other` has to be a clone too: the reference form of the cast throws std::bad_cast for any
    // other node.
    const auto& source = dynamic_cast<const QVCloneGenerator&>(other);
    if (&source == this)
        return *this;
    // Contents go from channel to channel. Copying the pointers instead would leave both clones
    // working on the same channels.
    _source->assign(source._source);
    _timeScale->assign(source._timeScale);
    _timeReverse->assign(source._timeReverse);
    _timeRemap->assign(source._timeRemap);
    _retimeFrame->assign(source._retimeFrame);
    _retimeFrameCache->assign(source._retimeFrameCache);
    _retimeSampling->assign(source._retimeSampling);
    _endCondition->assign(source._endCondition);
    _loopDuration->assign(source._loopDuration);
    _durationCache->assign(source._durationCache);
    return *this;
}

bool QVCloneGenerator::parseEnd(KWSerializerReadStream& stream)
{
    const bool result = QVElement::parseEnd(stream);
    // Taken now because the scene may drop the reference before didFinishLoadingIntoScene runs,
    // and the channel would then no longer hold the ID.
    _loadedSourceID = getSourceID();
    // Both channels are made with this bit; setting it again ensures it whatever the reading left
    // in their flags.
    _retimeFrame->setFlag(kCloneFlagRetimeFrameReadBack);
    _retimeFrameCache->setFlag(kCloneFlagRetimeFrameReadBack);
    return result;
}

void QVCloneGenerator::didFinishLoadingIntoScene()
{
    QVElement::didFinishLoadingIntoScene();
    // The scene drops references it refuses (a clone of itself, or of
    // something that shows it); the clone keeps the ID it was read with.
    if (_loadedSourceID != 0 && getSourceID() != _loadedSourceID) {
        QVScene* scene = getScene();
        // storeSourceID decides again how to keep the ID: without a dependency edge if the node
        // leads back here, as an ordinary reference if it does not or if the scene has no such
        // node.
        storeSourceID(_loadedSourceID, scene ? scene->getNode(_loadedSourceID) : nullptr);
    }
    // Zero means nothing is pending, so a later call cannot put the file's source back over one
    // chosen since.
    _loadedSourceID = 0;
    QVRetimingUtil::FixLoadedRetimingState(dynamic_cast<QVChannelObjectRoot*>(getRootChannel()), frameDuration());
}

void QVCloneGenerator::setName(const KWString& name, bool withUndo)
{
    // The folder carries the clone's own name, so the two have to change together. Only the node's
    // part takes the undo choice.
    _cloneFolder->setName(name);
    QVElement::setName(name, withUndo);
}

void QVCloneGenerator::didCreateCopyForCopyOnWrite()
{
    QVElement::didCreateCopyForCopyOnWrite();
    // Done after the base call, so the folder takes the name the copy has once the base is
    // finished with it.
    _cloneFolder->setName(getName());
}

// --- Media ----------------------------------------------------------------------------------------------

long QVCloneGenerator::eval(const QVRenderParams& params)
{
    QVSceneNode* source = getSourceNode();
    return source ? source->eval(getTimeRemappedParams(params)) : 0;
}

std::int64_t QVCloneGenerator::openMedia()
{
    QVSceneNode* source = getSourceNode();
    return source ? source->openMedia() : 0;
}

std::int64_t QVCloneGenerator::prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                                            RBPrerollSync* sync)
{
    // The same pattern serves prerollEnd, setRate and the token calls: QVSceneNode's version
    // handles the clone itself with the original params and its result is dropped, then the source
    // is asked with remapped params and its answer is returned, or 0 without a source.
    QVSceneNode::prerollBegin(params, request, rate, sync);
    QVSceneNode* source = getSourceNode();
    return source ? source->prerollBegin(getTimeRemappedParams(params), request, rate, sync) : 0;
}

std::int64_t QVCloneGenerator::prerollEnd(const QVRenderParams& params, FLFrameRequest& request)
{
    QVSceneNode::prerollEnd(params, request);
    QVSceneNode* source = getSourceNode();
    return source ? source->prerollEnd(getTimeRemappedParams(params), request) : 0;
}

std::int64_t QVCloneGenerator::setRate(const QVRenderParams& params, FLFrameRequest& request, double rate)
{
    QVSceneNode::setRate(params, request, rate);
    QVSceneNode* source = getSourceNode();
    return source ? source->setRate(getTimeRemappedParams(params), request, rate) : 0;
}

namespace {

QVTokenRequestList remappedRequests(QVCloneGenerator& clone, const QVTokenRequestList& requests)
{
    // The times are rewritten in a copy, because the caller's list must go on holding clone times.
    QVTokenRequestList copy = requests;
    for (QVTokenRequest& request : copy)
        clone.remapTokens(request.second);
    return copy;
}

} // namespace

std::int64_t QVCloneGenerator::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                              FLFrameRequest& request, QVScheduleTokenList* tokens)
{
    QVSceneNode::scheduleTokens(params, requests, request, tokens);
    QVSceneNode* source = getSourceNode();
    if (!source)
        return 0;
    // The params and the request times go through the same remapping, so the source sees both on
    // its own timeline.
    return source->scheduleTokens(getTimeRemappedParams(params), remappedRequests(*this, requests), request, tokens);
}

std::int64_t QVCloneGenerator::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                                   FLFrameRequest& request)
{
    QVSceneNode::hintTokensWillImage(params, requests, request);
    QVSceneNode* source = getSourceNode();
    if (!source)
        return 0;
    return source->hintTokensWillImage(getTimeRemappedParams(params), remappedRequests(*this, requests), request);
}

std::int64_t QVCloneGenerator::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                              FLFrameRequest& request)
{
    QVSceneNode::getTokensImage(params, requests, request);
    QVSceneNode* source = getSourceNode();
    if (!source)
        return 0;
    return source->getTokensImage(getTimeRemappedParams(params), remappedRequests(*this, requests), request);
}

void QVCloneGenerator::pruneTokensAtTime(const CMTime& time, const char* reason)
{
    QVSceneNode::pruneTokensAtTime(time, reason);
    if (QVSceneNode* source = getSourceNode())
        source->pruneTokensAtTime(time, reason);
}

void QVCloneGenerator::pruneTokensExceptAtTime(const CMTime& time, const char* reason)
{
    QVSceneNode::pruneTokensExceptAtTime(time, reason);
    if (QVSceneNode* source = getSourceNode())
        source->pruneTokensExceptAtTime(time, reason);
}

void QVCloneGenerator::pruneAllTokens(const char* reason)
{
    QVSceneNode::pruneAllTokens(reason);
    if (QVSceneNode* source = getSourceNode())
        source->pruneAllTokens(reason);
}

std::int64_t QVCloneGenerator::remapTokens(std::vector<CMTime>& times)
{
    // Rewrites the caller's list in place, so a second call on the same list would remap it twice.
    // Times clamped to the same frame stay in the list as duplicates, and its length and order are
    // not changed by the loop.
    const std::int64_t result = QVSceneNode::remapTokens(times);
    for (CMTime& time : times)
        time = getTimeRemappedFrame(time);
    return result;
}

// --- Structure and simple answers -----------------------------------------------------------------------

QVSceneNode* QVCloneGenerator::getInput() { return nullptr; }
// The source is not reported as a descendant, so a walk down the tree does not enter it through
// the clone.
bool QVCloneGenerator::canHaveDescendants() const { return false; }
bool QVCloneGenerator::hasDescendants() const { return false; }
std::uint32_t QVCloneGenerator::numberOfDescendants() const { return 0; }
QVObjectManipulator* QVCloneGenerator::getObjectManipulator() { return this; }

bool QVCloneGenerator::shouldWrapTexture()
{
    // An image element or an image generator shows a plain image the clone
    // can wrap, as long as no mask of its own cuts it.
    QVSceneNode* source = getSourceNode();
    // A cast of a null pointer gives null, so a missing source needs no test of its own and ends
    // in false.
    QVElement* element = dynamic_cast<QVImageElement*>(source);
    if (!element)
        element = dynamic_cast<QVImageGenerator*>(source);
    return element && !element->hasEnabledMasks();
}

bool QVCloneGenerator::doesTransformFromLocalToScreenSpace(const QVRenderParams&) { return false; }

double QVCloneGenerator::getPixelAspectRatio() const
{
    auto* element = dynamic_cast<QVElement*>(getSourceNode());
    // Without an element as source the pixels count as square.
    return element ? element->getPixelAspectRatio() : 1.0;
}

double QVCloneGenerator::getPixelAspectRatioRN()
{
    // Media items are not scene nodes: an element is the only source with a
    // ratio of its own.
    auto* element = dynamic_cast<QVElement*>(getSourceNode());
    return element ? element->getPixelAspectRatio() : 1.0;
}

bool QVCloneGenerator::hasEnabledMasks() const
{
    // Masks on the source or on the clone are enough; getMasks below gathers from both in the same
    // way.
    auto* element = dynamic_cast<QVElement*>(getSourceNode());
    if (element && element->hasEnabledMasks())
        return true;
    return QVElement::hasEnabledMasks();
}

void QVCloneGenerator::getMasks(std::vector<QVSceneNode*>& masks)
{
    // The source's masks are added before the clone's own, so their order in the list follows the
    // order in which they are applied to the picture: source first, clone on top.
    if (auto* element = dynamic_cast<QVElement*>(getSourceNode()))
        element->getMasks(masks);
    QVElement::getMasks(masks);
}

bool QVCloneGenerator::areEffectsAppliedInScreenSpace()
{
    auto* image = dynamic_cast<QVImageNode*>(getSourceNode());
    return image && image->areEffectsAppliedInScreenSpace();
}

// --- Bounds ---------------------------------------------------------------------------------------------

void QVCloneGenerator::getDimensions(float* width, float* height, const QVRenderState& state)
{
    // Set before the source is looked up, so that a clone without one reports 0 by 0 instead of
    // leaving the caller's variables untouched.
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    auto* image = dynamic_cast<QVImageNode*>(getSourceNode());
    if (!image)
        return;
    // Measures the source's full image, without its crop or corner pin, at the source's own time.
    QVRenderState copy = withoutCropAndPin(state);
    copy.setTime(getTimeRemappedFrame(state.getTime()));
    image->getDimensions(width, height, copy);
}

void QVCloneGenerator::getOriginalBounds(KWRect<double>& rect, const QVRenderState& state)
{
    getBounds(&rect, withoutCropAndPin(state));
}

void QVCloneGenerator::getBounds(KWRect<double>* rect, const QVRenderState& state)
{
    getImageBoundsWithEffectsAndCrop(rect, state);
}

void QVCloneGenerator::getImageBounds(KWRect<double>* rect, const QVRenderState& state)
{
    QVSceneNode* source = getSourceNode();
    auto* image = dynamic_cast<QVImageNode*>(source);
    if (!image) {
        emptyRect(rect);
        return;
    }
    QVRenderState copy = state;
    copy.setTime(getTimeRemappedFrame(state.getTime()));
    if (auto* element = dynamic_cast<QVElement*>(source)) {
        // A flag is cleared only if the source really is cropped or pinned; otherwise the caller's
        // choice stands.
        if (element->isCropped())
            copy.includeCropInBounds = false;
        if (element->isFourCornerPinned())
            copy.includeFourCornerInBounds = false;
        element->getBounds(rect, copy);
        return;
    }
    // Reached by image nodes that are not elements; crop and pin are not looked at for them.
    image->getImageBounds(rect, copy);
}

void QVCloneGenerator::getImageBoundsWithEffects(KWRect<double>* rect, const QVRenderState& state)
{
    // The order of the tests matters: front() may only be called once the list is known not to be
    // empty. A null first effect is treated like no effects.
    if (!hasEnabledEffects() || getEffects().empty() || !getEffects().front()) {
        getImageBounds(rect, state);
        return;
    }
    QVRenderState copy = state;
    copy.setTime(getTimeRemappedFrame(state.getTime()));
    // The flags are cleared before the chain is asked, so its effects already work with the
    // group's bounds without crop and pin.
    if (auto* group = dynamic_cast<QVGroup*>(getSourceNode())) {
        if (group->isCropped())
            copy.includeCropInBounds = false;
        if (group->isFourCornerPinned())
            copy.includeFourCornerInBounds = false;
    }
    // The effect chain already ends at the clone; a query on a render
    // thread must not rewire it.
    getEffects().front()->getImageBounds(rect, copy);
}

// --- Rendering ------------------------------------------------------------------------------------------

KWPtr<VxImageSource> QVCloneGenerator::makeRenderImageSource(const QVRenderParams& params,
                                                             QVRenderGraphState& state, bool)
{
    auto* source = dynamic_cast<QVElement*>(getSourceNode());
    // An empty image rather than null gives the caller something it can use without a test.
    if (!source)
        return KWPtr<VxImageSource>(new VxEmptyImage);
    QVRenderParams remapped = getTimeRemappedParams(params);
    // A local object, so that it lasts through makeRender and the 360 padding until the function
    // returns.
    Render360GroupAsEquirectSentry sentry(static_cast<QVImageNode*>(source), remapped);
    if (source->isFourCornerPinned())
        remapped.getRenderState().includeFourCornerInBounds = false;
    // Changes go into a copy, so the caller's state keeps its shadow lights and crop setting. The
    // source's picture itself is made with an empty set of shadow lights.
    QVRenderGraphState graphState = state;
    graphState.shadowLights = VxLightSet();
    if (source->isCropped())
        graphState.cropSources = false;
    graphState.separateRenderer = true;
    KWPtr<VxImageSource> image = source->makeRender(remapped, graphState, true);
    // makeRender may return null, which is passed on as it is instead of being wrapped.
    if (image && isOwner360()) {
        // Starts as an empty rectangle, in the same form emptyRect gives.
        KWRect<double> bounds(0, 0, -1, -1);
        getOriginalBounds(bounds, remapped.getRenderState());
        KWPtr<VxPadImage> pad(new VxPadImage);
        pad->setInput(image.get());
        pad->SetDOD(bounds);
        // Replaced only after the pad has been given the old image as its input.
        image = pad;
    }
    return image;
}

void QVCloneGenerator::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder,
                                        QVRenderGraphState& state)
{
    QVSceneNode* source = getSourceNode();
    if (!dynamic_cast<QVImageNode*>(source))
        return;
    QVRenderGraphState copy = state;
    // Only the clone's own matrix is wanted, because the builder's local-to-world matrix already
    // holds the transforms above it. A full matrix here would apply those twice.
    QVRenderState local = params.getRenderState();
    local.setLocalOnly(true);
    KWMatrix44Tmpl<double> matrix;
    getTransformMatrix(&matrix, local);
    copy.transform = builder.getCurrentLocalToWorld() * matrix;
    // All three have to hold: an image element, cropped, and a background drop zone. Other sources
    // keep the crop setting that came in.
    if (auto* image = dynamic_cast<QVImageElement*>(source); image && image->isCropped() && image->isBackgroundDropZone())
        copy.cropSources = false;
    // The base builds from the copy, so the transform and crop setting made for this clone do not
    // reach the caller's state.
    QVElement::buildRenderGraph(params, builder, copy);
}
