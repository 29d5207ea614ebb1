// Outline topology: loops made while inserting edges, deleting edges and
// points, merging points, point access, printing and parenting.

#include <Vantrix/VxOutline.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <sstream>

namespace vxoutline_test {

using V2 = KWVector2<double>;

// Point i gets the coordinates (i, i*i), so no three points are collinear, and its index is i only
// because callers start with an empty outline. With n = 3 the points are (0,0), (1,1) and (2,4).
void addPoints(VxOutline& o, int n)
{
    for (int i = 0; i < n; ++i)
        o.addPoint(V2(i, i * i));
}

TEST(VxOutline, TriangleClosesOnItsThirdEdge)
{
    VxOutline o;
    addPoints(o, 3);
    o.addLine(0, 1);
    o.addLine(1, 2);
    // The two edges meet at point 1, so the second joins the loop of the first instead of starting
    // another.
    ASSERT_EQ(o.numLoops(), 1);
    EXPECT_FALSE(o.loop(0)->closed);
    o.addLine(2, 0);
    ASSERT_EQ(o.numLoops(), 1);
    VxLoop* loop = o.loop(0);
    EXPECT_TRUE(loop->closed);
    // Closing the loop must not move its head: it is still the first edge inserted.
    EXPECT_EQ(loop->head, o.edge(0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o.edge(i)->loop(), loop);
        // The modulo takes i = 2 back to edge 0, so the closing link is checked in both directions
        // like the others.
        EXPECT_EQ(o.edge(i)->nextEdge(), o.edge((i + 1) % 3));
        EXPECT_EQ(o.edge((i + 1) % 3)->prevEdge(), o.edge(i));
    }
    VxLoopPtr(loop).checkClosed();
    EXPECT_TRUE(loop->closed);
    const KWRect<double> b = VxLoopPtr(loop).bounds();
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.width, 2);
    // The y values are 0, 1 and 4, hence the height; the x values 0 to 2 give the width.
    EXPECT_EQ(b.height, 4);
}

TEST(VxOutline, AmbiguousNeighboursStayUnlinked)
{
    VxOutline o;
    addPoints(o, 4);
    o.addLine(1, 0);
    o.addLine(2, 0);
    o.addLine(0, 3); // two edges end at 0: no prev
    EXPECT_EQ(o.edge(2)->prevEdge(), nullptr);
    int position = -1;
    o.addLine(0, 2);
    EXPECT_EQ(o.getEdgeWithStart(0, &position), nullptr);
    // The edges starting at 0 are 0→3 at index 2 and 0→2 at index 3. Two matches give no edge, yet
    // position still reports the first of them.
    EXPECT_EQ(position, 2);
    KWArray<VxEdgePtr> found;
    o.getEdgesForPoint(0, found);
    // Edges ending at the point count as well as those starting there: 1→0, 2→0, 0→3 and 0→2.
    EXPECT_EQ(found.count(), 4);
}

