/*
 * Runs the rendering, cache and video-output preferences of QVPreferenceManager against a real
 * user-defaults store kept in a temporary folder. A test sets values through the manager and reads
 * the raw keys back, or writes raw keys and checks what the manager makes of them. Settings that
 * are loaded only when the manager is built need reload() between writing and checking. The tests
 * also touch process-wide state, namely the XDG_CACHE_HOME variable and the static print-shaders
 * switch of VxMaterial, which outlives a fixture.
 */
#include <kernwell/KWInfo.h>
#include <Talvex/Application/QVPreferenceManager.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <Vantrix/VxGL.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <runtime/Locations.h>
#include <runtime/UserDefaults.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A preference store over a fresh temporary folder, with the cache home
// pointed into it; `reload` writes the store out and reads it back as the next
// start would.
class QVPreferenceManagerRendering : public ::testing::Test {
protected:
    // Makes the folder, redirects the cache home and only then opens the store, so that whatever
    // the store reads at construction or later comes from the test's own folder.
    void SetUp() override
    {
        // mkdtemp overwrites the six trailing X characters in place, so the pattern has to be a
        // writable string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "qvprefs-rendering-XXXXXX").string();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _folder = pattern;
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // once setenv has changed the same variable.
        if (const char* cacheHome = std::getenv("XDG_CACHE_HOME"))
            _savedCacheHome = cacheHome;
        setenv("XDG_CACHE_HOME", (std::filesystem::path(_folder) / "cache").c_str(), 1);
        open();
    }
    void TearDown() override
    {
        // The store was built on *_defaults, so it is destroyed before the object it refers to.
        _store.reset();
        _defaults.reset();
        // An unset variable and an empty one are different states. The optional tells them apart,
        // so a variable that was unset at the start is removed again, not left as an empty string.
        if (_savedCacheHome)
            setenv("XDG_CACHE_HOME", _savedCacheHome->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        // Removed last, when neither object can still be using files in the folder.
        std::filesystem::remove_all(_folder);
    }
    // Shared by SetUp and reload(). The path is the same on both occasions, which is how the
    // second pair of objects finds what the first one wrote.
    void open()
    {
        // Settings go into a "config" subfolder beside "cache", so a test can check that the cache
        // folder was not created although settings were written.
        _defaults = std::make_unique<rt::UserDefaults>((std::filesystem::path(_folder) / "config").string());
        _store = std::make_unique<QVPreferenceManager>(*_defaults);
    }
    // Replaces both objects. References taken earlier from store() or defaults() dangle after this
    // call, so tests fetch them again.
    void reload()
    {
        _store.reset();
        // The write has to happen while _defaults still exists, and its result is checked so that
        // a failed write is not mistaken for a setting that was lost on loading.
        ASSERT_TRUE(_defaults->synchronize());
        _defaults.reset();
        open();
    }
    QVPreferenceManager& store() { return *_store; }
    rt::UserDefaults& defaults() { return *_defaults; }
    const std::string& folder() const { return _folder; }

private:
    std::string _folder;
    // Empty when XDG_CACHE_HOME was not set before the test.
    std::optional<std::string> _savedCacheHome;
    // Declared before _store because members are destroyed in reverse order, so the store goes
    // first even without an explicit reset.
    std::unique_ptr<rt::UserDefaults> _defaults;
    std::unique_ptr<QVPreferenceManager> _store;
};

// The tests write this key straight into the user defaults, since values of many types, not just
// text, have to be tried.
constexpr const char* kOverrideKey = "QVPreferenceManager::OverrideDynamicResolution";

} // namespace

