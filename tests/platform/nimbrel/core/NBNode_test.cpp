/*
 * Checks graph nodes without rendering an image: the return codes of their setters, references
 * held through input slots, domains passed on from an input, and GL functions found by class name.
 * Every test builds its own nodes. The first test ties the generation number to real parameter
 * changes, and the cache entry test at the end shows the same rule from the other side: an entry
 * stops serving once a value differs.
 */
#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nbnode_test {

// A node with three parameters that counts how often its cache is cleared.
class ThreeParams : public NBNode {
public:
    // One input and three parameters: parameter 3 and texture unit 1 are thus the first indices
    // out of range below.
    ThreeParams() : NBNode(1, 3) {}
    const char* GetClassName() const override { return "NBNodeTestThreeParams"; }
};

TEST(NBNode, SetParameterAnswersMinusOneZeroOne)
{
    NBRef<ThreeParams> n = NBMakeRef<ThreeParams>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows run in order on one node, so an answer depends on what earlier rows stored: {1, 2,
    // 3, 4} in slot 0 answers 1 at first and 0 when repeated.
    struct Case {
        int index;
        float x, y, z, w;
        int expected;
    } cases[] = {
        {-1, 0, 0, 0, 0, -1}, {3, 0, 0, 0, 0, -1},   // no such slot
        {0, 0, 0, 0, 0, 0},                          // defaults are zero: unchanged
        {0, 1, 2, 3, 4, 1}, {0, 1, 2, 3, 4, 0},      // changed, then unchanged
        {0, 1, 2, 3, 5, 1},                          // one lane differs
        {1, -0.0f, 0, 0, 0, 0},                      // -0 equals 0
        {2, nan, 0, 0, 0, 1}, {2, nan, 0, 0, 0, 1},  // a NaN lane always differs
    };
    for (const Case& c : cases) {
        const auto before = n->GetGeneration();
        EXPECT_EQ(n->SetParameter(c.index, c.x, c.y, c.z, c.w), c.expected) << c.index;
        // A change clears cached results; anything else leaves them.
        EXPECT_EQ(n->GetGeneration() != before, c.expected == 1);
    }
    float out[4] = {};
    EXPECT_EQ(n->GetParameter(0, out), 0);
    EXPECT_EQ(out[3], 5.0f);
    EXPECT_EQ(n->GetParameter(3, out), -1);
    EXPECT_EQ(n->GetParameterCount(), 3);
}

TEST(NBNode, CountedReferencesDeleteAtLastRelease)
{
    // Static because a local class may not use the automatic variables of the function around it.
    static int alive = 0;
    struct Counted : NBNode {
        Counted() { ++alive; }
        ~Counted() override { --alive; }
    };
    {
        NBRef<NBNode> a = NBMakeRef<Counted>();
        EXPECT_EQ(a->GetRetainCount(), 1);
        NBRef<NBNode> holder = NBMakeRef<NBNode>();
        holder->SetInput(0, a);
        EXPECT_EQ(a->GetRetainCount(), 2);
        a.reset();
        EXPECT_EQ(alive, 1); // the input keeps it
    }
    // Leaving the block destroyed holder, and with its input slot went the last reference.
    EXPECT_EQ(alive, 0);
}

TEST(NBNode, InputsFlagsLabel)
{
    NBRef<NBNode> n = NBMakeRef<NBNode>();
    EXPECT_EQ(n->GetNumInputs(), 0);
    NBRef<NBNode> in = NBMakeRef<NBNode>();
    // Setting slot 2 on a node without inputs grows the list to three; slots 0 and 1 stay empty
    // and answer null, as does an index past the end.
    EXPECT_EQ(n->SetInput(2, in), 0);
    EXPECT_EQ(n->GetNumInputs(), 3);
    EXPECT_EQ(n->GetInput(2), in.get());
    EXPECT_EQ(n->GetInput(0), nullptr);
    EXPECT_EQ(n->GetInput(7), nullptr);
    EXPECT_EQ(n->SetInput(-1, in), -1);

    EXPECT_EQ(n->SetFlags(-1, 2), 0);
    EXPECT_EQ(n->SetFlags(-1, 0x0E00), 0);
    // The second call under index -1 keeps the bit set by the first: 0x0002 and 0x0E00 read back
    // as 0x0E02. Index 1 has flags of its own.
    EXPECT_EQ(n->GetFlags(-1), 0x0E02u);
    EXPECT_EQ(n->SetFlags(1, 4), 0);
    EXPECT_EQ(n->GetFlags(1), 4u);
    EXPECT_EQ(n->SetFlags(-2, 1), -1);

    n->SetLabel("background");
    EXPECT_EQ(n->GetLabel(), "background");
    EXPECT_GT(n->GetFilter(nullptr), 0);
    n->SetFilter(0);
    EXPECT_EQ(n->GetFilter(nullptr), 0);
}

TEST(NBNode, DomainOfPlainNodes)
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRef<NBNode> empty = NBMakeRef<NBNode>();
    EXPECT_TRUE(NBRectIsNull(r->GetDOD(empty.get()))); // transparent
    NBRef<NBNode> fixed = NBMakeRef<NBNode>();
    fixed->SetDOD(NBRectMake4i(1, 2, 30, 40));
    NBRef<NBNode> pass = NBMakeRef<NBNode>();
    // No domain is set on pass itself, so the renderer answers with that of input 0.
    pass->SetInput(0, fixed);
    EXPECT_EQ(r->GetDOD(pass.get()), NBRectMake4i(1, 2, 30, 40));
    // Inputs the node does not read answer the null rectangle.
    EXPECT_TRUE(NBRectIsNull(pass->GetDOD(r.get(), 1, NBRectMake4i(0, 0, 5, 5))));
    EXPECT_TRUE(NBRectIsNull(pass->GetROI(r.get(), 1, NBRectMake4i(0, 0, 5, 5))));
    EXPECT_EQ(r->GetDOD(nullptr), NBRectNull());
}

