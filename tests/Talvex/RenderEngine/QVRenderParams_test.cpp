#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

TEST(QVRenderParams, defaults)
{
    const QVRenderParams p;
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.getCamera());
    EXPECT_FALSE(p.getActiveCamera());
    EXPECT_TRUE(p.getShowShadows());
    EXPECT_FALSE(p.getShowDepthOfField());
    EXPECT_TRUE(p.getDisplay3DGrid());
    ASSERT_TRUE(p.getSharedInfo());
    EXPECT_EQ(p.getParameter("anything"), nullptr);
    EXPECT_EQ(p.state.transformSet.bits(), 0x3fff);
    // The state opens the value.
    EXPECT_EQ(static_cast<const void*>(&p.state), static_cast<const void*>(&p));
}

TEST(QVRenderParams, hashesFollowTheirFields)
{
    QVRenderParams a;
    const KWHash128 first = a.getHash();
    EXPECT_FALSE(first.isZero());
    EXPECT_EQ(a.getHash(), first);

    QVRenderParams later;
    later.state.time = CMTimeMake(1, 30);
    EXPECT_EQ(later.getHashWithoutTime(), a.getHashWithoutTime());
    EXPECT_NE(later.getHash(), a.getHash());

    struct Case {
        const char* name;
        void (*change)(QVRenderParams&);
    } cases[] = {
        {"shadows", [](QVRenderParams& p) { p.setShowShadows(false); }},
        {"depth of field", [](QVRenderParams& p) { p.setShowDepthOfField(true); }},
        {"grid", [](QVRenderParams& p) { p.setDisplay3DGrid(false); }},
        {"camera", [](QVRenderParams& p) { p.setCamera(KWPtr<VxCamera>(new VxSimpleCamera)); }},
        {"state", [](QVRenderParams& p) {
             QVRenderState s;
             s.pixelAspectRatio = 2;
             p.setState(s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVRenderParams p;
        const KWHash128 before = p.getHash();
        c.change(p);
        EXPECT_NE(p.getHash(), before);
    }
}

TEST(QVRenderParams, copiesShareCamerasAndTheSharedRecord)
{
    QVRenderParams a;
    KWPtr<VxCamera> camera(new VxSimpleCamera);
    a.setCamera(camera);
    a.setActiveCamera(camera);
    int value = 7;
    a.getSharedInfo()->parameters["value"] = &value;
    const KWHash128 hash = a.getHash();

    const QVRenderParams b = a;
    EXPECT_EQ(b.getCamera().get(), camera.get());
    EXPECT_EQ(b.getActiveCamera().get(), camera.get());
    EXPECT_EQ(b.getSharedInfo().get(), a.getSharedInfo().get());
    EXPECT_EQ(b.getParameter("value"), &value);
    EXPECT_EQ(b.getHash(), hash);
    EXPECT_EQ(camera.useCount(), 5);
}
