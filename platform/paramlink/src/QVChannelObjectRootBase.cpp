#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPrefetch.h>

#include <paramlink/QVChannelFlags.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <cmtime/CMTimeHelpers.h>

struct QVChannelObjectRootBase::Timing {
    CMTime offset = kCMTimeZero;
    KWTimeRange extent;
};

namespace {

// The root's own elements inside its object's element: the object's time
// offset and extent, and its on/off switch. Saved in project files: names
// and numbers are frozen. "enabled" is written only for an object that is
// switched off, so files of objects that are on stay as they were.
enum : std::uint32_t {
    kTimingElement = 1,
    kEnabledElement = 2,
    kTimingOffset = 1,
    kTimingStart = 2,
    kTimingDuration = 3,
};

const KWScope kRootTimingScope[] = {
    {"timing", kTimingElement, 0},
    {"enabled", kEnabledElement, 0},
    {"offset", kTimingElement, kTimingOffset},
    {"start", kTimingElement, kTimingStart},
    {"duration", kTimingElement, kTimingDuration},
    {nullptr, 0, 0},
};

// What makes a root a root. The marker bit 0x20 is not among them: a root
// carrying it is one the timeline neither drags nor lists keys of, which only
// the classes that want it (text styles) set.
constexpr std::uint64_t kRootFlags = kQVChannelFlagObjectRoot;

} // namespace

QVChannelObjectRootBase::QVChannelObjectRootBase(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                                 std::uint32_t id, std::uint64_t flags)
    : QVChannelFolder(factory, name, parent, id, flags | kRootFlags)
{
    _objectRoot = true;
    storeTiming(std::make_shared<const Timing>());
}

