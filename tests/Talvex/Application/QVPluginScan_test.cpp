/*
 * Runs the plug-in scan against a fake bundle loader that answers from a table and logs the paths
 * it was asked for, so search order, refusals and failures can be checked without real libraries.
 * The fixture holds a configuration that each test adjusts; its scan() installs that configuration
 * and then scans into a given application. Results are read from three places: the paths opened,
 * the plug-ins left in the application, and the text of the calls made to the effect loader. Some
 * tests also swap environment variables, the main bundle or the log, and put them back afterwards.
 */
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPlugin.h>
#include <Talvex/Application/QVPluginScan.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>

#include <reelbase/RBPMR.h>
#include <runtime/Bundle.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

/// A principal object that notes when launching has finished.
class RecordingPlugin : public QVPlugin {
public:
    // `finished` is borrowed: the list belongs to the FakeLoader, which must outlive the plug-in
    // when the finishing call arrives.
    RecordingPlugin(std::string tag, std::vector<std::string>* finished)
        : tag(std::move(tag)), _finished(finished)
    {
    }
    void applicationDidFinishLaunching() override { _finished->push_back(tag); }
    std::string tag;

private:
    std::vector<std::string>* _finished;
};

// The tables below fill this by position, so the field order matters: {"id", false} is a bundle
// whose preflight fails, {"id", true, false} one without a principal object.
struct FakeBundle {
    std::string identifier;
    bool preflightPasses = true;
    bool hasPrincipal = true;
    /// Creating the principal object throws (its initialisation fails).
    bool principalThrows = false;
};

/// Opens the bundles of a table by path and notes every path it is asked for.
class FakeLoader : public QVPluginBundleLoader {
public:
    // Keyed by the full path exactly as the scan builds it, folder plus "/" plus name; a different
    // spelling counts as a missing bundle.
    std::map<std::string, FakeBundle> bundles;
    std::vector<std::string> opened;
    std::vector<std::string> finished;

    std::unique_ptr<QVPluginBundleHandle> open(const std::string& path) override
    {
        // Noted before the lookup, so paths with no bundle behind them are listed too; the search
        // order tests rely on this with an empty table.
        opened.push_back(path);
        auto it = bundles.find(path);
        if (it == bundles.end())
            return nullptr;
        return std::make_unique<Handle>(path, it->second, &finished);
    }

private:
    class Handle : public QVPluginBundleHandle {
    public:
        Handle(std::string path, FakeBundle bundle, std::vector<std::string>* finished)
            : _path(std::move(path)), _bundle(std::move(bundle)), _finished(finished)
        {
        }
        const std::string& identifier() const override { return _bundle.identifier; }
        bool preflight() override { return _bundle.preflightPasses; }
        std::shared_ptr<QVPlugin> createPrincipalObject(QVApplication&) override
        {
            // Checked before hasPrincipal, so a throwing bundle throws whatever that flag says.
            if (_bundle.principalThrows)
                throw std::runtime_error("principal object of " + _path + " failed");
            if (!_bundle.hasPrincipal)
                return nullptr;
            // The path serves as the tag, which lets a test tell which of several bundles with the
            // same identifier was really loaded.
            return std::make_shared<RecordingPlugin>(_path, _finished);
        }

    private:
        std::string _path;
        FakeBundle _bundle;
        std::vector<std::string>* _finished;
    };
};

/// A private temporary folder (mode 0700), removed at the end.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "plexa-scan-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        fs::remove_all(path, error);
    }
    // Creates the folder with its missing parents and returns its full path. The permissions are
    // applied to the last folder alone, in a separate step so the umask cannot reduce them: 0777
    // really ends up as 0777.
    std::string make(const std::string& relative, fs::perms perms = fs::perms(0700)) const
    {
        const fs::path folder = fs::path(path) / relative;
        fs::create_directories(folder);
        fs::permissions(folder, perms);
        return folder.string();
    }
    fs::path path;
};