// The GL side of a class is found by its class name, also from a class
// derived from it elsewhere.
const char* testProgram(const NBNode&, NBRenderer*) { return "//GLfs2.0      \nvoid main(){}\n"; }
// Answers 7 for other units, so simply passing on its answer for unit 1 would not give the -1
// expected below.
int testBindTexture(const NBNode&, NBHandler*, int unit) { return unit == 0 ? 0 : 7; }

TEST(NBNode, GLPathFoundByClassName)
{
    NBRegisterGLPath("NBNodeTestThreeParams", NBGLPath{.program = &testProgram, .bindTexture = &testBindTexture});
    // Derived inherits GetClassName and so reports the registered name.
    struct Derived : ThreeParams {};
    NBRef<NBNode> n = NBMakeRef<Derived>();
    EXPECT_STREQ(n->GetProgram(nullptr), "//GLfs2.0      \nvoid main(){}\n");
    EXPECT_EQ(n->BindTexture(nullptr, 0), 0);
    EXPECT_EQ(n->BindTexture(nullptr, 1), -1); // beyond the input count
    EXPECT_EQ(n->Bind(nullptr), 0);            // no bind registered
    EXPECT_EQ(n->RenderPage(nullptr), -1);
    NBRef<NBNode> plain = NBMakeRef<NBNode>();
    EXPECT_EQ(plain->GetProgram(nullptr), nullptr);
}

} // namespace nbnode_test

#include <nimbrel/core/NBArray.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBNodeCacheEntry.h>

namespace nbnode_cache_test {

TEST(NBNodeCacheEntry, ServesUntilTheNodeChanges)
{
    NBRef<NBNode> n(new NBNode(1, 1));
    NBNodeCacheEntry e(n.get(), NBMakeRef<NBBitmap>(NBRectMake4i(0, 0, 8, 8), kNBFormatRGBAFloat));
    EXPECT_TRUE(e.Serves(n.get(), NBRectMake4i(1, 1, 4, 4)));
    // The last two numbers are the excluded right and bottom edges, not sizes: 9 lies past the
    // bitmap's 8.
    EXPECT_FALSE(e.Serves(n.get(), NBRectMake4i(1, 1, 9, 4)));
    // Storing the zeros already there is no change, so the entry stays good.
    EXPECT_EQ(n->SetParameter(0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(e.Serves(n.get(), NBRectMake4i(1, 1, 4, 4)));
    EXPECT_EQ(n->SetParameter(0, 1, 0, 0, 0), 1);
    EXPECT_FALSE(e.Serves(n.get(), NBRectMake4i(1, 1, 4, 4)));

    NBRef<NBArray<NBVec3f>> a = NBMakeRef<NBArray<NBVec3f>>();
    a->Append(NBVec3f{1, 2, 3});
    EXPECT_EQ(a->GetCount(), 1u);
    EXPECT_EQ((*a)[0].z, 3.0f);
}

} // namespace nbnode_cache_test
