// A filter's input and priority: copying them from another filter, and the
// memory estimate that follows the input.

#include <Vantrix/VxEmptyImage.h>
#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWPtr.h>

#include <gtest/gtest.h>

#include <set>

namespace vximagefiltertest {

class CostlyImage : public VxEmptyImage {
public:
    uint64_t estimateRenderMemory(std::set<KWHash128>&) override { return 4096; }
};

class PlainFilter : public VxImageFilter {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 6; }
    NBRef<NBNode> getNimbrel(VxAgent&) override { return NBRef<NBNode>(); }
    using VxImageSource::getNimbrel;
};

TEST(VxImageFilter, CopyFromSharesTheInputAndCopiesThePriority)
{
    KWPtr<VxImageSource> image(new CostlyImage());
    PlainFilter from;
    from.setInput(image.get());
    from.setPriority(7);
    PlainFilter to;
    to.setPriority(2);
    std::set<KWHash128> counted;
    EXPECT_EQ(to.estimateRenderMemory(counted), 0u); // no input yet

    to.copyFrom(&from);
    EXPECT_EQ(to.getInput(), image.get()); // shared, not cloned
    EXPECT_EQ(to.getPriority(), 7);
    EXPECT_EQ(to.estimateRenderMemory(counted), 4096u);

    // Null and self leave the filter as it is.
    to.copyFrom(nullptr);
    to.copyFrom(&to);
    EXPECT_EQ(to.getInput(), image.get());
    EXPECT_EQ(to.getPriority(), 7);

    // The input outlives the filter it was copied from.
    {
        PlainFilter scratch;
        scratch.copyFrom(&to);
        image = KWPtr<VxImageSource>();
    }
    EXPECT_EQ(to.estimateRenderMemory(counted), 4096u);
}

} // namespace vximagefiltertest