/// Sets or clears an environment variable for one test.
class ScopedEnv {
public:
    // Passing nullopt clears the variable, which differs from setting it to an empty string. The
    // name is kept as a pointer, so it must outlive the object; the tests pass literals.
    ScopedEnv(const char* name, const std::optional<std::string>& value)
        : _name(name)
    {
        // The old value is copied into a string, since the pointer from getenv may not survive the
        // change below.
        if (const char* old = std::getenv(name))
            _old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (_old)
            ::setenv(_name, _old->c_str(), 1);
        else
            ::unsetenv(_name);
    }

private:
    const char* _name;
    std::optional<std::string> _old;
};

// The installed configuration is static, so it reaches beyond one test; SetUp builds a fresh one
// and TearDown replaces it with a default one.
class QVPluginScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loader = std::make_shared<FakeLoader>();
        config.bundleLoader = loader;
        // Keeps the library paths of the machine running the tests out of the search; tests about
        // the environment switch it on themselves.
        config.useEnvironmentPaths = false;
        config.builtInPlugInsFolder = temp.make("BuiltIn");
        // The scan creates its effect loader through this factory. The loader writes its calls
        // into the fixture's list, which therefore survives the loader and can be read after the
        // scan.
        config.effectLoaderFactory = [this] { return std::make_unique<QVDefaultEffectPlugInLoader>(&effectCalls); };
    }
    // The configuration holds a lambda that captures this fixture, so it must not stay installed
    // once the fixture is destroyed.
    void TearDown() override { QVPluginScan::setConfiguration(QVPluginScanConfiguration()); }

    // Installs the configuration just before scanning, so changes a test makes to `config` up to
    // this call take effect and later ones do not.
    void scan(QVApplication& application)
    {
        QVPluginScan::setConfiguration(config);
        QVPluginScan::scanPlugins(application);
    }
    // Dereferences the configured folder, which SetUp has filled in.
    std::string builtIn(const std::string& relative) const { return *config.builtInPlugInsFolder + "/" + relative; }
    std::vector<std::string> pluginTags(const QVApplication& application) const
    {
        std::vector<std::string> tags;
        // The cast holds because the plug-ins scanned here come from FakeLoader, which creates
        // RecordingPlugin objects.
        for (const auto& plugin : application.plugins)
            tags.push_back(static_cast<RecordingPlugin&>(*plugin).tag);
        return tags;
    }

    TempFolder temp;
    std::shared_ptr<FakeLoader> loader;
    QVPluginScanConfiguration config;
    std::vector<std::string> effectCalls;
};

// The built-in folder is walked into subfolders but not into a bundle: Inner.qvb inside B.qvb is
// not opened, nor is the folder without the extension. The empty library path is skipped, which
// leaves 3 built-in paths and 2 x 5 named ones.
TEST_F(QVPluginScanTest, BuiltInFolderFirstThenNamedBundlesOfEachLibraryPath)
{
    temp.make("BuiltIn/B.qvb/Inner.qvb");
    temp.make("BuiltIn/Sub/A.qvb");
    temp.make("BuiltIn/C.qvb");
    temp.make("BuiltIn/NotABundle");
    config.libraryPaths = {"/lib/one", "", "/lib/two"};
    QVApplication application;
    scan(application);

    std::vector<std::string> expected{builtIn("B.qvb"), builtIn("C.qvb"), builtIn("Sub/A.qvb")};
    for (const char* folder : {"/lib/one", "/lib/two"})
        for (const std::string& name : QVPluginScan::namedBundles())
            expected.push_back(std::string(folder) + "/" + name);
    EXPECT_EQ(loader->opened, expected);
    EXPECT_EQ(QVPluginScan::namedBundles(),
              (std::vector<std::string>{"Behaviors.qvb", "Particles.qvb", "Text.qvb", "Navigator.qvb", "Verdala.qvb"}));
}

