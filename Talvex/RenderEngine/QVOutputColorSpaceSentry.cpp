/*
 * Swaps the output colour space for a scope; the params are held by reference, so they must
 * outlive the sentry, and nested sentries must end in reverse order.
 */
#include <Talvex/RenderEngine/QVOutputColorSpaceSentry.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

QVOutputColorSpaceSentry::QVOutputColorSpaceSentry(QVRenderParams& params)
    : _params(params), _previous(params.getOutputColorSpaceField())
{
}

QVOutputColorSpaceSentry::QVOutputColorSpaceSentry(QVRenderParams& params, const KWColorSpaceHandle& space)
    : _params(params), _previous(params.getOutputColorSpaceField())
{
    _params.setOutputColorSpace(space);
}

QVOutputColorSpaceSentry::~QVOutputColorSpaceSentry()
{
    _params.setOutputColorSpace(_previous);
}

const KWColorSpaceHandle& QVOutputColorSpaceSentry::getPrevColorSpace() const
{
    // The fallback is read at this call, not at construction.
    return _previous ? _previous : _params.getWorkingColorSpace();
}
