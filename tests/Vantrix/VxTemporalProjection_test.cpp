// A temporal projection hands time requests to the function the core gave
// it, with its element and the graph state it keeps.

#include <Vantrix/VxTemporalProjection.h>

#include <cmtime/CMTime.h>
#include <nimbrel/core/NBNode.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vxtemporalprojectiontest {

// Keeps the addresses of the state and the parameters, not copies, so a test can check that the
// very same objects were passed on.
struct Call {
    QVElement* element;
    const QVRenderGraphState* state;
    CMTime time;
    const QVRenderParams* params;
};
// Shared by the tests in this namespace, so each clears it before making requests.
std::vector<Call> g_calls;

/// Stands for its input; used as what the function rebuilds.
class PlainSource : public VxImageSource {
public:
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    // No rendering happens here, so an empty node will do. Declaring this override would hide
    // other inherited overloads of the name; the using line brings them back.
    NBRef<NBNode> getNimbrel(VxAgent&) override { return {}; }
    using VxImageSource::getNimbrel;
};

// Matches the function type the projection takes. It logs the request and returns a new source on
// every call, which is what lets the test tell a rebuilt source from a cached one.
KWPtr<VxImageSource> rebuild(QVElement* element, const QVRenderGraphState& state, CMTime time,
                             const QVRenderParams& params)
{
    g_calls.push_back({element, &state, time, &params});
    return KWPtr<VxImageSource>(new PlainSource);
}

// The renderer never looks into these: tokens of the right types are enough.
QVElement* elementToken()
{
    // A static gives one address that stays the same for the whole run; it is only compared, never
    // read through.
    static int token;
    return reinterpret_cast<QVElement*>(&token);
}

// Builds a state pointer that reports its own release. The owner's deleter sets the flag instead
// of freeing it, and the aliasing constructor shares that owner's count while pointing at the
// token. The flag must therefore outlive every copy of the state.
std::shared_ptr<const QVRenderGraphState> stateToken(bool* released)
{
    auto owner = std::shared_ptr<bool>(released, [](bool* flag) { *flag = true; });
    static int token;
    return std::shared_ptr<const QVRenderGraphState>(owner, reinterpret_cast<const QVRenderGraphState*>(&token));
}

const QVRenderParams& paramsToken()
{
    static int token;
    return *reinterpret_cast<const QVRenderParams*>(&token);
}

TEST(VxTemporalProjection, AsksTheCoreForTheElementAtEachTime)
{
    g_calls.clear();
    bool released = false;
    KWPtr<VxImageSource> input(new PlainSource);
    {
        auto state = stateToken(&released);
        // Taken before the move below, which leaves state empty.
        const QVRenderGraphState* kept = state.get();
        KWPtr<VxTemporalProjection> projection(
            new VxTemporalProjection(input.get(), elementToken(), std::move(state), &rebuild));
        EXPECT_EQ(projection->getInput(), input.get());
        KWPtr<VxImageSource> a = projection->getSourceAtTime(CMTimeMake(2, 1), true, paramsToken());
        KWPtr<VxImageSource> b = projection->getSourceAtTime(CMTimeMake(2, 1), false, paramsToken());
        ASSERT_TRUE(a && b);
        EXPECT_NE(a.get(), b.get()) << "built again at the same time";
        ASSERT_EQ(g_calls.size(), 2u);
        for (const Call& call : g_calls) {
            EXPECT_EQ(call.element, elementToken());
            EXPECT_EQ(call.state, kept);
            // Times are compared by value through CMTimeCompare, not field by field.
            EXPECT_EQ(CMTimeCompare(call.time, CMTimeMake(2, 1)), 0);
            EXPECT_EQ(call.params, &paramsToken());
        }
        // The clone shares the kept state, so the flag stays false until both projections are gone
        // at the end of this scope.
        KWPtr<VxImageSource> copy = projection->clone();
        EXPECT_TRUE(copy->getSourceAtTime(CMTimeMake(3, 1), false, paramsToken()));
        EXPECT_EQ(g_calls.size(), 3u) << "a clone asks the same way";
        EXPECT_FALSE(released);
    }
    EXPECT_TRUE(released) << "the kept state goes with the last projection";
}

TEST(VxTemporalProjection, WithoutElementOrFunctionThereIsNoSource)
{
    g_calls.clear();
    bool released = false;
    // Either missing part is enough for an empty result, and the empty log shows that rebuild is
    // not called with a null element.
    VxTemporalProjection noElement(nullptr, nullptr, stateToken(&released), &rebuild);
    EXPECT_FALSE(noElement.getSourceAtTime(kCMTimeZero, false, paramsToken()));
    VxTemporalProjection noFunction(nullptr, elementToken(), stateToken(&released), nullptr);
    EXPECT_FALSE(noFunction.getSourceAtTime(kCMTimeZero, false, paramsToken()));
    EXPECT_TRUE(g_calls.empty());
}

} // namespace vxtemporalprojectiontest