// Behaviors is taken from the built-in folder, so the copy in /lib/one is passed over. Text fails
// its preflight in /lib/one without claiming its identifier, so the one in /lib/two is loaded.
// Verdala comes later in the name order with the same identifier as Text and is passed over.
TEST_F(QVPluginScanTest, OnePrincipalObjectPerIdentifierFromTheFirstPathThatPassesThePreflight)
{
    temp.make("BuiltIn/Behaviors.qvb");
    config.libraryPaths = {"/lib/one", "/lib/two"};
    loader->bundles = {
        {builtIn("Behaviors.qvb"), {"com.orvane.behaviors"}},
        {"/lib/one/Behaviors.qvb", {"com.orvane.behaviors"}},
        {"/lib/one/Text.qvb", {"com.orvane.text", /*preflight*/ false}},
        {"/lib/two/Text.qvb", {"com.orvane.text"}},
        {"/lib/two/Verdala.qvb", {"com.orvane.text"}},
        {"/lib/two/Particles.qvb", {"", true}}, // no identifier: refused
    };
    QVApplication application;
    scan(application);
    EXPECT_EQ(pluginTags(application),
              (std::vector<std::string>{builtIn("Behaviors.qvb"), "/lib/two/Text.qvb"}));
}

// A bundle without a principal object still claims its identifier: the Navigator in /lib/two could
// create one, yet is not used because /lib/one came first.
TEST_F(QVPluginScanTest, IdentifierIsRecordedAlsoWithoutPrincipalObject)
{
    config.libraryPaths = {"/lib/one", "/lib/two"};
    loader->bundles = {
        {"/lib/one/Navigator.qvb", {"com.orvane.navigator", true, /*principal*/ false}},
        {"/lib/two/Navigator.qvb", {"com.orvane.navigator"}},
        {"/lib/two/Verdala.qvb", {"com.orvane.verdala"}},
    };
    QVApplication application;
    scan(application);
    EXPECT_EQ(pluginTags(application), (std::vector<std::string>{"/lib/two/Verdala.qvb"}));

    // Loading one bundle directly, with a set of its own, shows the identifier being recorded
    // although no plug-in results.
    std::set<std::string> loaded;
    QVPluginScan::loadBundleAtPath(application, "/lib/one/Navigator.qvb", loaded);
    EXPECT_EQ(loaded, (std::set<std::string>{"com.orvane.navigator"}));
}

TEST_F(QVPluginScanTest, FinishingReachesEveryPrincipalObjectInLoadOrder)
{
    QVApplication application;
    application.FinishInitializingPlugins(); // none: nothing happens
    EXPECT_TRUE(loader->finished.empty());

    config.libraryPaths = {"/lib"};
    loader->bundles = {
        {"/lib/Verdala.qvb", {"v"}},
        {"/lib/Behaviors.qvb", {"b"}},
        {"/lib/Text.qvb", {"t"}},
    };
    // The table names Verdala first, but the load order follows the fixed name list: Behaviors,
    // Text, Verdala.
    scan(application);
    application.FinishInitializingPlugins();
    EXPECT_EQ(loader->finished,
              (std::vector<std::string>{"/lib/Behaviors.qvb", "/lib/Text.qvb", "/lib/Verdala.qvb"}));
}

// The effect loader must be told about host properties, folders and external content before it
// scans and registers, so the index of each call is checked along with its text.
TEST_F(QVPluginScanTest, EffectLoaderIsConfiguredInOrderAndTheManagerKept)
{
    config.libraryPaths = {"/lib/one", "/lib/two"};
    QVDefaultEffectPlugInManager manager;
    config.effectManager = &manager;
    // Any non-null address will do here: the recorded call merely tells that an object was set.
    const int hostProperties = 0;
    config.hostPropertiesAPI = &hostProperties;
    QVApplication application;
    scan(application);

    ASSERT_EQ(effectCalls.size(), 6u);
    EXPECT_EQ(effectCalls[0], "setHostPropertiesAPI(set)");
    // Compared by prefix, as the folder that follows depends on where the test program runs.
    EXPECT_EQ(effectCalls[1].rfind("setAppPlugInsPath(", 0), 0u);
    EXPECT_EQ(effectCalls[2], "setDyldLibPathList(/lib/one:/lib/two)");
    EXPECT_EQ(effectCalls[3], "setSupportExternalContent(1)");
    EXPECT_EQ(effectCalls[4], "setDyldRootPaths()");
    EXPECT_EQ(effectCalls[5], "scanAndRegisterPlugIns()");
    EXPECT_EQ(manager.calls(), (std::vector<std::string>{"registerAPIObject(FxHostPropertiesAPI, 1)"}));
    EXPECT_EQ(application.effectPlugInRegistry, static_cast<void*>(&manager));
}

