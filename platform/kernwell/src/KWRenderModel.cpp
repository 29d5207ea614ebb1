/*
 * Builds render models from a type, a working color space and a blending gamma, deriving the
 * linear space on construction, and provides one shared default model.
 */
#include <kernwell/KWRenderModel.h>

#include <kernwell/KWColorSpaceCache.h>

namespace {

KWColorSpaceHandle linearCounterpart(const KWColorSpaceHandle& space)
{
    switch (space.getColorSpaceID()) {
    case KWColorSpaceCache::kRec2020:
    case KWColorSpaceCache::kLinearRec2020:
        return KWColorSpaceCache::linearRec2020();
    case KWColorSpaceCache::kLinearGray:
        return KWColorSpaceCache::linearGray();
    default:
        // Every space not named above ends up here, so a type 1 model, which defaults to sRGB,
        // gets linear Rec. 709 as its linear space.
        return KWColorSpaceCache::linearRec709();
    }
}

KWColorSpaceHandle defaultWorkingSpace(int type)
{
    return type == 1 ? KWColorSpaceCache::sRGB() : KWColorSpaceCache::linearRec709();
}

} // namespace

KWRenderModel::KWRenderModel(int type)
    : KWRenderModel(type, defaultWorkingSpace(type), getDefaultBlendingGamma())
{
}

KWRenderModel::KWRenderModel(int type, const KWColorSpaceHandle& workingColorSpace, float blendingGamma)
    : _type(type)
    , _workingColorSpace(workingColorSpace)
    , _linearWorkingColorSpace(linearCounterpart(workingColorSpace))
    , _blendingGamma(blendingGamma)
{
}

float KWRenderModel::getDefaultBlendingGamma()
{
    return 1.0f;
}

// The model is built at the first call; C++ makes concurrent first calls wait for that one
// construction.
const KWRenderModel& KWGetDefaultRenderModel()
{
    // Never destroyed: scenes may compare against it during static tear-down.
    static const KWRenderModel* model = new KWRenderModel();
    return *model;
}
