// The small host API objects: the host properties' values and the shared
// progress object.

#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace hostapistest {

TEST(QVExtendaHostAPIs, HostPropertiesValues)
{
    const QVExtendaHostPropertiesAPI& api = QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI();
    struct Case {
        const char* key;
        double value;
    };
    const Case cases[] = {
        {"FormatsFloatRGBABitmapsAsARGB", 0}, {"SupportsHiddenParameters", 1}, {"SupportsDisabledParameters", 1},
        {"SupportsGroupParameters", 1}, {"NotifiesParameterChangedForGenerators", 1},
        {"ParameterChangedUsableForAllParameters", 1}, {"UpscalesFields", 1}, {"UsingPlexaRendering", 1},
        {"SupportsTemporalBitmaps", 1}, {"TimeBase", 0}, {"HostVersion", 0x5308000},
    };
    for (const Case& c : cases) {
        double value = -1;
        ASSERT_TRUE(api.numberProperty(c.key, &value)) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    double unknown = -1;
    EXPECT_FALSE(api.numberProperty("NoSuchKey", &unknown));
    EXPECT_EQ(unknown, -1);
    double attributes[8] = {};
    ASSERT_EQ(api.numberListProperty("kFxHostPropertiesKey_GLContextPixelFormatAttributes", attributes, 8), 4u);
    EXPECT_EQ(std::vector<double>(attributes, attributes + 4), (std::vector<double>{72, 73, 80, 96}));
    EXPECT_TRUE(api.conformsToProtocol("FxHostPropertiesAPI", 7));
    EXPECT_FALSE(api.conformsToProtocol("FxTimingAPI", 1));
    QVFxAppearanceAPI appearance;
    EXPECT_TRUE(appearance.conformsToProtocol("FxAppearanceAPI", 1));
    EXPECT_FALSE(appearance.conformsToProtocol("FxAppearanceAPI", 2));
}

TEST(QVExtendaHostAPIs, OneProgressObjectAndAControlPerThread)
{
    std::atomic<bool> go{false};
    QVExtendaProgressAPI* seen[2] = {};
    std::atomic<bool> aborted{true};
    bool cancelled[2] = {};
    auto asker = [&](int i) {
        while (!go.load())
            std::this_thread::yield();
        QVExtendaProgressAPI& api = QVExtendaProgressAPI::sharedProgressAPI();
        seen[i] = &api;
        if (i == 0)
            api.setControl(&aborted);
        cancelled[i] = api.userHasCancelled();
        api.setControl(nullptr);
    };
    std::thread first(asker, 0);
    std::thread second(asker, 1);
    go = true;
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_TRUE(cancelled[0]);
    EXPECT_FALSE(cancelled[1]);
    EXPECT_FALSE(QVExtendaProgressAPI::sharedProgressAPI().updateProgress(0.5));
}

} // namespace hostapistest
