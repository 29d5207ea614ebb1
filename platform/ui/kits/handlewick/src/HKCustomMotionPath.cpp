/*
 * Takes the path samples from getCustomSamples instead of deriving them from a shape or keyframes.
 * The default clears the list and returns false, so without an override the path is empty.
 */
#include <handlewick/HKCustomMotionPath.h>

HKCustomMotionPath::HKCustomMotionPath(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                       QVChannelBase* channel)
    : HKMotionPath(host, view, object, channel)
{
}

HKCustomMotionPath::~HKCustomMotionPath() = default;

bool HKCustomMotionPath::getCustomSamples(std::vector<KWVector3<double>>& samples)
{
    samples.clear();
    return false;
}

bool HKCustomMotionPath::buildPathSamples(std::vector<KWVector3<double>>& samples) { return getCustomSamples(samples); }
