#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <string>
#include <vector>

/// The item list of an image element's layer channel: which layers of its
/// footage the element may show.
class QV_EXPORT QVLayerChannelItems {
public:
    struct Layer {
        std::string name;
        /// The footage's layer flags (0x4 opens a group, 0x8 closes one).
        std::uint32_t flags = 0;
    };
    struct Item {
        std::string title;
        std::int32_t tag = 0;
        bool separator = false;
    };
    struct List {
        /// The channel's maximum (and slider maximum); 0 hides the channel.
        std::uint32_t maximum = 0;
        bool hidden = true;
        std::vector<Item> items;
    };

    /// Missing numbers listed one by one; beyond them one item stands for
    /// the saved value itself.
    static constexpr std::uint32_t kMaxMissingItems = 256;

    /// The list for footage of `layers` (1 to n, bottom up) and the channel's
    /// saved value: fewer than two choices hide the channel; otherwise the
    /// merged item (tag 0), a separator, the layers from the top down without
    /// group markers (tag: the layer number), and when the saved value is
    /// beyond the layers a separator and a "missing" item for each number
    /// above n up to it: at most kMaxMissingItems of them, then one for the
    /// value itself (a value from a file may be any 32-bit number).
    static List build(const std::vector<Layer>& layers, std::uint32_t value, const std::string& mergedTitle,
                      const std::string& missingTitle);
};
