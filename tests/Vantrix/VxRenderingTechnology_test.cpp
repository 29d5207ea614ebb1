/*
 * Checks the record of rendering settings: its defaults, the named accessors over one flag word,
 * how a core count of zero and the bit-depth environment variable are resolved, and what enters
 * its hash. The tests change one setting at a time and compare the record with an untouched copy
 * or with literal values. A new record takes its bit depth from the environment, so tests of that
 * depth first pin the variable for their scope. The shader-printing switch belongs to the material
 * class and is shared by the process, so its test puts the old value back.
 */
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWInfo.h>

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
    // The old value is copied into a string before the change, because the pointer returned by
    // getenv may no longer be valid after setenv. A null value removes the variable for the length
    // of the scope.
    ScopedEnvironment(const char* name, const char* value) : _name(name)
    {
        if (const char* old = std::getenv(name))
            _saved = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was absent on entry is removed again instead of being left set. Scopes on
    // the same variable must nest, so that the outermost one restores last.
    ~ScopedEnvironment()
    {
        if (_saved)
            setenv(_name.c_str(), _saved->c_str(), 1);
        else
            unsetenv(_name.c_str());
    }

private:
    std::string _name;
    // Holds nothing when the variable was not set on entry, which is what tells the destructor to
    // unset it.
    std::optional<std::string> _saved;
};

} // namespace

