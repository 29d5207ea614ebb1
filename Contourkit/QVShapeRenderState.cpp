#include <Contourkit/QVShapeRenderState.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWRenderModel.h>

QVShapeRenderState::QVShapeRenderState()
    : colorSpace(KWColorSpaceCache::cgRec709Linear()), blendingGamma(KWRenderModel::getDefaultBlendingGamma())
{
}

// Delegates first so that the colour space and blending gamma are set, then replaces the zero
// default time.
QVShapeRenderState::QVShapeRenderState(const CMTime& t) : QVShapeRenderState() { time = t; }
