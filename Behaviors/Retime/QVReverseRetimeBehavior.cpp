/*
 * Plays the span backwards using nothing but its first and last frame, which go to Chronalg's
 * reverse mapping. It has no settings of its own, so construction and assignment leave the work to
 * the base classes.
 */
#include "QVReverseRetimeBehavior.h"

#include "BHRetimeSupport.h"

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

QVReverseRetimeBehavior::QVReverseRetimeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : BHMappedRetimeBehavior(factory, name, objectID)
{}

QVReverseRetimeBehavior::QVReverseRetimeBehavior(const QVReverseRetimeBehavior& source, std::uint32_t copyFlags)
    : BHMappedRetimeBehavior(source, copyFlags)
{
    bindChannels();
}

QVReverseRetimeBehavior::~QVReverseRetimeBehavior() = default;

// Empty because the class holds no channel pointers; a setting added later has to be looked up
// here for copies to work.
void QVReverseRetimeBehavior::bindChannels() {}

QVReverseRetimeBehavior& QVReverseRetimeBehavior::operator=(const QVBehavior& other)
{
    // The cast after this call copies nothing: it is there for its type check, and throws
    // std::bad_cast for a behaviour of another class.
    QVRetimingBehavior::operator=(other);
    (void)dynamic_cast<const QVReverseRetimeBehavior&>(other);

    return *this;
}

void QVReverseRetimeBehavior::getOutputValues(const Chronalg::IntervalSet<double>& in,
                                              Chronalg::IntervalSet<double>& out)
{
    // withMapping builds ReverseFunctor from the same two frames, so keep them in step.
    const double o = getOffsetFrames();
    const double e = getEndFrames();
    Chronalg::getReverseOutputValues(in, o, e, out);
}
