/*
 * Turns the footage's layers and a saved layer number into menu items tagged with layer numbers.
 */
#include <Talvex/CompositorObject/QVLayerChannelItems.h>

#include <algorithm>

QVLayerChannelItems::List QVLayerChannelItems::build(const std::vector<Layer>& layers, std::uint32_t value,
                                                     const std::string& mergedTitle,
                                                     const std::string& missingTitle)
{
    List list;
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(layers.size(), UINT32_MAX));
    const std::uint32_t m = std::max(n, value);
    // A single layer with a saved value of 0 or 1 leaves no choice, so the list stays hidden.
    if (m < 2)
        return list;
    list.maximum = m;
    list.hidden = false;
    list.items.push_back({mergedTitle, 0, false});
    list.items.push_back({"-", 0, true});
    // Counts from n to 1 because tags start at 1; layer i sits at index i − 1.
    for (std::uint32_t i = n; i >= 1; --i) {
        const Layer& layer = layers[i - 1];
        if (layer.flags & (0x4u | 0x8u))
            continue;
        list.items.push_back({layer.name, static_cast<std::int32_t>(i), false});
    }
    if (value > n) {
        list.items.push_back({"-", 0, true});
        // With 3 layers and a saved 300, tags 4 to 259 are listed and one last item carries 300.
        const std::uint32_t listed = std::min(value - n, kMaxMissingItems);
        for (std::uint32_t k = 1; k <= listed; ++k)
            list.items.push_back({missingTitle, static_cast<std::int32_t>(n + k), false});
        if (value - n > kMaxMissingItems)
            list.items.push_back({missingTitle, static_cast<std::int32_t>(value), false});
    }
    return list;
}