// Runs on an untouched folder, so each answer comes from a default and not from a stored value.
TEST_F(QVPreferenceManagerRendering, FirstStartAnswersTheRegisteredDefaults)
{
    QVPreferenceManager& p = store();
    struct Case {
        const char* what;
        // Switches, enumerations, integers and reals are all converted to double so that one table
        // can hold them. The expected values are small whole numbers, which a double holds
        // exactly, so plain equality is enough.
        std::function<double()> read;
        double expected;
    };
    const std::vector<Case> cases = {
        {"renderer", [&] { return double(p.getRenderer()); }, 0},
        {"field rendering", [&] { return double(p.getFieldRenderingMode()); }, 0},
        {"2D renderer", [&] { return double(p.getUse2DRenderer()); }, 0},
        {"reflections", [&] { return double(p.getReflectionEnabled()); }, 0},
        {"offscreen context", [&] { return double(p.getUseOffscreenContext()); }, 0},
        {"abort slow renders", [&] { return double(p.getAbortSlowRenders()); }, 1},
        {"plug-in render timeout", [&] { return p.getPlugInRenderTimeout(); }, 30},
        {"image graph in canvas", [&] { return double(p.getUseNimbrelInCanvas()); }, 1},
        {"textured canvas", [&] { return double(p.getUseTexturedCanvas()); }, 1},
        {"dynamic resolution", [&] { return double(p.getDynamicResolution()); }, 1},
        {"texture resolution", [&] { return double(p.getTextureResolution()); }, 0},
        {"compress materials", [&] { return double(p.getCompressMaterialTextures()); }, 0},
        {"cache footage", [&] { return double(p.getCacheFootageEnabled()); }, 0},
        {"preload footage", [&] { return double(p.getPreloadFootage()); }, 0},
        {"prefetch", [&] { return double(p.getPrefetchAmount()); }, 10},
        {"cache percentage", [&] { return double(p.getCachePercentage()); }, 80},
        {"last VRAM warning", [&] { return double(p.getLastVRAMWarning()); }, 0},
        {"freeze updating", [&] { return double(p.getFreezeCacheUpdating()); }, 0},
        {"freeze limited", [&] { return double(p.isFreezeCacheLimited()); }, 0},
        {"freeze size", [&] { return p.getFreezeCacheLimitSize(); }, 0},
        {"freeze size unit", [&] { return double(p.getFreezeCacheLimitSizeUnit()); }, 0},
        {"optical-flow mode", [&] { return double(p.getOpticalFlowCacheMode()); }, 1},
        {"video output during playback", [&] { return double(p.updateVODuringPlayback()); }, 0},
        {"video output dynamic", [&] { return double(p.updateVODynamically()); }, 0},
        {"video output enabled", [&] { return double(p.isVOEnabled()); }, 1},
        {"head-mounted display", [&] { return double(p.getOutputToHMD()); }, 0},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong default by its
    // label.
    for (const Case& c : cases)
        EXPECT_EQ(c.read(), c.expected) << c.what;

    EXPECT_EQ(p.getVOComponent(), KWString("None"));
    // "MAYBE" is the neutral word: with it, getDynamicResolution answers the stored switch and
    // adjustDynamicResolution changes nothing.
    EXPECT_EQ(defaults().stringForKey(kOverrideKey), std::optional<std::string>("MAYBE"));
    EXPECT_EQ(defaults().integerForKey("QVPreferenceManager::BitDepth"), 0);
}

TEST_F(QVPreferenceManagerRendering, RenderSettingsRegisterTheRendererDefaults)
{
    // Read as a raw object so that the type can be checked first; an integer read alone would not
    // show how the flags are held. The value 8208 is 0x2010, that is 8192 + 16.
    const rt::PropertyList flags = defaults().objectForKey("QVPreferenceManager::RenderingTechnology");
    ASSERT_TRUE(flags.isInteger());
    EXPECT_EQ(flags.integerValue(), 8208);
    EXPECT_EQ(defaults().integerForKey("QVPreferenceManager::NumberOfCores"), 0);
    const std::vector<std::pair<const char*, bool>> switches = {
        {"QVPreferenceManager::DefocusIntersections", false},
        {"QVPreferenceManager::RasterizeEdges", true},
        {"QVPreferenceManager::DebugShaders", false},
        {"QVPreferenceManager::PrintShaders", false},
        // Never registered: reads false until something stores it.
        {"QVPreferenceManager::CPURendering", false},
    };
    for (const auto& [key, expected] : switches)
        EXPECT_EQ(store().getBool(KWString(key)), expected) << key;
    // getBool gives false both for a stored false and for a missing key, so only the raw object
    // tells them apart. The difference matters because a missing key means that the user has
    // chosen no renderer.
    EXPECT_TRUE(defaults().objectForKey("QVPreferenceManager::CPURendering").isNull());
}

// Checks how the override word combines with the stored switch. The results fit the rule (stored
// or YES) and not NO: with false and "yes" the first part becomes true and the answer is true,
// with true and "nO" the second part makes it false. An override that counts as both words is
// therefore false for either stored value.
TEST_F(QVPreferenceManagerRendering, DynamicResolutionOverride)
{
    struct Case {
        bool dynamicResolution;
        // A property list and not a string, because the table also holds integers, booleans, data
        // and a dictionary.
        rt::PropertyList override;
        bool expected;
    };
    const std::vector<Case> cases = {
        {true, "MAYBE", true},
        {false, "MAYBE", false},
        {false, "", false},
        {true, "", true},
        {false, "YES", true},
        {false, "Yes", true},
        {false, "yes", true},
        {true, "NO", false},
        {true, "no", false},
        {true, "nO", false},
        // Only the whole word counts.
        {false, "YES ", false},
        {true, "NOPE", true},
        {true, "N", true},
        {false, "1", false},
        {true, rt::PropertyList(std::int64_t{0}), true},
        {true, rt::PropertyList(true), true},
        // No string reading at all: the override counts as both words and ends off.
        {true, rt::PropertyList(rt::PropertyList::Data{1}), false},
        {false, rt::PropertyList(rt::PropertyList::Data{1}), false},
        {true, rt::PropertyList(rt::PropertyList::Dictionary{}), false},
    };
    // Each row overwrites the same two keys, so nothing has to be reset between rows.
    for (const Case& c : cases) {
        store().setDynamicResolution(c.dynamicResolution);
        defaults().setObject(kOverrideKey, c.override);
        EXPECT_EQ(store().getDynamicResolution(), c.expected)
            << c.dynamicResolution << " / " << c.override.string();
        // Both starting values are tried because one can hide a forced result. For the boolean
        // true over a stored true, the getter answers true either way, but a switch that starts
        // false must stay false, which shows that the boolean is not taken for YES.
        for (const bool start : {true, false}) {
            bool adjusted = start;
            store().adjustDynamicResolution(adjusted);
            // The override acts on the caller's switch exactly as on the stored
            // one; an override without a string reading always ends off.
            const bool unreadable = !c.override.isString() && !c.override.isInteger() && !c.override.isBool()
                                    && !c.override.isReal();
            // The expected result is worked out from the row: if the getter's answer differs from
            // the stored switch, the override forced it, otherwise the start value is kept. For
            // false with "YES" the answer true differs, so both starts end true. This holds only
            // while rows with YES store false and rows with NO store true; a row such as true with
            // "YES" would wrongly be counted as kept. Unreadable overrides need their own branch
            // because over a stored false they also end false.
            const bool forcedOrKept =
                unreadable ? false : (c.expected != c.dynamicResolution) ? c.expected : start;
            EXPECT_EQ(adjusted, forcedOrKept) << start << " / " << c.override.string();
        }
    }
}

// Covers the pairs in which the word agrees with the switch, such as true with "YES", which the
// derivation in the previous test cannot express. The stored switch stays at its default of true
// throughout, so the row false with "MAYBE" also shows that the stored switch is not mixed into
// the caller's one.
TEST_F(QVPreferenceManagerRendering, AdjustLeavesTheSwitchWithoutAnOverride)
{
    const std::vector<std::tuple<bool, const char*, bool>> table = {
        {true, "MAYBE", true}, {false, "MAYBE", false}, {true, "NO", false},
        {false, "NO", false}, {true, "YES", true}, {false, "YES", true},
    };
    for (const auto& [start, override, expected] : table) {
        // No reload follows, so the override has to be read anew on each call and not remembered
        // from construction.
        defaults().setString(kOverrideKey, override);
        bool value = start;
        store().adjustDynamicResolution(value);
        EXPECT_EQ(value, expected) << start << " " << override;
    }
}

TEST_F(QVPreferenceManagerRendering, MaterialCompressionIsOffWhateverIsStored)
{
    store().setCompressMaterialTextures(true);
    EXPECT_FALSE(store().getCompressMaterialTextures());
    // The raw key shows that the setter did write true, so the false from the getter is a decision
    // made on reading and not a lost write.
    EXPECT_TRUE(store().getBool(KWString("QVPreferenceManager::CompressMaterials")));
    store().setCompressMaterialTextures(false);
    EXPECT_FALSE(store().getBool(KWString("QVPreferenceManager::CompressMaterials")));
}

TEST_F(QVPreferenceManagerRendering, CacheFoldersLieInTheCacheHome)
{
    // The expected path is built from the fixture's cache home plus "plexa", so it would not match
    // if the code still used the home of the user who runs the tests.
    const std::string caches = (std::filesystem::path(folder()) / "cache" / "plexa").string();
    EXPECT_EQ(QVPreferenceManager::getDefaultFreezeCacheVaultPath(), KWString(caches));
    EXPECT_EQ(store().getFreezeCacheVaultPath(), KWString(caches));
    // The folder name is looked up the same way as a localized string, so the comparison does not
    // depend on the language. The check after it keeps the comparison from passing with a
    // placeholder as the name.
    const KWString folderName = QVLocalizedString("Optical Flow Directory");
    EXPECT_NE(folderName, KWString("** Invalid **"));
    const std::string opticalFlow = caches + "/" + folderName.toUTF8();
    EXPECT_EQ(store().getOpticalFlowCachePath(), KWString(opticalFlow));
    // Rules out an empty folder name, for which the expected path above would end in a slash and
    // could still match.
    EXPECT_NE(store().getOpticalFlowCachePath(), KWString(caches + "/"));

    // Computing the default stores nothing.
    store().setFreezeCacheVaultPath(KWString("/elsewhere"));
    // The static default ignores the path that was just stored, while the getter of the store
    // follows it.
    EXPECT_EQ(QVPreferenceManager::getDefaultFreezeCacheVaultPath(), KWString(caches));
    EXPECT_EQ(store().getFreezeCacheVaultPath(), KWString("/elsewhere"));
    // Nothing is created on disk.
    EXPECT_FALSE(std::filesystem::exists(caches));
}

// Switches and numbers are set away from their first-start defaults, for example 25 against 10 for
// the prefetch amount, so a value that was dropped on the way shows up as its default.
TEST_F(QVPreferenceManagerRendering, ValuesSurviveAReload)
{
    QVPreferenceManager& before = store();
    before.setRenderer(3);
    before.setFieldRenderingMode(QVPreferenceManager::kQVFieldRenderingLowerFirst);
    before.setUse2DRenderer(true);
    before.setReflectionEnabled(true);
    before.setUseOffscreenContext(true);
    before.setAbortSlowRenders(false);
    before.setUseNimbrelInCanvas(false);
    before.setUseTexturedCanvas(false);
    before.setDynamicResolution(false);
    // A negative value, to see that the sign survives.
    before.setTextureResolution(-2);
    before.setCacheFootageEnabled(true);
    before.setPreloadFootage(true);
    before.setPrefetchAmount(25);
    before.setCachePercentage(45);
    // Needs 41 bits, so storing or reading it as a 32-bit integer would change it.
    before.setLastVRAMWarning(1700000000123L);
    before.setFreezeCacheUpdating(QVPreferenceManager::kQVFreezeCacheUpdateManually);
    before.setFreezeCacheLimited(true);
    // 1.1 has no exact binary form, so the value read back reveals the precision in which it was
    // stored.
    before.setFreezeCacheLimitSize(1.1);
    before.setFreezeCacheLimitSizeUnit(QVPreferenceManager::kQVFreezeCacheSizeGigabytes);
    before.setFreezeCacheVaultPath(KWString("/media/fast/freeze"));
    before.setOpticalFlowCachePath(KWString("/media/fast/flow"));
    before.setOpticalFlowCacheMode(QVPreferenceManager::kQVOpticalFlowCacheOff);
    before.setVOComponent(KWString("Monitor 2"));
    before.setVODuringPlaying(true);
    before.setVODynamicMode(true);
    before.setVOEnabled(false);
    before.setOutputToHMD(true);

    // From here on `before` refers to a destroyed store; the checks go through the fresh reference
    // `after`.
    reload();
    QVPreferenceManager& after = store();
    EXPECT_EQ(after.getRenderer(), 3u);
    EXPECT_EQ(after.getFieldRenderingMode(), QVPreferenceManager::kQVFieldRenderingLowerFirst);
    EXPECT_TRUE(after.getUse2DRenderer());
    EXPECT_TRUE(after.getReflectionEnabled());
    EXPECT_TRUE(after.getUseOffscreenContext());
    EXPECT_FALSE(after.getAbortSlowRenders());
    EXPECT_FALSE(after.getUseNimbrelInCanvas());
    EXPECT_FALSE(after.getUseTexturedCanvas());
    EXPECT_FALSE(after.getDynamicResolution());
    EXPECT_EQ(after.getTextureResolution(), -2);
    EXPECT_TRUE(after.getCacheFootageEnabled());
    EXPECT_TRUE(after.getPreloadFootage());
    EXPECT_EQ(after.getPrefetchAmount(), 25);
    EXPECT_EQ(after.getCachePercentage(), 45);
    EXPECT_EQ(after.getLastVRAMWarning(), 1700000000123L);
    EXPECT_EQ(after.getFreezeCacheUpdating(), QVPreferenceManager::kQVFreezeCacheUpdateManually);
    EXPECT_TRUE(after.isFreezeCacheLimited());
    // The size comes back with float precision, about 1.10000002, so it is compared with 1.1f
    // widened to double. A comparison with 1.1 would fail.
    EXPECT_EQ(after.getFreezeCacheLimitSize(), double(1.1f));
    EXPECT_EQ(after.getFreezeCacheLimitSizeUnit(), QVPreferenceManager::kQVFreezeCacheSizeGigabytes);
    EXPECT_EQ(after.getFreezeCacheVaultPath(), KWString("/media/fast/freeze"));
    EXPECT_EQ(after.getOpticalFlowCachePath(), KWString("/media/fast/flow"));
    EXPECT_EQ(after.getOpticalFlowCacheMode(), QVPreferenceManager::kQVOpticalFlowCacheOff);
    EXPECT_EQ(after.getVOComponent(), KWString("Monitor 2"));
    EXPECT_TRUE(after.updateVODuringPlayback());
    EXPECT_TRUE(after.updateVODynamically());
    EXPECT_FALSE(after.isVOEnabled());
    EXPECT_TRUE(after.getOutputToHMD());
}

// With nothing stored, the record built from the registered keys has to equal a
// default-constructed one. The tests below rely on this when they build their expected records
// from a fresh object.
TEST_F(QVPreferenceManagerRendering, FirstStartHoldsTheRendererDefaults)
{
    EXPECT_TRUE(store().getRenderingTechnology() == VxRenderingTechnology());
    EXPECT_FALSE(VxMaterial::printShaders());
}

// The store keeps the whole record in memory but writes only the print, debug and edge switches.
// The test fills a record with settings of both kinds, checks the record and the keys at once,
// then checks what is left after a restart.
TEST_F(QVPreferenceManagerRendering, SetRenderingTechnologyStoresThreeSwitchesAndKeepsTheRecord)
{
    VxRenderingTechnology t;
    t.setPrintShaders(true);
    t.setDebugShaders(true);
    t.setRasterizeEdges(false);
    // Settings that are not stored.
    t.setFlagAtIndex(VxRenderingTechnology::kFlagForceARB, true);
    t.setFlagAtIndex(VxRenderingTechnology::kFlagCPU, true);
    // Two more than the worker count, so the value differs from that count whatever machine runs
    // the test.
    t.setNumberOfCoresToUse(KWInfo::getWorkerCount() + 2);
    t.setVSync(false);
    t.setDefocusIntersections(true);
    t.set3DTextAASupersamples(9);
    t.setBitDepth(KWBitDepth::k32Bit);

    store().setRenderingTechnology(t);
    // The raw object shows that the switch is stored as a boolean; boolForKey alone would not
    // reveal the type.
    const rt::PropertyList printShaders = defaults().objectForKey("QVPreferenceManager::PrintShaders");
    ASSERT_TRUE(printShaders.isBool());
    EXPECT_TRUE(printShaders.boolValue());
    EXPECT_TRUE(defaults().boolForKey("QVPreferenceManager::DebugShaders"));
    EXPECT_FALSE(defaults().boolForKey("QVPreferenceManager::RasterizeEdges"));
    // Equality with the full record proves that the settings which are not stored, such as bit
    // depth and core count, are still kept while this store lives.
    EXPECT_TRUE(store().getRenderingTechnology() == t);
    // The material switch is set only when the store is made.
    EXPECT_FALSE(VxMaterial::printShaders());
    // Nothing else reaches the user defaults.
    EXPECT_TRUE(defaults().objectForKey("QVPreferenceManager::CPURendering").isNull());
    // Still the registered value, although the flags in the record have changed.
    EXPECT_EQ(defaults().objectForKey("QVPreferenceManager::RenderingTechnology").integerValue(), 8208);
    EXPECT_FALSE(defaults().boolForKey("QVPreferenceManager::DefocusIntersections"));

    // The next start loads the stored switches only.
    reload();
    // Starts from the default record and repeats only the three stored switches, so VSync, bit
    // depth, core count and the others are expected back at their defaults.
    VxRenderingTechnology expected;
    expected.setPrintShaders(true);
    expected.setDebugShaders(true);
    expected.setRasterizeEdges(false);
    EXPECT_TRUE(store().getRenderingTechnology() == expected);
    EXPECT_TRUE(VxMaterial::printShaders());
    // The switch is static and would stay on after this fixture is gone, so it is put back for
    // later tests in the same process.
    VxMaterial::setPrintShaders(false);
}

TEST_F(QVPreferenceManagerRendering, ConstructionLoadsCPURenderingAndPrintShaders)
{
    // Written behind the store's back, as if left by an earlier start. The current store has
    // already loaded its record, so the values count only after reload().
    defaults().setBool("QVPreferenceManager::CPURendering", true);
    defaults().setBool("QVPreferenceManager::PrintShaders", true);
    reload();
    const VxRenderingTechnology t = store().getRenderingTechnology();
    EXPECT_TRUE(t.getIsCPU());
    // The processor setting adds the flag with value 2 to the registered 8208, giving 8210, and
    // leaves the other flags as they were.
    EXPECT_EQ(t.getFlags(), 8208u | 2u);
    EXPECT_TRUE(t.getPrintShaders());
    EXPECT_TRUE(t.getRasterizeEdges());
    EXPECT_FALSE(t.getDebugShaders());
    EXPECT_TRUE(VxMaterial::printShaders());

    // Construction has to clear the static switch as well as set it, otherwise the true from the
    // first half would remain.
    defaults().setBool("QVPreferenceManager::PrintShaders", false);
    reload();
    EXPECT_FALSE(VxMaterial::printShaders());
    EXPECT_FALSE(store().getRenderingTechnology().getPrintShaders());
}

// A first start registers "YES" for both text checks. Once the user has stored a spelling choice,
// the next start leaves that key out of the registration domain, while the untouched grammar key
// is registered as before.
TEST_F(QVPreferenceManagerRendering, StoredTextCheckKeepsItsDefaultUnregistered)
{
    constexpr const char* kSpell = "QVPreferenceManager::TextSpellCheckMode";
    constexpr const char* kGrammar = "QVPreferenceManager::TextGrammarCheckMode";
    using Domain = rt::UserDefaults::Domain;
    EXPECT_EQ(defaults().objectForKey(kSpell, Domain::Registration).string(), "YES");
    EXPECT_EQ(defaults().objectForKey(kGrammar, Domain::Registration).string(), "YES");

    store().setSpellCheck(false);
    reload();
    EXPECT_TRUE(defaults().objectForKey(kSpell, Domain::Registration).isNull());
    EXPECT_EQ(defaults().objectForKey(kGrammar, Domain::Registration).string(), "YES");
    // The false can only come from the stored choice, while the grammar answer falls back on the
    // registered "YES".
    EXPECT_FALSE(store().getSpellCheck());
    EXPECT_TRUE(store().getGrammarCheck());
}

// One thread copies the record while another replaces it. Since only two records are ever set, a
// copy that equals neither must mix parts of both.
TEST_F(QVPreferenceManagerRendering, RenderThreadsReadWhileTheMainThreadSets)
{
    // Equal to the record of a first start, so a read that comes before the first set also counts
    // as whole.
    VxRenderingTechnology a;
    VxRenderingTechnology b;
    // The two records differ in several settings, which gives a partly copied record more chances
    // to be noticed. Both are left unchanged once the reader runs.
    b.setDebugShaders(true);
    b.setFlagAtIndex(VxRenderingTechnology::kFlagDisablePreviews, true);
    b.setNimbrelPageSize(1024);
    b.set3DTextAAKernelType(3);

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            // One copy is taken and compared twice; fetching it again for the second comparison
            // could see a later set and count a false mismatch.
            const VxRenderingTechnology seen = store().getRenderingTechnology();
            if (!(seen == a) && !(seen == b))
                torn.fetch_add(1);
        }
    });
    // Even rounds set b and odd rounds set a, so the last round, 1999, leaves a in the store.
    for (int round = 0; round < 2000; ++round)
        store().setRenderingTechnology(round % 2 ? a : b);
    // Must come before join(), because the reader loops until it sees this flag.
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_TRUE(store().getRenderingTechnology() == a);
}