QVChannelObjectRootBase::QVChannelObjectRootBase(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelObjectRootBase(factory, name, nullptr, id, 0)
{
}

QVChannelObjectRootBase::QVChannelObjectRootBase(const QVChannelObjectRootBase& other, QVChannelFolder* parent)
    : QVChannelObjectRootBase(other, parent, true)
{
}

QVChannelObjectRootBase::QVChannelObjectRootBase(const QVChannelObjectRootBase& other, QVChannelFolder* parent,
                                                 bool copyChildren)
    : QVChannelFolder(other, parent, copyChildren), _internalName(other._internalName)
{
    _objectRoot = true;
    storeTiming(other._timing.load());
}

QVChannelObjectRootBase::~QVChannelObjectRootBase()
{
    // The folder's destructor frees the children after this: they no longer
    // find a root here, as they would not while the folder was being made.
    _objectRoot = false;
}

std::uint64_t QVChannelObjectRootBase::nextChangeCount()
{
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

QVChannelBase* QVChannelObjectRootBase::clone() const { return new QVChannelObjectRootBase(*this, nullptr); }

const char* QVChannelObjectRootBase::getObjCWrapperName() const { return "CHChannelBase"; }

// ---- Time offset and extent ---------------------------------------------------

void QVChannelObjectRootBase::storeTiming(std::shared_ptr<const Timing> timing)
{
    _timingAddress.store(timing.get(), std::memory_order_relaxed);
    _timing.store(std::move(timing));
}

void QVChannelObjectRootBase::prefetchOwnState() const
{
    // The timing and the count of its holders before it (one allocation),
    // which reading the timing counts up and down. A hint only: the address
    // may be out of date, it is never read through.
    const auto* timing = static_cast<const char*>(_timingAddress.load(std::memory_order_relaxed));
    if (timing != nullptr)
        QVChannelPrefetch::touch(timing - 16, 16 + sizeof(Timing));
}

CMTime QVChannelObjectRootBase::getTimeOffset() const { return _timing.load()->offset; }

void QVChannelObjectRootBase::setTimeOffset(const CMTime& offset, bool noAnnounce)
{
    if (!noAnnounce)
        willBeModified(0);
    else
        noteTreeChanged();
    auto timing = std::make_shared<Timing>(*_timing.load());
    timing->offset = offset;
    storeTiming(std::move(timing));
}

KWTimeRange QVChannelObjectRootBase::getTimeExtent() const { return _timing.load()->extent; }

void QVChannelObjectRootBase::setTimeExtent(const KWTimeRange& extent, bool noAnnounce)
{
    if (!noAnnounce)
        willBeModified(0);
    else
        noteTreeChanged();
    auto timing = std::make_shared<Timing>(*_timing.load());
    timing->extent = extent;
    storeTiming(std::move(timing));
}

KWTimeRange QVChannelObjectRootBase::getTimeExtentForChannel(const QVChannelBase* /*channel*/) const
{
    return getTimeExtent();
}

CMTime QVChannelObjectRootBase::globalToLocalTime(const CMTime& t) const
{
    return KW_CMTimeSaferSubtract(t, getTimeOffset());
}

CMTime QVChannelObjectRootBase::localToGlobalTime(const CMTime& t) const
{
    return KW_CMTimeSaferAdd(t, getTimeOffset());
}

// ---- Hooks ------------------------------------------------------------------------

double QVChannelObjectRootBase::channelValueWillBeSet(QVChannel* /*channel*/, const CMTime& /*t*/, double value)
{
    return value;
}

void QVChannelObjectRootBase::willModifyChannel(QVChannelBase* /*channel*/, std::uint32_t /*kind*/) {}

bool QVChannelObjectRootBase::wasChannelModified(QVChannelBase* /*channel*/, bool* byBehaviour)
{
    if (byBehaviour != nullptr)
        *byBehaviour = false;
    return false;
}

QVObjectManipulator* QVChannelObjectRootBase::getManipulator() const { return nullptr; }

CMTime QVChannelObjectRootBase::getCurrentTime(bool /*global*/) { return kCMTimeZero; }

KWTimeRange QVChannelObjectRootBase::getGlobalTimeRange() { return KWTimeRange(); }

CMTime QVChannelObjectRootBase::getFrameDuration() const { return CMTimeMake(1, 30); }

std::uint32_t QVChannelObjectRootBase::getDefaultParameterColorSpaceID() const { return 3; }

bool QVChannelObjectRootBase::checkSolo() { return false; }

bool QVChannelObjectRootBase::shouldAddKeypointAt0(const CMTime& /*t*/) { return false; }

bool QVChannelObjectRootBase::isChannelAffectedByBehaviors(const QVChannelBase* /*channel*/, bool /*recursive*/) const
{
    return false;
}

bool QVChannelObjectRootBase::isChannelAffectedBySelectedBehaviors(const QVChannelBase* /*channel*/) const
{
    return false;
}

bool QVChannelObjectRootBase::isChannelRigged(const QVChannelBase* /*channel*/) { return false; }

bool QVChannelObjectRootBase::isObjectSelected() { return testFlag(kQVChannelFlagSelected); }

void QVChannelObjectRootBase::didBeginRecording(QVChannelBase* /*channel*/, const CMTime& /*t*/) {}
void QVChannelObjectRootBase::didEndRecording(QVChannelBase* /*channel*/, const CMTime& /*t*/) {}
void QVChannelObjectRootBase::addToUndo(const QVChannelBase* /*channel*/, const KWString& /*name*/) const {}
void QVChannelObjectRootBase::rootUndoWillReplace(QVChannelBase* /*channel*/) {}
void QVChannelObjectRootBase::rootUndoDidReplace(QVChannelBase* /*channel*/) {}

namespace {

// The multiple of frameDuration nearest to t (halves later).
CMTime nearestFrame(const CMTime& t, const CMTime& frameDuration)
{
    if (!CMTIME_IS_NUMERIC(t))
        return t;
    return KW_CMTimeFloorToSampleDuration(KW_CMTimeSaferAdd(t, KW_CMTimeHalve(frameDuration)), frameDuration);
}

} // namespace

void QVChannelObjectRootBase::adjustToFrameDuration(const CMTime& frameDuration)
{
    if (!CMTIME_IS_NUMERIC(frameDuration) || CMTimeCompare(frameDuration, kCMTimeZero) <= 0)
        return;
    auto timing = std::make_shared<Timing>(*_timing.load());
    timing->offset = nearestFrame(timing->offset, frameDuration);
    timing->extent.start = nearestFrame(timing->extent.start, frameDuration);
    timing->extent.duration = nearestFrame(timing->extent.duration, frameDuration);
    storeTiming(std::move(timing));
    // Nested objects follow their own frame grid the same way.
    for (QVChannelBase* child : getChildren())
        if (auto* root = dynamic_cast<QVChannelObjectRootBase*>(child))
            root->adjustToFrameDuration(frameDuration);
}

// ---- QVChannelBase ------------------------------------------------------------------

bool QVChannelObjectRootBase::assign(const QVChannelBase* other)
{
    if (!QVChannelFolder::assign(other))
        return false;
    if (const auto* root = dynamic_cast<const QVChannelObjectRootBase*>(other); root != nullptr && root != this)
        storeTiming(root->_timing.load());
    return true;
}

bool QVChannelObjectRootBase::compare(const QVChannelBase* other) const
{
    if (!QVChannelFolder::compare(other))
        return false;
    const auto* root = static_cast<const QVChannelObjectRootBase*>(other); // same dynamic type
    const auto mine = _timing.load();
    const auto theirs = root->_timing.load();
    return mine->offset == theirs->offset && mine->extent == theirs->extent;
}

void QVChannelObjectRootBase::calcHashForStateSelfOnly(KWSerializerWriteStream& stream, const CMTime& /*t*/)
{
    if (testFlag(kQVChannelFlagNotHashed))
        return;
    const auto timing = _timing.load();
    stream.writeValue(timing->offset);
    stream.writeValue(timing->extent.start);
    stream.writeValue(timing->extent.duration);
}

void QVChannelObjectRootBase::markVaryingFolderFactoriesForSerialization(QVChannelObjectRootBase* root,
                                                                         KWSerializerWriteStream& stream)
{
    if (root != nullptr)
        root->markFactoriesForSerialization(stream, false);
}

void QVChannelObjectRootBase::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    serializeSelfOnly(stream, flag1, flag2);
    QVChannelFolder::writeBody(stream, flag1, flag2, flag3);
}

void QVChannelObjectRootBase::serializeSelfOnly(KWSerializerWriteStream& stream, bool /*flag1*/, bool /*flag2*/)
{
    const auto timing = _timing.load();
    stream.pushScope(kRootTimingScope);
    stream.startElement(kTimingElement);
    stream.writeAttribute(kTimingOffset, timing->offset);
    stream.writeAttribute(kTimingStart, timing->extent.start);
    stream.writeAttribute(kTimingDuration, timing->extent.duration);
    stream.endElement();
    if (testFlag(kQVChannelFlagDisabled)) {
        stream.startElement(kEnabledElement);
        stream.writeValue(std::uint32_t(0));
        stream.endElement();
    }
    stream.popScope();
}

bool QVChannelObjectRootBase::parseBegin(KWSerializerReadStream& stream)
{
    if (!QVChannelFolder::parseBegin(stream))
        return false;
    stream.pushScope(kRootTimingScope);
    return true;
}

bool QVChannelObjectRootBase::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() != kRootTimingScope)
        return QVChannelFolder::parseElement(stream, element);
    if (element.getTag() == kTimingElement) {
        // Missing or unreadable attributes keep what the root has.
        auto timing = std::make_shared<Timing>(*_timing.load());
        stream.getAttributeAsCMTime(element, kTimingOffset, timing->offset);
        stream.getAttributeAsCMTime(element, kTimingStart, timing->extent.start);
        stream.getAttributeAsCMTime(element, kTimingDuration, timing->extent.duration);
        storeTiming(std::move(timing));
    } else if (element.getTag() == kEnabledElement) {
        // An element that does not read leaves the switch as it is.
        std::uint32_t on = 1;
        if (stream.getAsUInt32(element, on))
            setFlag(kQVChannelFlagDisabled, on == 0);
    }
    stream.skip();
    return true;
}