TEST(VxOutline, JoiningTwoChainsKeepsOneLoop)
{
    VxOutline o;
    addPoints(o, 4);
    o.addLine(0, 1);
    o.addLine(2, 3);
    ASSERT_EQ(o.numLoops(), 2);
    // This edge fits between two chains that already have a loop each. One loop has to go, and the
    // edges of both chains must end up pointing to the survivor.
    o.addLine(1, 2);
    ASSERT_EQ(o.numLoops(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(o.edge(i)->loop(), o.loop(0));
    // edge() gives the first edge of the chain, here 0→1, which has no predecessor.
    EXPECT_EQ(VxLoopPtr(o.loop(0)).edge(), o.edge(0));
}

TEST(VxOutline, DeletingEdges)
{
    {
        // The middle of an open chain: two loops of one edge each.
        VxOutline o;
        addPoints(o, 4);
        o.addLine(0, 1);
        o.addLine(1, 2);
        o.addLine(2, 3);
        // Removing index 1 shifts the edge 2→3 from index 2 down to 1, so edge(1) below is that
        // edge.
        o.deleteEdge(1);
        ASSERT_EQ(o.numLoops(), 2);
        EXPECT_NE(o.edge(0)->loop(), o.edge(1)->loop());
        EXPECT_EQ(o.loop(0)->head, o.edge(0));
        EXPECT_EQ(o.loop(1)->head, o.edge(1));
    }
    {
        // The head of an open chain: the earlier part stays with the old loop.
        VxOutline o;
        addPoints(o, 4);
        o.addLine(1, 2);
        // This edge runs into the start of 1→2, which was inserted earlier. The head stays on 1→2,
        // so the head of an open loop need not be its first edge.
        o.addLine(0, 1);
        o.addLine(2, 3);
        VxLoop* old = o.loop(0);
        ASSERT_EQ(old->head, o.edge(0));
        o.deleteEdge(0);
        ASSERT_EQ(o.numLoops(), 2);
        EXPECT_EQ(old->head, o.edge(0)); // the edge 0→1
        // The old loop object survives with a new head, while the later part, 2→3, moves to a
        // newly made loop at index 1.
        EXPECT_EQ(o.edge(0)->loop(), old);
        EXPECT_EQ(o.edge(1)->loop(), o.loop(1));
    }
    {
        // An edge of a closed loop leaves one open loop.
        VxOutline o;
        addPoints(o, 3);
        o.addLine(0, 1);
        o.addLine(1, 2);
        o.addLine(2, 0);
        o.deleteEdge(0);
        ASSERT_EQ(o.numLoops(), 1);
        EXPECT_FALSE(o.loop(0)->closed);
        // What is left is 1→2 followed by 2→0, so the open chain now begins at point 1.
        EXPECT_EQ(VxLoopPtr(o.loop(0)).edge()->startIndex(), 1);
        // Bounds exist for closed loops only; asking for them on an open one throws.
        EXPECT_THROW(VxLoopPtr(o.loop(0)).bounds(), KWNullPointerException);
    }
    {
        // The only edge of a loop takes the loop with it.
        VxOutline o;
        addPoints(o, 2);
        o.addLine(0, 1);
        o.deleteEdge(0);
        EXPECT_EQ(o.numLoops(), 0);
        EXPECT_EQ(o.numEdges(), 0);
    }
}

TEST(VxOutline, DeletingAndMergingPoints)
{
    {
        VxOutline o;
        addPoints(o, 4);
        o.addQuad(0, 1, 2);
        o.addLine(2, 3);
        o.deletePoint(1); // the quad's control point
        ASSERT_EQ(o.numEdges(), 1);
        EXPECT_EQ(o.edge(0)->startIndex(), 1);
        EXPECT_EQ(o.edge(0)->endIndex(), 2);
        EXPECT_EQ(o.numPoints(), 3);
    }
    {
        // A path whose last point repeats its first.
        VxOutline o;
        addPoints(o, 3);
        o.addPoint(V2(0, 0));
        o.addLine(0, 1);
        o.addLine(1, 2);
        o.addLine(2, 3);
        // References to point 3 are redirected to point 0 and point 3 is removed. The edge 2→3
        // becomes 2→0, which closes the loop. The result is the kept point's index after the
        // removal; 0 lies below 3, so it does not shift.
        EXPECT_EQ(o.mergePoint(3, 0), 0);
        EXPECT_EQ(o.numPoints(), 3);
        ASSERT_EQ(o.numLoops(), 1);
        EXPECT_TRUE(o.loop(0)->closed);
        EXPECT_EQ(o.edge(2)->nextEdge(), o.edge(0));
    }
    {
        VxOutline o;
        addPoints(o, 4);
        o.addLine(0, 1);
        o.addLine(3, 2);
        // Here the removed index is below the kept one. Edge 0→1 first becomes 0→3, then removing
        // point 1 lowers 3 to 2 and 2 to 1. The edges end as 0→2 and 2→1, and the kept point is
        // returned as 2, not 3.
        EXPECT_EQ(o.mergePoint(1, 3), 2);
        EXPECT_EQ(o.edge(0)->endIndex(), 2);
        EXPECT_EQ(o.edge(1)->startIndex(), 2);
        EXPECT_EQ(o.edge(1)->endIndex(), 1);
    }
}

TEST(VxOutline, PointAccessAndPrinting)
{
    VxOutline o;
    o.addPoint(V2(0, 0));
    o.addPoint(V2(1, 2));
    o.addPoint(V2(3, 1));
    o.addLine(0, 1);
    // The arguments are start, control and end, so this quad runs from point 1 back to point 0
    // with point 2 as its control.
    o.addQuad(1, 2, 0);
    const VxEdge* line = o.edge(0);
    const VxEdge* quad = o.edge(1);
    std::ostringstream out;
    line->print(out);
    EXPECT_EQ(out.str(), "line(0 [0,0],1 [1,2])");
    out.str("");
    quad->print(out);
    EXPECT_EQ(out.str(), "quad(1 [1,2],2 [3,1],0 [0,0])");
    // pointIndex takes a position within the edge and gives an index into the outline: position 1
    // is the control, outline point 2.
    EXPECT_EQ(quad->pointIndex(1), 2);
    EXPECT_EQ(quad->point(2), V2(0, 0));
    // usesPoint takes an outline index, not a position, and counts the control point.
    EXPECT_TRUE(quad->usesPoint(2));
    EXPECT_FALSE(line->usesPoint(2));
    // A line accepts positions 0 and 1, a quad 0 to 2. The cases try one past each end and a
    // negative position, and each message names the edge class that refused.
    struct { const VxEdge* edge; int p; const char* message; } bad[] = {
        {line, 2, "VxLineEdge::point(int p)"}, {quad, 3, "VxQuadEdge::point(int p)"}, {quad, -1, "VxQuadEdge::point(int p)"}};
    for (const auto& b : bad) {
        try {
            (void)b.edge->point(b.p);
            ADD_FAILURE() << b.message;
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_EQ(e.message(), KWString(b.message));
        }
    }
    EXPECT_THROW((void)line->pointIndex(2), KWIllegalArgumentException);
    // The two edges have both 0 and 1 in common, and the answer is 0.
    EXPECT_EQ(sharedPoint(VxEdgePtr(o.edge(0)), VxEdgePtr(o.edge(1))), 0);
    EXPECT_THROW((void)*VxEdgePtr(), KWNullPointerException);

    KWRect<double> box;
    EXPECT_TRUE(o.bbox(box));
    // The width runs to x = 3, where only the quad's control point lies. The box therefore covers
    // the points, not the curve, which does not reach that far.
    EXPECT_EQ(box.width, 3);
    VxOutline empty;
    KWRect<double> untouched(5, 5, 5, 5);
    // Without points the result is false and the caller's rectangle keeps its old contents, so the
    // return value has to be checked before the rectangle is used.
    EXPECT_FALSE(empty.bbox(untouched));
    EXPECT_EQ(untouched.x, 5);
}

TEST(VxOutline, Parenting)
{
    VxLoop a, b, c;
    VxLoopPtr(&a).setParent(VxLoopPtr());
    EXPECT_EQ(a.depth, 0);
    VxLoopPtr(&b).setParent(VxLoopPtr(&a));
    EXPECT_EQ(b.depth, 1);
    EXPECT_EQ(b.parent, &a);
    ASSERT_EQ(a.children.count(), 1);
    // A cycle in the parent's chain.
    a.parent = &b;
    try {
        // The chain above c is b, a and then b again. The two distinct ancestors have already been
        // counted into c.depth when the cycle is reported, but c.parent is not yet set, so after
        // the throw only the depth has changed.
        VxLoopPtr(&c).setParent(VxLoopPtr(&b));
        ADD_FAILURE();
    } catch (const KWException& e) {
        EXPECT_EQ(e.message(), KWString("VxLoopPtr::setParent: circular"));
    }
    EXPECT_EQ(c.depth, 2);
    EXPECT_EQ(c.parent, nullptr);
}

TEST(VxOutline, IndexOperators)
{
    // Indices from the deleted one upwards drop by one: 1 stays, 2 becomes 1 and 5 becomes 4. The
    // deleted index thus ends up equal to its predecessor's.
    IndexDeleteOperator del(2);
    int i = 1, j = 2, k = 5;
    del(i);
    del(j);
    del(k);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 1);
    EXPECT_EQ(k, 4);
    // Index 1 is replaced by 3, which then drops to 2 because point 1 disappears. The changed flag
    // stays false for an index the merge does not touch, such as 0.
    IndexMergeOperator merge(1, 3);
    int a = 0;
    merge(a);
    EXPECT_FALSE(merge.changed);
    int b = 1;
    merge(b);
    EXPECT_EQ(b, 2);
    EXPECT_TRUE(merge.changed);
}

} // namespace vxoutline_test