// The variable holds four entries: a 0777 folder, an empty one, the good folder and a 0770 one.
// The good one alone survives, and it comes after the configured path.
TEST_F(QVPluginScanTest, EnvironmentFolderWritableByOthersIsRefused)
{
    const std::string good = temp.make("good");
    const std::string open = temp.make("open", fs::perms(0777));
    const std::string groupWritable = temp.make("group", fs::perms(0770));
    ScopedEnv libraryPath("DYLD_LIBRARY_PATH", open + "::" + good + ":" + groupWritable);
    // Cleared so that a value from the surrounding environment cannot add folders.
    ScopedEnv rootPath("DYLD_ROOT_PATH", std::nullopt);
    config.useEnvironmentPaths = true;
    config.libraryPaths = {"/configured"};

    // Must exist before the scan, so the refusals logged during it are captured.
    rt::LogCapture log;
    QVApplication application;
    scan(application);

    EXPECT_TRUE(log.contains("Plug-in folder refused (writable by group or others): " + open));
    EXPECT_TRUE(log.contains("Plug-in folder refused (writable by group or others): " + groupWritable));
    std::vector<std::string> expected;
    for (const std::string& folder : {std::string("/configured"), good})
        for (const std::string& name : QVPluginScan::namedBundles())
            expected.push_back(folder + "/" + name);
    EXPECT_EQ(loader->opened, expected);
    EXPECT_EQ(effectCalls[2], "setDyldLibPathList(/configured:" + good + ")");
}

/// An effect loader and an effect manager that keep the host-properties
/// object they are handed.
class HostPropertiesLoader : public QVDefaultEffectPlugInLoader {
public:
    // `seen` points to a variable of the test, where the address stays readable after the scan has
    // finished with the loader.
    explicit HostPropertiesLoader(const void** seen) : _seen(seen) {}
    void setHostPropertiesAPI(const void* api) override
    {
        *_seen = api;
        QVDefaultEffectPlugInLoader::setHostPropertiesAPI(api);
    }

private:
    const void** _seen;
};

class HostPropertiesManager : public QVEffectPlugInManager {
public:
    void registerAPIObject(const void* api, const std::string& protocol, int version) override
    {
        // Protocol and version are joined into one text, for example "FxHostPropertiesAPI 1", so
        // one comparison covers both.
        registered.push_back({api, protocol + " " + std::to_string(version)});
    }
    std::vector<std::pair<const void*, std::string>> registered;
};

// With no configured object, loader and manager must both receive the same shared instance;
// comparing addresses proves it, where the call texts would show no more than that something was
// set.
TEST_F(QVPluginScanTest, WithoutAnObjectOfItsOwnTheScanHandsOnTheSharedHostProperties)
{
    const void* handedToLoader = nullptr;
    config.effectLoaderFactory = [&handedToLoader] { return std::make_unique<HostPropertiesLoader>(&handedToLoader); };
    HostPropertiesManager manager;
    config.effectManager = &manager;
    config.hostPropertiesAPI = nullptr;
    QVApplication application;
    scan(application);

    const void* shared = &QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI();
    EXPECT_EQ(handedToLoader, shared);
    ASSERT_EQ(manager.registered.size(), 1u);
    EXPECT_EQ(manager.registered[0].first, shared);
    EXPECT_EQ(manager.registered[0].second, "FxHostPropertiesAPI 1");
    EXPECT_EQ(application.effectPlugInRegistry, static_cast<void*>(&manager));
}

