#include <nimbrel/core/NBGraphPlan.h>
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBXForm.h>

#include "../NBTestSupport.h"

namespace nbregionchain_test {

// Domains go up a chain of transform, crop and blur; regions come down it.
TEST(NBRegionChain, TransformCropBlur)
{
    NBRef<NBNode> src = nbtest::source(nbtest::randomImage(NBRectMake4i(0, 0, 100, 80), 1));
    NBRef<NBXForm> x = NBMakeRef<NBXForm>();
    const double h[9] = {1, 0, 10, 0, 1, 20, 0, 0, 1};
    NBRef<NBTransform> t(NBTransform::MakeFrom3x3(h));
    x->SetTransform(t.get());
    x->SetInput(0, src);
    NBRef<NBNode> crop(new NBCrop(0, 0, 50, 50));
    crop->SetInput(0, x);
    NBRef<NBNode> blur = NBMakeRef<NBBlur>(2.0f, 1.0f); // reach 6 and 3
    blur->SetInput(0, crop);

    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(r->GetDOD(x.get()), NBRectMake4i(10, 20, 110, 100));
    EXPECT_EQ(r->GetDOD(crop.get()), NBRectMake4i(10, 20, 50, 50));
    EXPECT_EQ(r->GetDOD(blur.get()), NBRectMake4i(4, 17, 56, 53));

    NBGraphPlan plan(r.get(), blur.get(), NBRectMake4i(30, 30, 40, 40));
    ASSERT_EQ(plan.Entries().size(), 4u);
    EXPECT_EQ(plan.Entries()[3].need, NBRectMake4i(30, 30, 40, 40));
    EXPECT_EQ(plan.Entries()[2].need, NBRectMake4i(24, 27, 46, 43)); // crop: blur's reach
    EXPECT_EQ(plan.Entries()[1].need, NBRectMake4i(24, 27, 46, 43)); // transform: inside the crop
    EXPECT_EQ(plan.Entries()[0].need, NBRectMake4i(14, 7, 36, 23));  // source: moved back

    // A request outside every domain needs nothing.
    NBGraphPlan none(r.get(), blur.get(), NBRectMake4i(500, 500, 510, 510));
    for (const auto& e : none.Entries())
        EXPECT_TRUE(NBRectIsNull(e.need));
}

} // namespace nbregionchain_test
