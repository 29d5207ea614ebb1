#pragma once

#include <handlewick/HKMultiResTexture.h>
#include <handlewick/HandlewickExport.h>

#include <memory>
#include <string>

/// How a path's point is drawn: its image, and its image while selected.
struct HK_EXPORT HKKeyframeAsset {
    std::shared_ptr<HKMultiResTexture> normal;
    std::shared_ptr<HKMultiResTexture> selected;

    /// The image for the state (the normal one when there is no selected
    /// one); null when neither exists.
    const HKMultiResTexture* image(bool isSelected) const
    {
        if (isSelected && selected)
            return selected.get();
        return normal.get();
    }
};

/// The point images of the two asset names in the bundle (the kit's when
/// none is given); null when neither image is there.
HK_EXPORT std::shared_ptr<HKKeyframeAsset> HKMakeSimpleKeyframeAsset(const std::string& normalName,
                                                                    const std::string& selectedName,
                                                                    const HKBundle* bundle = nullptr);