// The canvas renders on the processor where GL is a software rasterizer (the
// test machine's Mesa is) while the user has chosen no renderer; a choice,
// made now or stored by an earlier start, holds; forgotten, the default
// applies again.
TEST_F(QVPreferenceManagerRendering, TheCanvasRendersOnTheProcessorWhereGLIsSoftwareUnlessARendererWasChosen)
{
    // The expectations for an unchosen renderer hold only with software GL, so the test stops here
    // on other machines.
    ASSERT_TRUE(VxGLIsSoftware()) << "the tests need Mesa's software rasterizer (llvmpipe) behind EGL";
    EXPECT_FALSE(store().hasRendererChoice());
    // The preferred record stays on GL; the processor flag appears only in the record handed to
    // the canvas.
    EXPECT_FALSE(store().getRenderingTechnology().getIsCPU());
    EXPECT_TRUE(store().getCanvasRenderingTechnology().getIsCPU());
    // The canvas's record is the preferred one but for the processor flag.
    VxRenderingTechnology expected = store().getRenderingTechnology();
    expected.setIsCPU(true);
    EXPECT_TRUE(store().getCanvasRenderingTechnology() == expected);

    struct Case {
        const char* name;
        // An empty value forgets the choice, which is different from choosing GL with false.
        std::optional<bool> choice;
        bool chosen;
        bool canvasOnCPU;
    };
    // The order matters: the last row follows a stored choice, so it shows that forgetting removes
    // the key.
    const Case cases[] = {
        {"GL chosen", false, true, false},
        {"processor chosen", true, true, true},
        {"choice forgotten", std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store().setRendererChoice(c.choice);
        EXPECT_EQ(store().hasRendererChoice(), c.chosen);
        // Without a choice the preferred record falls back to GL, even though the canvas moves to
        // the processor.
        EXPECT_EQ(store().getRenderingTechnology().getIsCPU(), c.choice.value_or(false));
        EXPECT_EQ(store().getCanvasRenderingTechnology().getIsCPU(), c.canvasOnCPU);
        const rt::PropertyList stored = defaults().objectForKey("QVPreferenceManager::CPURendering");
        EXPECT_EQ(stored.isNull(), !c.choice.has_value());
        if (c.choice) {
            ASSERT_TRUE(stored.isBool());
            EXPECT_EQ(stored.boolValue(), *c.choice);
        }
    }

    // A choice stored by an earlier start holds in the next.
    store().setRendererChoice(false);
    reload();
    EXPECT_TRUE(store().hasRendererChoice());
    // GL is the telling choice to reload: had it been lost, the canvas would be back on the
    // processor.
    EXPECT_FALSE(store().getCanvasRenderingTechnology().getIsCPU());
    store().setRendererChoice(std::nullopt);
    reload();
    EXPECT_FALSE(store().hasRendererChoice());
    EXPECT_TRUE(store().getCanvasRenderingTechnology().getIsCPU());

    // Other settings do not make a choice.
    VxRenderingTechnology t = store().getRenderingTechnology();
    t.setVSync(false);
    // The record passed in carries a processor flag of false. If that were stored as CPURendering,
    // it would count as choosing GL and take the canvas off the processor.
    store().setRenderingTechnology(t);
    EXPECT_FALSE(store().hasRendererChoice());
    EXPECT_TRUE(store().getCanvasRenderingTechnology().getIsCPU());
}