// The same folder is named in both environment variables. An application that is not hosted
// searches it for bundles once, through the library path, and passes it on as a root path; a
// hosted one ignores both variables.
TEST_F(QVPluginScanTest, AHostedApplicationSearchesOnlyTheConfiguredFolders)
{
    const std::string good = temp.make("good");
    ScopedEnv libraryPath("DYLD_LIBRARY_PATH", good);
    ScopedEnv rootPath("DYLD_ROOT_PATH", good);
    config.useEnvironmentPaths = true;
    config.libraryPaths = {"/configured"};
    struct Case {
        bool hosted;
        std::vector<std::string> folders;
        std::string libraryPaths, rootPaths;
    };
    const Case cases[] = {
        {false, {"/configured", good}, "setDyldLibPathList(/configured:" + good + ")", "setDyldRootPaths(" + good + ")"},
        {true, {"/configured"}, "setDyldLibPathList(/configured)", "setDyldRootPaths()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hosted ? "hosted" : "not hosted");
        // Loader and effect call list belong to the fixture, so both are emptied or the second
        // case would see the first one's entries.
        loader->opened.clear();
        effectCalls.clear();
        QVApplication application;
        application.hosted = c.hosted;
        scan(application);

        std::vector<std::string> expected;
        for (const std::string& folder : c.folders)
            for (const std::string& name : QVPluginScan::namedBundles())
                expected.push_back(folder + "/" + name);
        EXPECT_EQ(loader->opened, expected);
        ASSERT_EQ(effectCalls.size(), 6u);
        EXPECT_EQ(effectCalls[2], c.libraryPaths);
        EXPECT_EQ(effectCalls[4], c.rootPaths);
    }
}

// Without a main bundle of its own (a host process), the application
// plug-ins folder is the PlugIns folder of the first of the five folders
// above the framework's bundle that opens as a bundle and has one.
TEST_F(QVPluginScanTest, WithoutAMainBundleThePlugInsFolderIsFoundAboveTheFrameworkBundle)
{
    // The Info.json is what lets a folder open as a bundle. Folders in between, such as a and b,
    // get none, so the search has to pass over them.
    const auto makeBundle = [this](const std::string& relative, bool withPlugIns) {
        const std::string folder = temp.make(relative);
        std::ofstream(folder + "/Info.json") << R"({"Identifier": "org.plexa.test.)" << fs::path(folder).filename().string()
                                             << R"("})";
        if (withPlugIns)
            temp.make(relative + "/PlugIns");
        return folder;
    };
    struct Case {
        const char* what;
        const char* frameworkBundle; // below Host.app
        bool found;
    };
    // Counting upwards from Host.app/a/b/Talvex.bundle gives b, a, Host.app, which is three. With
    // a/b/c/d in between Host.app is the fifth folder and still found; one more level makes it the
    // sixth and out of reach.
    const Case cases[] = {
        {"three folders up", "Host.app/a/b/Talvex.bundle", true},
        {"five folders up", "Host.app/a/b/c/d/Talvex.bundle", true},
        {"six folders up", "Host.app/a/b/c/d/e/Talvex.bundle", false},
    };
    // The main bundle is process-wide, so it is kept here and put back after the loop.
    const std::shared_ptr<rt::Bundle> previousMain = rt::Bundle::mainBundle();
    rt::Bundle::setMainBundle(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string host = makeBundle("Host.app", true);
        const std::string framework = makeBundle(c.frameworkBundle, false);
        effectCalls.clear();
        QVApplication application;
        application.frameworkBundle = rt::Bundle::open(framework);
        ASSERT_NE(application.frameworkBundle, nullptr);
        scan(application);

        ASSERT_GE(effectCalls.size(), 2u);
        EXPECT_EQ(effectCalls[1], c.found ? "setAppPlugInsPath(" + host + "/PlugIns)" : "setAppPlugInsPath(none)");
        // Removing the whole host gives the next case a tree without the folders of this one.
        fs::remove_all(host);
    }
    rt::Bundle::setMainBundle(previousMain);
}

