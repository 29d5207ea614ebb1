#include <Vantrix/Shading/VxMaterial.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : _name(name)
    {
        if (const char* old = std::getenv(name))
            _saved = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (_saved)
            setenv(_name.c_str(), _saved->c_str(), 1);
        else
            unsetenv(_name.c_str());
    }

private:
    std::string _name;
    std::optional<std::string> _saved;
};

} // namespace

TEST(VxRenderingTechnology, DefaultRecord)
{
    const VxRenderingTechnology t;
    EXPECT_EQ(t.getFlags(), 8208u);
    EXPECT_FALSE(t.getDefocusIntersections());
    EXPECT_TRUE(t.getRasterizeEdges());
    EXPECT_FALSE(t.getDebugShaders());
    EXPECT_FALSE(t.getPrintShaders());

    // Named getters against the flags word 0x2010: only concatenation and multiblend.
    struct Case {
        const char* what;
        unsigned bit;
        std::function<bool(const VxRenderingTechnology&)> get;
        bool byDefault;
    };
    const std::vector<Case> cases = {
        {"CPU", 1, &VxRenderingTechnology::getIsCPU, false},
        {"log image graph", 3, &VxRenderingTechnology::getLogNimbrel, false},
        {"concatenation", 4, &VxRenderingTechnology::getDoConcatenation, true},
        {"log renderer", 7, &VxRenderingTechnology::getLogVantrix, false},
        {"multiblend", 13, &VxRenderingTechnology::getUseMultiblend, true},
        {"half-height fields", 16, &VxRenderingTechnology::getUseHalfHeightFields, false},
        {"force ARB", 17, &VxRenderingTechnology::getForceARB, false},
        {"disable previews", 18, &VxRenderingTechnology::getDisablePreviews, false},
        {"graph dumps", 19, &VxRenderingTechnology::getLogNimbrelDot, false},
        {"disable final-output cache", 20, &VxRenderingTechnology::getDisableFinalOPCache, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.get(t), c.byDefault) << c.what;
        VxRenderingTechnology flipped = t;
        flipped.setFlagAtIndex(c.bit, !c.byDefault);
        EXPECT_EQ(c.get(flipped), !c.byDefault) << c.what;
        EXPECT_EQ(flipped.getFlags(), t.getFlags() ^ (1u << c.bit)) << c.what;
        EXPECT_FALSE(flipped == t) << c.what;
    }
}

TEST(VxRenderingTechnology, FlagsOutsideTheWordAreIgnored)
{
    VxRenderingTechnology t;
    t.setFlagAtIndex(31, true);
    EXPECT_TRUE(t.getFlagAtIndex(31));
    EXPECT_EQ(t.getFlags(), 8208u | 0x80000000u);
    t.setFlagAtIndex(32, true);
    t.setFlagAtIndex(200, true);
    EXPECT_FALSE(t.getFlagAtIndex(32));
    EXPECT_EQ(t.getFlags(), 8208u | 0x80000000u);
}

TEST(VxRenderingTechnology, CoreCountZeroMeansTheWholeMachine)
{
    const int machine = VxRenderingTechnology::machineCoreCount();
    ASSERT_GE(machine, 1);
    VxRenderingTechnology t;
    EXPECT_EQ(t.getNumberOfCoresToUse(), machine);

    t.setNumberOfCoresToUse(machine + 3);
    EXPECT_EQ(t.getNumberOfCoresToUse(), machine + 3);
    // Asking for exactly the machine's count stores "all cores", so the record
    // equals a default one and follows the machine it runs on.
    t.setNumberOfCoresToUse(machine);
    EXPECT_EQ(t.getNumberOfCoresToUse(), machine);
    EXPECT_TRUE(t == VxRenderingTechnology());
}

TEST(VxRenderingTechnology, BitDepthFollowsTheEnvironment)
{
    const std::vector<std::pair<const char*, int>> cases = {
        {nullptr, 8}, {"16", 16}, {"32", 32}, {"8", 8}, {"12", 8}, {"", 8}, {"deep", 8},
    };
    for (const auto& [value, expected] : cases) {
        ScopedEnvironment environment(VxRenderingTechnology::kBitDepthEnvironmentVariable, value);
        EXPECT_EQ(VxRenderingTechnology().getBitDepth(), expected) << (value ? value : "(unset)");
    }
}

TEST(VxRenderingTechnology, EverySettingTakesPartInEquality)
{
    const std::vector<std::pair<const char*, std::function<void(VxRenderingTechnology&)>>> changes = {
        {"page size", [](auto& t) { t.setNimbrelPageSize(t.getNimbrelPageSize() + 1); }},
        {"bit depth", [](auto& t) { t.setBitDepth(t.getBitDepth() == 32 ? 16 : 32); }},
        {"defocus", [](auto& t) { t.setDefocusIntersections(true); }},
        {"vsync", [](auto& t) { t.setVSync(!t.getVSync()); }},
        {"memory ratio", [](auto& t) { t.setBitmapMemoryRatio(t.getBitmapMemoryRatio() + 1); }},
        {"proxy scrub", [](auto& t) { t.setDisableAdaptiveProxyScrub(!t.getDisableAdaptiveProxyScrub()); }},
        {"proxy fps", [](auto& t) { t.setProxyResFPSThreshold(t.getProxyResFPSThreshold() + 1); }},
        {"rasterize edges", [](auto& t) { t.setRasterizeEdges(false); }},
        {"debug shaders", [](auto& t) { t.setDebugShaders(true); }},
        {"print shaders", [](auto& t) { t.setPrintShaders(true); }},
        {"text AA kernel", [](auto& t) { t.set3DTextAAKernelType(t.get3DTextAAKernelType() + 1); }},
        {"text AA samples", [](auto& t) { t.set3DTextAASupersamples(t.get3DTextAASupersamples() + 1); }},
        {"cores", [](auto& t) { t.setNumberOfCoresToUse(VxRenderingTechnology::machineCoreCount() + 1); }},
        {"flag", [](auto& t) { t.setFlagAtIndex(0, true); }},
    };
    const VxRenderingTechnology base;
    for (const auto& [what, change] : changes) {
        VxRenderingTechnology changed = base;
        change(changed);
        EXPECT_FALSE(changed == base) << what;
        const VxRenderingTechnology copy = changed;
        EXPECT_TRUE(copy == changed) << what;
    }
}

TEST(VxMaterial, PrintShadersIsProcessWide)
{
    const bool saved = VxMaterial::getPrintShaders();
    VxMaterial::setPrintShaders(true);
    EXPECT_TRUE(VxMaterial::getPrintShaders());
    VxMaterial::setPrintShaders(false);
    EXPECT_FALSE(VxMaterial::getPrintShaders());
    VxMaterial::setPrintShaders(saved);
}
