#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWBlend.h>
#include <kernwell/KWRect.h>

#include <vector>

/// Rectangles drawn so far, each with the blend mode it was drawn in: the
/// bookkeeping with which the multi-blender decides whether layers overlap.
/// Beyond ten entries new rectangles are merged into existing ones, so the
/// list stays short. Areas are counted in 64 bits: an endless layer's domain
/// is over two billion pixels wide.
class VX_EXPORT VxDrawnRegion {
public:
    struct Entry {
        KWRect<int> rect{0, 0, -1, -1};
        KWBlendMode mode = kKWBlendModeNormal;
    };

    /// Removes every entry (capacity kept).
    void clear() { entries.clear(); }
    /// Whether `r` overlaps what the region holds (for mode `mode`), recording
    /// it as the two flags ask.
    bool add(const KWRect<int>& r, bool recordIfOverlapping, bool recordIfSeparate, KWBlendMode mode);

    int size() const { return static_cast<int>(entries.size()); }
    const Entry& operator[](int i) const { return entries[static_cast<std::size_t>(i)]; }

    /// Width × height in 64 bits; 0 when either is negative.
    static long long area(const KWRect<int>& r);

private:
    std::vector<Entry> entries;
};
