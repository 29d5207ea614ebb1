/*
 * Lets a folder of channels answer keypoint calls as if it were one channel. Queries and edits go
 * through forEachComponent, which walks the children and descends into nested compounds. Results
 * are combined with a logical or, so true means at least one component said so.
 */
#include <paramlink/QVCompoundChannel.h>

#include <paramlink/QVChannel.h>

QVCompoundChannel::QVCompoundChannel(QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                                     std::uint32_t id, std::uint64_t flags)
    : QVChannelFolder(factory, name, parent, id, flags)
{
}

QVCompoundChannel::QVCompoundChannel(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, nullptr, id, 0)
{
}

QVCompoundChannel::QVCompoundChannel(const QVCompoundChannel& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent, false)
{
}

QVCompoundChannel::~QVCompoundChannel() = default;

bool QVCompoundChannel::isCompoundChannel() const { return true; }

const char* QVCompoundChannel::getObjCWrapperName() const { return "CHCompoundChannel"; }

// Interpolation is not passed on to the components; false reports that nothing was set.
bool QVCompoundChannel::setKeypointInterpolation(const CMTime& /*t*/, std::uint32_t /*code*/) { return false; }

void QVCompoundChannel::setCurveInterpolation(std::uint32_t /*code*/) {}

// Children that are neither a QVChannel nor a compound, such as a plain folder, are skipped along
// with their contents. The recursion passes f by reference, so one callable gathers the result
// over all levels.
template <class F>
void QVCompoundChannel::forEachComponent(F&& f) const
{
    for (QVChannelBase* child : getChildren()) {
        if (auto* value = dynamic_cast<QVChannel*>(child))
            f(*value);
        else if (auto* compound = dynamic_cast<QVCompoundChannel*>(child))
            compound->forEachComponent(f);
    }
}

bool QVCompoundChannel::hasKeypoints() const
{
    bool any = false;
    // Once any is true the remaining components are no longer asked, though the walk still visits
    // them.
    forEachComponent([&](QVChannel& c) { any = any || c.isAnimated(); });
    return any;
}

bool QVCompoundChannel::hasKeypointAt(const CMTime& t) const
{
    bool any = false;
    forEachComponent([&](QVChannel& c) { any = any || c.hasKeypointAt(t); });
    return any;
}

void QVCompoundChannel::addKeypointAt(const CMTime& t)
{
    forEachComponent([&](QVChannel& c) { c.addKeypointAt(t); });
}

bool QVCompoundChannel::flattenAtTime(const CMTime& t)
{
    bool any = false;
    // The call stands before the or on purpose: with any first, components after the first success
    // would not be flattened.
    forEachComponent([&](QVChannel& c) { any = c.flattenAtTime(t) || any; });
    return any;
}

bool QVCompoundChannel::setLinearAtTime(const CMTime& t)
{
    bool any = false;
    // As in flattenAtTime, the call comes first so that each component is changed.
    forEachComponent([&](QVChannel& c) { any = c.setLinearAtTime(t) || any; });
    return any;
}
