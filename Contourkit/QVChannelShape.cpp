/*
 * Ties a curve channel to the shape that owns it. Changes to the curve run the base class's
 * operation first and then mark the shape dirty, so whoever reacts to the mark finds the new
 * curve. Constructors that are given no factory pick one through getDefaultFactory. After a bake,
 * didBake writes the points' current values back as keys at the times where any point already has
 * one.
 */
#include <Contourkit/QVChannelShape.h>

#include <Contourkit/QVShape.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVFactories.h>

#include <algorithm>
#include <atomic>
#include <set>

namespace {

// Null until setFactoryMaker is called; atomic, so that it can be installed while another thread
// is constructing a channel.
std::atomic<QVChannelShape::FactoryMaker> gFactoryMaker{nullptr};

} // namespace

void QVChannelShape::setFactoryMaker(FactoryMaker maker)
{
    gFactoryMaker.store(maker);
}

QVFactory* QVChannelShape::getDefaultFactory()
{
    // The registry is asked on every call and the answer is not kept here, so a factory registered
    // later is picked up by the next channel made.
    if (QVFactory* factory = QVFactories::getInstance().findFactory(kShapeFactoryID))
        return factory;
    // Loaded once into a local, so the pointer tested is the pointer called.
    if (const FactoryMaker maker = gFactoryMaker.load())
        if (QVFactory* factory = maker())
            return factory;
    return getQVChannelCurve_FactoryBase();
}

QVChannelShape::QVChannelShape(QVShape* shape, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                               std::uint64_t flags)
    : QVChannelCurve(getDefaultFactory(), name, parent, id, flags), _shape(shape)
{
}

// _shape keeps its null default here, so changes mark nothing until setShape is called.
QVChannelShape::QVChannelShape(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags)
    : QVChannelCurve(getDefaultFactory(), name, parent, id, flags)
{
}

QVChannelShape::QVChannelShape(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelCurve(factory ? factory : getDefaultFactory(), name, id)
{
}

// The owner comes from the argument and not from `other`, so editing the copy does not mark the
// source's shape dirty.
QVChannelShape::QVChannelShape(const QVChannelShape& other, QVChannelFolder* parent, QVShape* owner)
    : QVChannelCurve(other, parent), _shape(owner)
{
}

QVChannelShape::~QVChannelShape() = default;

QVChannelBase* QVChannelShape::clone() const { return new QVChannelShape(*this, nullptr, nullptr); }

const char* QVChannelShape::getObjCWrapperName() const { return "CHChannelShape"; }

void QVChannelShape::markShapeDirty()
{
    if (_shape)
        _shape->setDirty(true, true);
}

bool QVChannelShape::copy(const QVChannelBase* other, bool copyID)
{
    const bool done = QVChannelCurve::copy(other, copyID);
    // Marked whatever the base class returned, so a copy that reports false still dirties the
    // shape.
    markShapeDirty();
    return done;
}

bool QVChannelShape::assign(const QVChannelBase* other)
{
    const bool done = QVChannelCurve::assign(other);
    markShapeDirty();
    return done;
}

void QVChannelShape::reset()
{
    QVChannelCurve::reset();
    markShapeDirty();
}

void QVChannelShape::refreshAnimation()
{
    QVChannelCurve::refreshAnimation();
    markShapeDirty();
}

void QVChannelShape::bake(const KWTimeRange&, const CMTime&) {}

void QVChannelShape::didBake(const KWTimeRange& range, const CMTime& frameDuration)
{
    // Every point channel, and the keyframe times of all of them.
    std::vector<QVChannel*> channels;
    // Times are compared by value, so 1/2 and 15/30 are one entry and a moment keyed on several
    // channels is handled once.
    auto timeLess = [](const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) < 0; };
    std::set<CMTime, decltype(timeLess)> times(timeLess);
    if (QVChannelFolder* vertices = getVerticesFolder()) {
        for (QVChannelBase* pair : vertices->getChildren()) {
            // Each child of the vertices folder must itself be a folder, since static_cast does
            // not check it.
            for (QVChannelBase* child : static_cast<QVChannelFolder*>(pair)->getChildren()) {
                if (auto* channel = dynamic_cast<QVChannel*>(child)) {
                    channels.push_back(channel);
                    for (const QVKeyframe& key : channel->getCurve()->snapshot()->keys)
                        times.insert(key.time);
                }
            }
        }
    }
    // For a range from 0 lasting 10 s at 1/30 s a frame, end is 299/30, and a key at exactly that
    // time is left out.
    const CMTime end = CMTimeSubtract(CMTimeAdd(range.start, range.duration), frameDuration);
    // Every channel is written at each time, including those that had no key there, so all points
    // end up keyed at the same moments.
    auto rekey = [&channels](const CMTime& t) {
        for (QVChannel* channel : channels)
            channel->setValueAndIgnoreRecordOption(t, channel->getValueAsDouble(t));
    };
    // The times were all gathered before the first write, so keys added by rekey do not lengthen
    // this loop.
    for (const CMTime& t : times) {
        if (CMTimeCompare(t, range.start) < 0)
            continue;
        // The start is exempt from the end test: in a range of one frame, end equals start, and
        // the key there must still be written. The set is sorted, so the first time past the end
        // finishes the loop.
        if (CMTimeCompare(t, range.start) != 0 && CMTimeCompare(t, end) >= 0)
            break;
        rekey(t);
    }
    markShapeDirty();
}
