/*
 * Keeps the positive shard at index 0, the negative at index 1.
 */
#include <Vantrix/VxIntersection.h>

VxIntersection::VxIntersection(VxDrawer* pivot_, VxShard* positive, VxShard* negative, VxDrawerCollector* collector_)
    : pivot(pivot_), collector(collector_)
{
    shards.append(positive);
    shards.append(negative);
}
