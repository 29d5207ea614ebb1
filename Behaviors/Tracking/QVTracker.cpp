/*
 * Implements the base of a tracker: a root folder with channels for analysis frame, type and
 * source node, plus a replaceable glue object that does the application's part of playback.
 * Starting playback, moving to a time and cleaning up are passed to the glue and do nothing
 * further without one. The time range to analyse is worked out from the source node, the object
 * owning the channels and the scene, and validation builds on that range. Several methods here are
 * plain defaults with fixed answers.
 */
#include "QVTracker.h"

#include "QVTrackerAppSpecific.h"
#include <Behaviors/Tracking/UI/QVTrackerPlexaSpecific.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVChannelUint32.h>

QVTrackerAppSpecific::~QVTrackerAppSpecific() = default;

void QVTrackerAppSpecific::setToTime(QVChanSceneNodeRef*, const CMTime&) {}

namespace {

constexpr std::uint32_t kTrackerRootFoldFlag = 0x200000;

/// The tracker's source reference: the scene-node reference, except that
/// the owner's own node may be the source (Analyze Motion and Stabilize
/// track the layer they sit on). Cycles are allowed anyway.
class QVTrackerSourceRef final : public QVChanSceneNodeRef {
public:
    using QVChanSceneNodeRef::QVChanSceneNodeRef;
    // Overridden so that a clone keeps this class and its looser rule on sources; the null
    // argument leaves it without a parent folder.
    QVChannelBase* clone() const override { return new QVTrackerSourceRef(*this, nullptr); }
    // Calls the check of QVChanObjectManipRef directly, passing over the one of
    // QVChanSceneNodeRef. What remains is that both the object and the owner have a scene node;
    // the two are not compared, so they may be the same node.
    bool canReferenceObject(const QVObjectManipulator* object) const override
    {
        if (!QVChanObjectManipRef::canReferenceObject(object))
            return false;
        QVObjectManipulator* owner = getObjectManipulator();
        return const_cast<QVObjectManipulator*>(object)->getSceneNode() != nullptr && owner != nullptr &&
               owner->getSceneNode() != nullptr;
    }
};

/// The tracker's root folder: a folder that, while its tracker reads a
/// project, lets the tracker make a stored child it lacks (a track of a
/// higher ID than the tracks made ahead) instead of skipping it.
class QVTrackerRootFolder final : public QVChannelFolder {
public:
    QVTrackerRootFolder(QVTracker& tracker, const KWString& name, QVChannelFolder* parent, std::uint32_t id)
        : QVChannelFolder(QVChannelFolder_Factory::getInstance(), name, parent, id, 0x20000), _tracker(tracker)
    {
    }
    QVTrackerRootFolder(QVTracker& tracker, const QVChannelFolder& other, QVChannelFolder* parent)
        : QVChannelFolder(other, parent, false), _tracker(tracker)
    {
    }

    // The missing child has to be made before the base class parses the element, so that it can be
    // found by its ID. The ID is looked up only after the attribute was read, and a child that
    // already exists is not made twice.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        std::uint32_t id = 0;
        if (_tracker.makesChildrenWhileReading() && element.getScopeTable() == kQVChannelScope &&
            element.getTag() == kQVChannelScopeParameter && stream.getAttributeAsUInt32(element, kQVParameterID, id) &&
            !getChildWithID(id))
            _tracker.makeChildForReading(id);
        return QVChannelFolder::parseElement(stream, element);
    }

private:
    QVTracker& _tracker;
};

} // namespace

// Makes no child; with this version the folder simply goes on to parse the element.
QVChannelBase* QVTracker::makeChildForReading(std::uint32_t) { return nullptr; }

// The root folder comes first, as makeChannels() passes it to the channels as parent. Any `noGlue`
// other than 0 leaves the glue null until setGlue() supplies one.
QVTracker::QVTracker(QVChannelFolder* parent, int noGlue, std::uint32_t rootID)
{
    _root = new QVTrackerRootFolder(*this, QVLocalizedString("Tracker Module Root"), parent, rootID);
    _root->setFoldFlag(kTrackerRootFoldFlag);
    _root->saveStateAsDefault();
    makeChannels();
    _analysisFrame->setInterpolation(0);
    _type->setDefaultValue(0);
    _source->setAllowsCyclicDependencies(true);
    _source->setAlwaysUpdateDefaultValue(true);
    if (noGlue == 0)
        _glue = std::make_unique<QVTrackerPlexaSpecific>();
}

// Channels are copied one by one into the new root and then assigned. The copy gets a glue object
// of its own instead of sharing the one in `other`, and the stop state is not carried over.
QVTracker::QVTracker(const QVTracker& other, QVChannelFolder* parent)
{
    _root = new QVTrackerRootFolder(*this, *other._root, parent);
    _analysisFrame = new QVChannelUint32(*other._analysisFrame, _root);
    _type = new QVChannelEnum(*other._type, _root);
    // Built as QVTrackerSourceRef, so the copy too accepts the owner's own node.
    _source = new QVTrackerSourceRef(*other._source, _root);
    _root->assign(other._root);
    _analysisFrame->assign(other._analysisFrame);
    _type->assign(other._type);
    _source->assign(other._source);
    _root->setFoldFlag(kTrackerRootFoldFlag);
    _root->saveStateAsDefault();
    _glue = std::make_unique<QVTrackerPlexaSpecific>();
}

// The glue goes first, while the source channel passed to its calls still exists. The channels
// follow in reverse order of creation, and their parent folder goes last.
QVTracker::~QVTracker()
{
    _glue.reset();
    delete _source;
    delete _type;
    delete _analysisFrame;
    delete _root;
}