namespace vxoutline_test {

TEST(VxOutline, RelinkingNeighbours)
{
    VxOutline o;
    for (int i = 0; i < 4; ++i)
        o.addPoint(V2(i, i % 2));
    VxEdge* first = o.edge(o.addLine(0, 1));
    VxEdge* second = o.edge(o.addLine(1, 2));
    ASSERT_EQ(first->nextEdge(), second);

    // Setting the neighbour it already has changes nothing.
    EXPECT_EQ(first->setNext(second), second);
    // Both setters return the neighbour they replace, which here is the one passed in.
    EXPECT_EQ(second->setPrev(first), first);
    EXPECT_EQ(second->prevEdge(), first);
    // Clearing it unlinks the old neighbour's side too.
    EXPECT_EQ(first->setNext(nullptr), second);
    EXPECT_EQ(first->nextEdge(), nullptr);
    EXPECT_EQ(second->prevEdge(), nullptr);
    // There was no previous edge to return, hence null. Setting one side also sets the other, so
    // first gets its next edge back.
    EXPECT_EQ(second->setPrev(first), nullptr);
    EXPECT_EQ(first->nextEdge(), second);
    // A new neighbour takes the place of the old one, which is left unlinked.
    VxEdge* third = o.edge(o.addLine(2, 3));
    ASSERT_EQ(second->nextEdge(), third);
    // The return value is the displaced neighbour, second. The call also changes first, whose next
    // edge was second until now.
    EXPECT_EQ(third->setPrev(first), second);
    EXPECT_EQ(first->nextEdge(), third);
    EXPECT_EQ(second->nextEdge(), nullptr);
}

TEST(VxOutline, SplicingBeforeAdoptsTheEdge)
{
    VxOutline o;
    for (int i = 0; i < 3; ++i)
        o.addPoint(V2(i, 0));
    VxEdge* first = o.edge(o.addLine(0, 1));
    VxEdge* second = o.edge(o.addLine(1, 2));
    const int count = o.numEdges();
    // The edge starts without an outline, and from point 1 to point 1, so it fits between 0→1 and
    // 1→2 without breaking the chain of indices.
    auto* added = new VxLineEdge(nullptr, 1, 1);
    second->splicePrev(added);
    EXPECT_EQ(added->outline(), &o);
    // Adoption appends the edge to the outline's list. List order is therefore insertion order,
    // not the order along the chain.
    ASSERT_EQ(o.numEdges(), count + 1);
    EXPECT_EQ(o.edges[count], added);
    EXPECT_EQ(added->loop(), second->loop());
    EXPECT_EQ(first->nextEdge(), added);
    EXPECT_EQ(added->prevEdge(), first);
    EXPECT_EQ(added->nextEdge(), second);
    EXPECT_EQ(second->prevEdge(), added);

    // At the head of a chain there is no old neighbour to pass on.
    auto* head = new VxLineEdge(nullptr, 0, 0);
    first->splicePrev(head);
    EXPECT_EQ(head->prevEdge(), nullptr);
    EXPECT_EQ(head->nextEdge(), first);
    EXPECT_EQ(first->prevEdge(), head);
    EXPECT_EQ(o.numEdges(), count + 2);
}

TEST(VxOutline, NeighboursFoundByIndex)
{
    VxOutline o;
    addPoints(o, 5);
    VxEdge* a = o.edge(o.addLine(0, 1));
    VxEdge* b = o.edge(o.addLine(1, 2));
    EXPECT_EQ(a->findNextEdge(), b);
    EXPECT_EQ(b->findPrevEdge(), a);
    EXPECT_EQ(a->findPrevEdge(), nullptr); // none ends at 0
    EXPECT_EQ(o.getEdgeWithEnd(2), b);
    // A second edge ending at 2 and one starting there: the end search
    // finds two and gives none; the start search finds the only one.
    VxEdge* c = o.edge(o.addLine(3, 2));
    VxEdge* d = o.edge(o.addLine(2, 4));
    EXPECT_EQ(o.getEdgeWithEnd(2), nullptr);
    // This lookup goes through the same end search, so two candidates mean no previous edge.
    EXPECT_EQ(d->findPrevEdge(), nullptr);
    // Both b and c find d as their next edge, although d can have only one previous edge. A find
    // result is a match by index, not proof of a link.
    EXPECT_EQ(b->findNextEdge(), d);
    EXPECT_EQ(c->findNextEdge(), d);
}

TEST(VxOutline, SplicingAfterAdoptsTheEdge)
{
    VxOutline o;
    for (int i = 0; i < 3; ++i)
        o.addPoint(V2(i, 0));
    VxEdge* first = o.edge(o.addLine(0, 1));
    VxEdge* second = o.edge(o.addLine(1, 2));
    const int count = o.numEdges();
    auto* added = new VxLineEdge(nullptr, 1, 1);
    first->spliceNext(added);
    EXPECT_EQ(added->outline(), &o);
    ASSERT_EQ(o.numEdges(), count + 1);
    EXPECT_EQ(o.edges[count], added);
    EXPECT_EQ(added->loop(), first->loop());
    EXPECT_EQ(first->nextEdge(), added);
    EXPECT_EQ(added->prevEdge(), first);
    EXPECT_EQ(added->nextEdge(), second);
    EXPECT_EQ(second->prevEdge(), added);

    // At the end of a chain there is no old neighbour to pass on; an edge
    // of the outline already is not listed again.
    auto* tail = new VxLineEdge(&o, 2, 2);
    // The tail already names this outline, so splicing links it and gives it a loop but does not
    // append it; the edge count stays at count + 1.
    second->spliceNext(tail);
    EXPECT_EQ(tail->nextEdge(), nullptr);
    EXPECT_EQ(tail->prevEdge(), second);
    EXPECT_EQ(second->nextEdge(), tail);
    EXPECT_EQ(tail->loop(), second->loop());
    EXPECT_EQ(o.numEdges(), count + 1);
    // The slot is added by hand after the count has been checked. With count = 2 the list grows to
    // 4 entries and the tail takes index 3.
    o.edges.resize(count + 2, count + 2);
    o.edges[count + 1] = tail; // the outline owns it from here
}

TEST(VxOutline, DeleteLoopRemovesEveryOccurrenceAndKeepsTheEdges)
{
    VxOutline o;
    for (int i = 0; i < 2; ++i)
        o.addPoint(V2(i, 0));
    o.addLine(0, 1);
    VxLoop* loop = o.loop(0);
    // The list becomes loop, other, loop, so the same pointer stands on both sides of an unrelated
    // one.
    o.loops.resize(3, 3);
    o.loops[1] = new VxLoop;
    o.loops[2] = loop;
    VxLoop* other = o.loops[1];
    o.deleteLoop(loop);
    ASSERT_EQ(o.numLoops(), 1);
    EXPECT_EQ(o.loop(0), other);
    EXPECT_EQ(o.numEdges(), 1);
    // deleteLoop only takes the pointer out of the list. The edge still refers to the loop and the
    // object still exists, so the caller has to deal with both.
    EXPECT_EQ(o.edge(0)->loop(), loop);
    delete loop;
    // The edge must not keep the address of the freed loop while the outline is being destroyed.
    o.edge(0)->setLoop(nullptr);
}

TEST(VxOutline, FindLoopsEmptiesTheLoopList)
{
    VxOutline o;
    for (const V2& p : {V2(0, 0), V2(1, 0), V2(0, 1)})
        o.addPoint(p);
    o.addLine(0, 1);
    o.addLine(1, 2);
    o.addLine(2, 0);
    ASSERT_GT(o.loops.count(), 0);
    // Every edge lets go of its loop as the list is emptied, so no edge is left pointing to a loop
    // the outline no longer lists.
    o.findLoops();
    EXPECT_EQ(o.loops.count(), 0);
    for (VxEdge* e : o.edges)
        EXPECT_EQ(e->loop(), nullptr);
    EXPECT_EQ(o.numEdges(), 3);
}

} // namespace vxoutline_test
