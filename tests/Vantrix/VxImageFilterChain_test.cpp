// Filter chains: priority order, wiring and copies.

#include "VxAgentTestSupport.h"

#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxImageFilterChain.h>
#include <Vantrix/VxLightFilter.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace vxagenttest;

// A filter that can be recognised by its tag. Cloning goes through the copy constructor, so tag
// and priority survive and the order of a copied chain can be read as well.
class TagFilter : public VxImageFilter {
public:
    explicit TagFilter(int priority, int tag) : tag(tag) { setPriority(priority); }
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new TagFilter(*this)); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    NBRef<NBNode> getNimbrel(VxAgent&) override { return NBRef<NBNode>(); }
    int tag;
};

// Returns an empty pointer from clone(), to drive the failure path of copying a chain.
class Uncloneable : public TagFilter {
public:
    Uncloneable() : TagFilter(0, 99) {}
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(); }
};

std::string order(const VxImageFilterChain& chain)
{
    std::string s;
    // The cast is valid only because the chains in these tests hold nothing but TagFilter objects
    // and types derived from it.
    for (int i = 0; i < chain.length(); ++i)
        s += (i ? " " : "") + std::to_string(static_cast<TagFilter*>(chain[i])->tag);
    return s;
}

TEST(VxImageFilterChain, SortsByPriorityAndWires)
{
    KWPtr<VxImageSource> input(new RecordingSource());
    VxImageFilterChain chain;
    chain.setInput(input.get());
    const int priorities[] = {5, 1, 5, 0};
    for (int i = 0; i < 4; ++i)
        chain.append(new TagFilter(priorities[i], i));
    // The tags have priorities 5, 1, 5 and 0, so the lowest comes first: 3, 1, then 0 and 2. Those
    // two tie at 5 and keep the order in which they were appended.
    EXPECT_EQ(order(chain), "3 1 0 2");
    EXPECT_EQ(chain[0]->getInput(), input.get());
    // Each filter reads from the one before it, so sorting on append must also rewire the
    // neighbours.
    for (int i = 1; i < chain.length(); ++i)
        EXPECT_EQ(chain[i]->getInput(), chain[i - 1]);
    EXPECT_EQ(chain.getTail(), chain[3]);
    EXPECT_EQ(chain.getHead(), chain[0]);
    chain.clear();
    EXPECT_EQ(chain.length(), 0);
    EXPECT_EQ(chain.getTail(), input.get()); // the input stays

}

TEST(VxImageFilterChain, CopiesCloneFiltersAndKeepTheirInput)
{
    VxImageFilterChain a;
    for (int i = 0; i < 3; ++i)
        a.append(new TagFilter(i, i));
    const VxImageFilterChain& self = a;
    a = self; // self-assignment changes nothing
    EXPECT_EQ(order(a), "0 1 2");
    KWPtr<VxImageSource> input(new RecordingSource());
    VxImageFilterChain b;
    b.setInput(input.get());
    // The source chain has no input of its own; assignment must keep the target's input and wire
    // the first clone to it.
    b = a;
    EXPECT_EQ(order(b), "0 1 2");
    EXPECT_EQ(b.getInput(), input.get());
    EXPECT_EQ(b[0]->getInput(), input.get());
    // Each filter is a new object, so rewiring one chain can't disturb the other.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(b[i], a[i]);
    // Assignment over a chain that already has filters replaces them.
    b = a;
    EXPECT_EQ(b.length(), 3);
    EXPECT_EQ(b.getInput(), input.get());

    VxImageFilterChain bad;
    bad.append(new Uncloneable());
    try {
        // Copying clones each filter, and an empty clone must raise an exception and not leave a
        // gap in the chain.
        VxImageFilterChain copy(bad);
        FAIL() << "no exception";
    } catch (const KWException& e) {
        EXPECT_EQ(e.message().toUTF8(), "clone failed (sorry, Dolly)");
    }
}

TEST(VxImageFilterChain, EmptyChain)
{
    VxImageFilterChain chain;
    KWPtr<VxImageSource> input(new RecordingSource());
    chain.setInput(input.get());
    EXPECT_EQ(chain.length(), 0);
    EXPECT_EQ(chain.getTail(), input.get());
    // An empty chain has no head to return, although its tail falls back to the input.
    EXPECT_THROW(chain.getHead(), KWBadIndexException);
    EXPECT_THROW(chain[0], KWBadIndexException);
    // The input was set before any filter existed, so the chain has to remember it and wire it in
    // now.
    chain.append(new TagFilter(0, 0));
    EXPECT_EQ(chain[0]->getInput(), input.get());
}

TEST(VxImageFilterChain, FilterPrintsItsInput)
{
    TagFilter f(0, 0);
    std::ostringstream os;
    f.print(os, 1);
    EXPECT_EQ(os.str(), "  VxImageFilter Image source: NULL\n");
    // The answer comes from the input, so asking without one throws. The pixel space query below
    // needs no input.
    EXPECT_THROW(f.filteredEdges(), KWNullPointerException);
    EXPECT_TRUE(f.inheritUseSourcePixelSpace());
}

} // namespace