void QVTracker::makeChannels()
{
    _analysisFrame = new QVChannelUint32(0, QVLocalizedString("Tracker Module Analysis Frame"), _root,
                                         kAnalysisFrameID, 0x2);
    _type = new QVChannelEnum(0, QVLocalizedString("Tracker Parameter Type"),
                              QVLocalizedString("Tracker Module Type"), _root, kTypeID, 0x2);
    _source = new QVTrackerSourceRef(QVLocalizedString("Tracker Module Source Image"), _root, kSourceID, 0x2);
}

// Keeps this tracker's channel objects and assigns their contents. The glue is replaced by a new
// one, even if setGlue() had installed another.
QVTracker& QVTracker::operator=(const QVTracker& other)
{
    if (this == &other)
        return *this;
    _root->assign(other._root);
    _analysisFrame->assign(other._analysisFrame);
    _type->assign(other._type);
    _source->assign(other._source);
    _glue = std::make_unique<QVTrackerPlexaSpecific>();
    _stopped.store(other._stopped.load());
    return *this;
}

void QVTracker::updateChannelFlags() {}

void QVTracker::setTrackerSource(QVSceneNode* node) { _source->setNode(node); }

QVSceneNode* QVTracker::getTrackerSource() const { return _source->getNode(); }

// The flag is written and read through store() and load(), which lets an analysis poll isStopped()
// while stop() is called from elsewhere.
void QVTracker::stop() { _stopped.store(true); }

bool QVTracker::isStopped() const { return _stopped.load(); }

bool QVTracker::timeSucceeded(const CMTime&) const { return true; }

void QVTracker::setTrackerCurrentTime(const CMTime& time)
{
    if (_glue)
        _glue->setToTime(_source, time);
}

CMTime QVTracker::getAnalysisTime(const CMTime& time) const
{
    return CMTimeMakeWithSeconds(_analysisFrame->getValueAsDouble(time), 0x40000);
}

// The direction is ignored and isForward() answers true; what startPlayback() is given goes
// straight to the glue.
void QVTracker::setForward(bool) {}

bool QVTracker::isForward() const { return true; }

void QVTracker::cleanup()
{
    if (_glue)
        _glue->cleanup(this, _source);
}

// The start time is recorded even when there is no glue to initialise.
void QVTracker::startPlayback(const CMTime& time, bool forward)
{
    _playbackStart = time;
    if (_glue)
        _glue->init(this, _source, time, forward);
}

// Takes ownership and destroys the previous glue. Null is accepted: the methods that use the glue
// test for it.
void QVTracker::setGlue(std::unique_ptr<QVTrackerAppSpecific> glue) { _glue = std::move(glue); }

int QVTracker::getKind() const { return _type->getValueAsInt(kCMTimeZero); }

// Zero when there is no source or the source is in no scene; validateTracker() then asks only for
// a duration above zero.
CMTime QVTracker::getFrameDuration() const
{
    QVSceneNode* node = getTrackerSource();
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getSettings().getFrameDuration() : kCMTimeZero;
}

// Intersects the source's extent with the owner's, then cuts the end to the scene's time range and
// play range. Without a source the result is an empty range at zero.
KWTimeRange QVTracker::getTrackerTimeRange() const
{
    KWTimeRange range(kCMTimeZero, kCMTimeZero);
    QVSceneNode* node = getTrackerSource();
    if (!node)
        return range;
    const KWTimeRange a = node->getTimeExtent();
    // Without a parent folder or channel root the source's own extent stands in, and the
    // intersection changes nothing.
    KWTimeRange b = a;
    if (QVChannelFolder* parent = _root->getParent())
        if (QVChannelObjectRootBase* owner = parent->getChannelRoot())
            b = owner->getTimeExtent();
    const CMTime start = CMTimeCompare(a.start, b.start) >= 0 ? a.start : b.start;
    const CMTime endA = KW_CMTimeSaferAdd(a.start, a.duration);
    const CMTime endB = KW_CMTimeSaferAdd(b.start, b.duration);
    const CMTime end = CMTimeCompare(endA, endB) <= 0 ? endA : endB;
    range.start = start;
    // Extents that don't meet give a negative duration: 0 to 10 and 20 to 30 give start 20, end
    // 10, duration -10. validateTracker() turns such a range down.
    range.duration = KW_CMTimeSaferSubtract(end, start);
    QVScene* scene = node->getScene();
    if (!scene)
        return range;
    const CMTime fd = scene->getSettings().getFrameDuration();
    // Compares the starts of the last frames, one frame duration before each end. With frames of
    // 1, a range from 10 lasting 50 ends on frame 59; a limit from 0 lasting 40 ends on 39, so the
    // duration becomes 39 - 10 + 1 = 30. Only the end is cut; a limit that starts later doesn't
    // move the start.
    const auto clampTo = [&](const KWTimeRange& limit) {
        const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(range.start, range.duration), fd);
        const CMTime limitLast = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(limit.start, limit.duration), fd);
        if (CMTimeCompare(last, limitLast) > 0)
            range.duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(limitLast, range.start), fd);
    };
    clampTo(scene->getTimeRange());
    clampTo(scene->getPlayRange());
    return range;
}

// Leaves `range` untouched when there is no source, but fills it in even when it turns out too
// short.
bool QVTracker::validateTracker(KWTimeRange& range, const CMTime&) const
{
    if (!getTrackerSource())
        return false;
    range = getTrackerTimeRange();
    // Strictly longer than one frame, since tracking needs a second frame to compare with.
    return CMTimeCompare(range.duration, getFrameDuration()) > 0;
}
