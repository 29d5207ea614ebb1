/*
 * Carries an element, a graph state and a function pointer, and calls that function when a source
 * for another time is asked for.
 */
#include <Vantrix/VxTemporalProjection.h>

#include <cmtime/CMTime.h>

VxTemporalProjection::VxTemporalProjection(VxImageSource* input, QVElement* element,
                                           std::shared_ptr<const QVRenderGraphState> state,
                                           SourceAtTime sourceAtTime)
    : VxImageProjection(input), _element(element), _state(std::move(state)), _sourceAtTime(sourceAtTime)
{
}

VxTemporalProjection::~VxTemporalProjection() = default;

KWPtr<VxImageSource> VxTemporalProjection::clone() const
{
    // The clone shares the same state object and the same bare element pointer, which is not owned
    // and must outlive both.
    return KWPtr<VxImageSource>(new VxTemporalProjection(getInput(), _element, _state, _sourceAtTime));
}

KWPtr<VxImageSource> VxTemporalProjection::getSourceAtTime(CMTime time, bool, const QVRenderParams& parameters)
{
    if (!_element || !_state || !_sourceAtTime)
        return KWPtr<VxImageSource>();
    return _sourceAtTime(_element, *_state, time, parameters);
}