TEST(VxRenderingTechnology, DefaultRecord)
{
    // Must come before the record is built: a value of 32 left in the caller's shell would
    // otherwise break the 16-bit checks below.
    ScopedEnvironment environment(VxRenderingTechnology::kBitDepthEnvironmentVariable, nullptr);
    const VxRenderingTechnology t;
    // 0x2010 is 0x2000 + 0x10, so bits 13 and 4 are set and the others are clear.
    EXPECT_EQ(t.getFlags(), 0x2010u);
    EXPECT_EQ(t.getNumberOfCores(), 0);
    EXPECT_EQ(t.getNimbrelPageSize(), 0);
    EXPECT_EQ(t.getBitDepth(), KWBitDepth::k16Bit);
    EXPECT_EQ(t.getBitsPerChannel(), 16);
    EXPECT_FALSE(t.getDefocusIntersections());
    EXPECT_EQ(t.getVirtualScreen(), 0);
    EXPECT_TRUE(t.getVSync());
    EXPECT_FALSE(t.getDisableAdaptiveProxyScrub());
    EXPECT_FALSE(t.getDisableProxyScrub());
    EXPECT_TRUE(t.getRasterizeEdges());
    EXPECT_EQ(t.getProxyResFPSThreshold(), 20);
    EXPECT_EQ(t.getBitmapMemoryRatio(), 20);
    EXPECT_TRUE(t.getSharpText());
    EXPECT_FALSE(t.getDebugShaders());
    EXPECT_FALSE(t.getPrintShaders());
    EXPECT_EQ(t.get3DTextAAKernelType(), 2);
    EXPECT_EQ(t.get3DTextAASupersamples(), 6);

    // Named accessors against the flag word 0x2010: only concatenation and multi-blend.
    struct Case {
        const char* what;
        unsigned bit;
        bool (VxRenderingTechnology::*get)() const;
        void (VxRenderingTechnology::*set)(bool);
        bool byDefault;
    };
    using T = VxRenderingTechnology;
    // Bit 1 has two rows because setIsCPU and useCPU both write it and getIsCPU reads both back.
    const std::vector<Case> cases = {
        {"CPU", 1, &T::getIsCPU, &T::setIsCPU, false},
        {"CPU (use)", 1, &T::getIsCPU, &T::useCPU, false},
        {"log image graph", 3, &T::getLogNimbrel, &T::setLogNimbrel, false},
        {"concatenation", 4, &T::getDoConcatenation, &T::setDoConcatenation, true},
        {"log renderer", 7, &T::getLogVantrix, &T::setLogVantrix, false},
        {"multiblend", 13, &T::getUseMultiblend, &T::setUseMultiblend, true},
        {"show depth", 15, &T::getShowDepth, &T::setShowDepth, false},
        {"half-height fields", 16, &T::getUseHalfHeightFields, &T::setUseHalfHeightFields, false},
        {"force ARB", 17, &T::getForceARB, &T::setForceARB, false},
        {"disable previews", 18, &T::getDisablePreviews, &T::setDisablePreviews, false},
        {"graph dumps", 19, &T::getLogNimbrelDot, &T::setLogNimbrelDot, false},
        {"disable final-output cache", 20, &T::getDisableFinalOPCache, &T::setDisableFinalOPCache, false},
        {"plug-in render times", 21, &T::getLogExtendaRenderTimeEnabled, &T::setLogExtendaRenderTimeEnabled, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((t.*c.get)(), c.byDefault) << c.what;
        VxRenderingTechnology flipped = t;
        (flipped.*c.set)(!c.byDefault);
        EXPECT_EQ((flipped.*c.get)(), !c.byDefault) << c.what;
        // The exclusive-or shows that a setter touches its own bit and no other. Turning CPU on
        // gives 0x2010 ^ 0x2 = 0x2012; turning concatenation off gives 0x2010 ^ 0x10 = 0x2000.
        EXPECT_EQ(flipped.getFlags(), t.getFlags() ^ (1u << c.bit)) << c.what;
        EXPECT_EQ(flipped.getFlagAtIndex(c.bit), !c.byDefault) << c.what;
    }
    VxRenderingTechnology set;
    // setFlags replaces the word instead of merging into it: 0x5 sets bits 0 and 2, and the
    // default bits 4 and 13 are gone.
    set.setFlags(0x5u);
    EXPECT_EQ(set.getFlags(), 0x5u);
}

TEST(VxRenderingTechnology, FlagsOutsideTheWordAreIgnored)
{
    VxRenderingTechnology t;
    t.setFlagAtIndex(31, true);
    EXPECT_TRUE(t.getFlagAtIndex(31));
    EXPECT_EQ(t.getFlags(), 0x2010u | 0x80000000u);
    // Shifting a 32-bit value by 32 or more is undefined in C++, and hardware often wraps the
    // count: 32 would then hit bit 0 and 200 would hit bit 8. The unchanged word below rules that
    // out.
    t.setFlagAtIndex(32, true);
    t.setFlagAtIndex(200, true);
    EXPECT_FALSE(t.getFlagAtIndex(32));
    EXPECT_EQ(t.getFlags(), 0x2010u | 0x80000000u);
}

TEST(VxRenderingTechnology, CoreCountZeroMeansTheEnginesWorkerCount)
{
    const int machine = KWInfo::getWorkerCount();
    ASSERT_GE(machine, 1);
    VxRenderingTechnology t;
    // getNumberOfCores returns the stored number, while getNumberOfCoresToUse turns a stored 0
    // into the engine's worker count.
    EXPECT_EQ(t.getNumberOfCoresToUse(), machine);

    t.setNumberOfCoresToUse(machine + 3);
    EXPECT_EQ(t.getNumberOfCores(), machine + 3);
    EXPECT_EQ(t.getNumberOfCoresToUse(), machine + 3);
    // Asking for exactly the worker count is stored as 0, so the record keeps meaning "as many as
    // the engine has" rather than a fixed number.
    t.setNumberOfCoresToUse(machine);
    EXPECT_EQ(t.getNumberOfCores(), 0);
    EXPECT_EQ(t.getNumberOfCoresToUse(), machine);
}

TEST(VxRenderingTechnology, BitDepthFollowsTheEnvironment)
{
    struct Case {
        const char* value;
        KWBitDepth::Type expected;
        bool complains;
    };
    // Trailing text after a valid number is accepted, as "8bit" shows. A number outside 8, 16 and
    // 32, such as 10, falls back to 16 bits with a complaint, whereas an unset variable gives 16
    // silently.
    const std::vector<Case> cases = {
        {nullptr, KWBitDepth::k16Bit, false}, {"16", KWBitDepth::k16Bit, false}, {"32", KWBitDepth::k32Bit, false},
        {"8", KWBitDepth::k8Bit, false},      {"8bit", KWBitDepth::k8Bit, false}, {"10", KWBitDepth::k16Bit, true},
        {"", KWBitDepth::k16Bit, true},       {"deep", KWBitDepth::k16Bit, true},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment(VxRenderingTechnology::kBitDepthEnvironmentVariable, c.value);
        // Both captures must start before the record is made, since building it and asking for its
        // depth is what may print the complaint.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const KWBitDepth::Type depth = VxRenderingTechnology().getBitDepth();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(depth, c.expected) << (c.value ? c.value : "(unset)");
        // The complaint goes to standard error, as a whole line; standard
        // output may carry a machine-readable answer.
        EXPECT_EQ(out, "") << (c.value ? c.value : "(unset)");
        // Comparing the whole text also proves that the complaint is printed once, not once per
        // read.
        EXPECT_EQ(err, c.complains ? "PLEXA_BITDEPTH - invalid bitdepth, must either be 8, 16, or 32\n" : "")
            << (c.value ? c.value : "(unset)");
    }
}

TEST(VxRenderingTechnology, OnlyTheFlagWordEntersTheHash)
{
    const auto hashOf = [](const VxRenderingTechnology& t) {
        KWHashWriteStream stream;
        t.calcHash(stream);
        return stream.getHash();
    };
    const std::vector<std::pair<const char*, std::function<void(VxRenderingTechnology&)>>> outside = {
        {"page size", [](auto& t) { t.setNimbrelPageSize(512); }},
        {"bit depth", [](auto& t) { t.setBitDepth(KWBitDepth::k32Bit); }},
        {"cores", [](auto& t) { t.setNumberOfCores(3); }},
        {"virtual screen", [](auto& t) { t.setVirtualScreen(1); }},
        {"proxy fps", [](auto& t) { t.setProxyResFPSThreshold(5); }},
        {"memory ratio", [](auto& t) { t.setBitmapMemoryRatio(70); }},
        {"text AA kernel", [](auto& t) { t.set3DTextAAKernelType(0); }},
        {"text AA samples", [](auto& t) { t.set3DTextAASupersamples(1); }},
        {"sharp text", [](auto& t) { t.setSharpText(false); }},
        {"rasterize edges", [](auto& t) { t.setRasterizeEdges(false); }},
    };
    const VxRenderingTechnology base;
    for (const auto& [what, change] : outside) {
        VxRenderingTechnology changed = base;
        change(changed);
        // Without this check a setter that did nothing would pass the hash comparison below. It
        // works because the values in the table differ from the base record, for example 3 cores
        // against 0 and a threshold of 5 against 20.
        EXPECT_FALSE(changed == base) << what;
        EXPECT_EQ(hashOf(changed), hashOf(base)) << what;
    }
    VxRenderingTechnology cpu = base;
    cpu.setIsCPU(true);
    EXPECT_NE(hashOf(cpu), hashOf(base));
    // Fixes the exact input of the hash: one 32-bit value, the flag word. Writing another field in
    // calcHash, or the word at another width, would fail here even if the comparisons above still
    // held.
    KWHashWriteStream expected;
    expected.writeValue(std::uint32_t{0x2010});
    EXPECT_EQ(hashOf(base), expected.getHash());
}

TEST(VxMaterial, PrintShadersIsProcessWide)
{
    // The switch is static, so it would leak into later tests of the same process if it were not
    // restored at the end.
    const bool saved = VxMaterial::printShaders();
    VxMaterial::setPrintShaders(true);
    EXPECT_TRUE(VxMaterial::printShaders());
    VxMaterial::setPrintShaders(false);
    EXPECT_FALSE(VxMaterial::printShaders());
    VxMaterial::setPrintShaders(saved);
}
