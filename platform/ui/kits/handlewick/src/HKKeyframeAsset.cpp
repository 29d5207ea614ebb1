/*
 * Builds a keyframe asset from a normal and a selected texture name. One texture may be missing,
 * but if neither can be made the result is null.
 */
#include <handlewick/HKKeyframeAsset.h>

std::shared_ptr<HKKeyframeAsset> HKMakeSimpleKeyframeAsset(const std::string& normalName,
                                                           const std::string& selectedName, const HKBundle* bundle)
{
    auto asset = std::make_shared<HKKeyframeAsset>();
    asset->normal = HKMakeTextureFromAssetName(normalName, bundle);
    asset->selected = HKMakeTextureFromAssetName(selectedName, bundle);
    if (!asset->normal && !asset->selected)
        return nullptr;
    return asset;
}
