#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWPtrArray.h>

class VxDrawer;
class VxDrawerCollector;

/// Orders drawers for drawing, back first: a pivot drawer's plane splits the
/// others into a back set and a front set, which are sorted recursively;
/// drawers that straddle the pivot are cut in two, with a seam where they
/// pass through it when seams are asked for. Layers sharing a plane come out
/// in stack order.
class VX_EXPORT VxDepthSorter {
public:
    VxDepthSorter();
    ~VxDepthSorter();
    VxDepthSorter(const VxDepthSorter&) = delete;
    VxDepthSorter& operator=(const VxDepthSorter&) = delete;

    /// Copies the seam switch and the collector; depth is the other's + 1.
    void copySettings(const VxDepthSorter& other);
    /// Appends the input's drawers to the output in drawing order.
    void sort();

    /// Sorts by composite orders, then collection index (drawers without a
    /// composite order compare equal to everything).
    static void stackSort(KWPtrArray<VxDrawer>& drawers);
    /// -1, 0 or 1: the stack order of a and b.
    static int stackOrder(VxDrawer* a, VxDrawer* b);

    /// Re-pivots allowed for one sort, and the deepest sorter that still
    /// sorts its lists.
    static constexpr int kMaxRetries = 10;
    static constexpr int kMaxDepth = 300;

    KWPtrArray<VxDrawer> input;
    KWPtrArray<VxDrawer> output;
    bool makeSeams = false;
    VxDrawerCollector* collector = nullptr;
    int depth = 0;
    /// Re-pivots made by the last sort (for tests).
    int lastRetries = 0;
};