// The scan is timed in milliseconds, under "Plexa Effect" inside a host
// editing application and under "General" otherwise.
TEST_F(QVPluginScanTest, TheScanIsTimedUnderTheCategoryOfItsHost)
{
    // Measuring is enabled just around the scan, and a new log capture per round keeps the other
    // category's line out of the result.
    for (const bool hosted : {false, true}) {
        SCOPED_TRACE(hosted ? "hosted" : "not hosted");
        QVApplication application;
        application.hosted = hosted;
        RBPMR::setEnabled(true);
        rt::LogCapture log;
        scan(application);
        RBPMR::setEnabled(false);

        const std::string prefix =
            std::string("PMR [") + (hosted ? "Plexa Effect" : "General") + "] QVApplication::ScanPlugins: ";
        bool reported = false;
        // The duration varies, so a line counts when it starts with the prefix and names the unit
        // somewhere after it.
        for (const std::string& line : log.messages())
            if (line.rfind(prefix, 0) == 0 && line.find(" milliseconds") != std::string::npos)
                reported = true;
        EXPECT_TRUE(reported) << "no timer line " << prefix;
    }
}

// An exception thrown while a principal object initialises leaves the scan,
// and with it the application's start-up: no later bundle is opened, the
// bundles loaded before it stay, and the scan's timer is still reported.
TEST_F(QVPluginScanTest, APrincipalObjectThatThrowsEndsTheScanAndTheStartUpWithTheTimerReported)
{
    temp.make("BuiltIn/A.qvb");
    temp.make("BuiltIn/B.qvb");
    temp.make("BuiltIn/C.qvb");
    config.libraryPaths = {"/lib/one"};
    loader->bundles = {
        {builtIn("A.qvb"), {"com.orvane.a"}},
        {builtIn("B.qvb"), {"com.orvane.b", true, true, /*principalThrows*/ true}},
        {builtIn("C.qvb"), {"com.orvane.c"}},
        {"/lib/one/Behaviors.qvb", {"com.orvane.behaviors"}},
    };
    for (const bool throughInitialize : {false, true}) {
        SCOPED_TRACE(throughInitialize ? "initialize" : "scanPlugins");
        loader->opened.clear();
        QVPluginScan::setConfiguration(config);
        QVApplication application;
        application.noUI = true;
        std::vector<QVApplication::StartupStep> steps;
        // Collects the start-up steps as they are reported, so the last one shows how far
        // initialize() came.
        application.setStartupObserver([&](QVApplication::StartupStep step) { steps.push_back(step); });
        RBPMR::setEnabled(true);
        rt::LogCapture log;
        if (throughInitialize) {
            // Points the global at this application for the start-up and clears it again right
            // after, since the object ends with this round of the loop.
            theApp = &application;
            EXPECT_THROW(application.initialize(), std::runtime_error);
            theApp = nullptr;
            ASSERT_FALSE(steps.empty());
            EXPECT_EQ(steps.back(), QVApplication::StartupStep::uiComponents)
                << "the plug-ins step is never reached";
        } else {
            EXPECT_THROW(QVPluginScan::scanPlugins(application), std::runtime_error);
        }
        RBPMR::setEnabled(false);

        EXPECT_EQ(loader->opened, (std::vector<std::string>{builtIn("A.qvb"), builtIn("B.qvb")}))
            << "nothing is opened after the bundle that threw";
        EXPECT_EQ(pluginTags(application), (std::vector<std::string>{builtIn("A.qvb")}));
        // The identifier of B is absent: a bundle whose principal object threw is not listed among
        // the application's bundles.
        EXPECT_EQ(application.pluginBundleIdentifiers, (std::vector<std::string>{"com.orvane.a"}));
        EXPECT_EQ(application.effectPlugInRegistry, nullptr) << "the scan's last step does not run";
        const std::string prefix = "PMR [General] QVApplication::ScanPlugins: ";
        // Counted rather than flagged, because a second report during unwinding would be wrong as
        // well.
        int reported = 0;
        for (const std::string& line : log.messages())
            if (line.rfind(prefix, 0) == 0 && line.find(" milliseconds") != std::string::npos)
                ++reported;
        EXPECT_EQ(reported, 1) << "the timer is stopped and reported once";
    }
}

} // namespace
