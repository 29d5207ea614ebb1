/*
 * Sums its inputs, each multiplied by its own weight, without normalising or clamping. Weights
 * start at zero, so an input counts for nothing until SetWeight is called for it.
 */
#include <nimbrel/fx/NBWeightedAdd.h>

#include "nodes/NBPixelLoop.h"

NBWeightedAdd::NBWeightedAdd(int inputs) : NBNode(inputs, 0), _weights(static_cast<std::size_t>(inputs > 0 ? inputs : 0))
{
    OrFlags(kNBFlagPointwise);
}

void NBWeightedAdd::SetWeight(int input, float weight)
{
    if (input >= 0 && input < static_cast<int>(_weights.size())) {
        _weights[static_cast<std::size_t>(input)] = weight;
        ClearBits();
    }
}

float NBWeightedAdd::GetWeight(int input) const
{
    // Indexes out of range read as weight 0, so GetDOD and GetROI answer them with a null
    // rectangle.
    return input >= 0 && input < static_cast<int>(_weights.size()) ? _weights[static_cast<std::size_t>(input)] : 0.0f;
}

NBRect NBWeightedAdd::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return GetWeight(input) != 0.0f ? rect : NBRectNull();
}

NBRect NBWeightedAdd::GetROI(NBRenderer*, int input, NBRect rect)
{
    return GetWeight(input) != 0.0f ? rect : NBRectNull();
}

int NBWeightedAdd::RenderTile(NBTile* tile)
{
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        NBVec4f acc{};
        for (int i = 0; i < static_cast<int>(_weights.size()); ++i) {
            const float w = _weights[static_cast<std::size_t>(i)];
            // This skip goes with GetROI, which asks for no pixels of a zero-weight input; reading
            // one here would rely on pixels nobody requested.
            if (w == 0.0f)
                continue;
            const NBVec4f p = nbpixel::same(tile, i, x, y);
            acc = NBVec4f{acc.x + w * p.x, acc.y + w * p.y, acc.z + w * p.z, acc.w + w * p.w};
        }
        out = acc;
    });
    return 0;
}
