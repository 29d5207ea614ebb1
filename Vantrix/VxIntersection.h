#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWPtrArray.h>

class VxDrawer;
class VxDrawerCollector;
class VxShard;

/// What a drawer is given when it is to split itself: the cutting (pivot)
/// drawer, the two shards of the plane split (positive side, negative side)
/// and the collector that takes the new drawers. Refers to all three; owns
/// nothing.
class VX_EXPORT VxIntersection {
public:
    VxIntersection(VxDrawer* pivot, VxShard* positive, VxShard* negative, VxDrawerCollector* collector);

    VxDrawer* pivot;
    KWPtrArray<VxShard> shards;
    VxDrawerCollector* collector;
};
