/*
 * Orders drawers back to front by recursive plane splitting, much like building a BSP tree. sort()
 * classifies the input against a pivot's plane through VxPlaneSplit, sorts the two sides with
 * nested sorters, and appends back, seams, pivot with its coplanar drawers, then front. It does
 * not clear the output first, so a reused sorter would add to its earlier result.
 */
#include <Vantrix/VxDepthSorter.h>

#include <Vantrix/VxDrawer.h>
#include <Vantrix/VxPlaneSplit.h>
#include <Vantrix/VxSeam.h>

#include <algorithm>
#include <vector>

VxDepthSorter::VxDepthSorter() = default;
VxDepthSorter::~VxDepthSorter() = default;

void VxDepthSorter::copySettings(const VxDepthSorter& other)
{
    makeSeams = other.makeSeams;
    collector = other.collector;
    depth = other.depth + 1;
}

int VxDepthSorter::stackOrder(VxDrawer* a, VxDrawer* b)
{
    if (!a->hasCompositeOrder() || !b->hasCompositeOrder())
        return 0;
    // Compares instead of subtracting, so values far apart cannot overflow.
    const auto cmp = [](long long x, long long y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (int c = cmp(a->compositeOrder(), b->compositeOrder()))
        return c;
    if (int c = cmp(a->compositeOrder2(), b->compositeOrder2()))
        return c;
    if (int c = cmp(a->compositeOrder3(), b->compositeOrder3()))
        return c;
    return cmp(a->index, b->index);
}

void VxDepthSorter::stackSort(KWPtrArray<VxDrawer>& drawers)
{
    if (drawers.count() == 0)
        return;
    // A stable sort: ties keep their order, so renders repeat exactly.
    std::vector<VxDrawer*> items;
    items.reserve(static_cast<std::size_t>(drawers.count()));
    for (int i = 0; i < drawers.count(); ++i)
        items.push_back(drawers[i]);
    std::stable_sort(items.begin(), items.end(),
                     [](VxDrawer* a, VxDrawer* b) { return stackOrder(a, b) < 0; });
    for (int i = 0; i < drawers.count(); ++i)
        drawers[i] = items[static_cast<std::size_t>(i)];
}

void VxDepthSorter::sort()
{
    const int n = input.count();
    lastRetries = 0;
    if (n == 0)
        return;
    VxPlaneSplit splitter;
    splitter.makeSeams = makeSeams;
    splitter.collector = collector;
    int pivotIndex = n / 2;
    int retries = 0;
    VxDrawer* pivot = nullptr;
    for (bool restart = true; restart;) {
        restart = false;
        // A restart has a new pivot, so everything classified against the old one must go.
        splitter.clear();
        pivot = input[pivotIndex];
        const KWVector4<double> plane = pivot->getPlane();
        // Flipping by the sign of z keeps the positive list on the back side whichever way the
        // pivot faces.
        splitter.flip = plane.z > 0.0;
        splitter._pivot = pivot;
        for (int i = 0; i < n; ++i) {
            if (i == pivotIndex)
                continue;
            splitter._target = input[i];
            splitter.compute();
            // A drawer that spans the plane but could not be split becomes the pivot itself. Ten
            // restarts are allowed (retries 0 to 9); after that the result is stored as it stands,
            // so the loop ends.
            if (splitter._order == kVxSpanning && !splitter.splitValid && retries <= 9) {
                pivotIndex = i;
                ++retries;
                restart = true;
                break;
            }
            splitter.store();
        }
    }
    lastRetries = retries;

    KWPtrArray<VxDrawer> back = splitter.positive;
    KWPtrArray<VxDrawer> front = splitter.negative;
    KWPtrArray<VxDrawer> coplanar = splitter.coplanar;
    KWPtrArray<VxSeam> seams = splitter.seams;
    // Past the depth limit both lists keep the order the splitter gave them, which bounds the
    // recursion.
    if (depth < kMaxDepth) {
        for (KWPtrArray<VxDrawer>* list : {&front, &back}) {
            if (list->count() < 2)
                continue;
            VxDepthSorter sub;
            sub.copySettings(*this);
            sub.input = *list;
            sub.sort();
            *list = sub.output;
        }
    }
    for (VxDrawer* d : back)
        output.append(d);
    for (VxSeam* seam : seams) {
        output.append(static_cast<VxDrawer*>(seam));
        // Each holdOut works on the result of the one before, so the pivot is appended only after
        // the last seam.
        pivot = pivot->holdOut(seam, collector);
    }
    if (coplanar.count() > 0) {
        // The pivot lies in the same plane, so its place among these drawers comes from the stack
        // order.
        coplanar.append(pivot);
        stackSort(coplanar);
        for (VxDrawer* d : coplanar)
            output.append(d);
    } else {
        output.append(pivot);
    }
    for (VxDrawer* d : front)
        output.append(d);
}
