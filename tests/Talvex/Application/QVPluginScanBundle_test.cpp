// The plug-in scan with real ".qvb" bundles built by the test suite: found in
// the built-in folder and in a library folder named by the environment, loaded
// once per bundle identifier, and their factories reach the registry.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPluginScan.h>

#include <paramlink/QVFactories.h>
#include <runtime/Bundle.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Builds a loadable bundle folder: a copy of the test library plus an Info.json naming it, its
// entry symbol and the given identifier. Several bundles can share one library, since the
// identifier comes from the JSON.
void makeBundle(const fs::path& bundle, const std::string& identifier)
{
    fs::create_directories(bundle);
    // Set explicitly (0755) so the result does not depend on the umask; a folder from the
    // environment that group or others can write to is refused by the scan.
    fs::permissions(bundle, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(PLEXA_TEST_BUNDLE_LIBRARY, bundle / "TestBundle.so", fs::copy_options::overwrite_existing);
    fs::permissions(bundle / "TestBundle.so", fs::perms::owner_all | fs::perms::group_read |
                                                  fs::perms::group_exec | fs::perms::others_read |
                                                  fs::perms::others_exec);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its permissions are changed.
    std::ofstream(bundle / "Info.json") << "{\"Identifier\": \"" << identifier
                                        << "\", \"ABIVersion\": 1, \"EntrySymbol\": \"PlexaTestBundleEntry\", "
                                           "\"Library\": \"TestBundle.so\"}\n";
    fs::permissions(bundle / "Info.json", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                              fs::perms::others_read);
}

} // namespace

// Three bundles in three kinds of folder carry two identifiers, so two plug-ins must result. The
// checks after the scan are non-fatal so that the clean-up at the end still runs.
TEST(QVPluginScanBundle, BundlesLoadOncePerIdentifierAndRegisterTheirFactories)
{
    std::string pattern = (fs::temp_directory_path() / "qvscan-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const fs::path builtIn = root / "PlugIns";
    const fs::path library = root / "lib";
    const fs::path environment = root / "env";
    for (const fs::path& folder : {builtIn, library, environment}) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }
    // Library and environment folders are searched for fixed bundle names, so the bundles placed
    // there must use one of them; the built-in folder accepts any ".qvb" name, here First.qvb.
    const std::string& named = QVPluginScan::namedBundles().front();
    makeBundle(builtIn / "First.qvb", "org.plexa.test.first");
    makeBundle(library / named, "org.plexa.test.first"); // same identifier: passed over
    makeBundle(environment / named, "org.plexa.test.second");

    const char* oldPath = std::getenv("DYLD_LIBRARY_PATH");
    // Copied because the pointer from getenv may become invalid once setenv changes the variable.
    // `oldPath` itself is later used just to tell whether the variable was set.
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("DYLD_LIBRARY_PATH", environment.c_str(), 1);

    // The configuration is static and outlives this test, so the earlier one is kept to be put
    // back.
    const QVPluginScanConfiguration saved = QVPluginScan::configuration();
    QVPluginScanConfiguration configuration;
    configuration.builtInPlugInsFolder = builtIn.string();
    configuration.libraryPaths = {library.string()};
    configuration.useEnvironmentPaths = true;
    QVPluginScan::setConfiguration(configuration);

    QVApplication application(nullptr);
    application.factories = &QVFactories::getInstance();
    QVPluginScan::scanPlugins(application);

    EXPECT_EQ(application.plugins.size(), 2u);
    EXPECT_NE(QVFactories::getInstance().findFactory(KWUUID(0x7E57B0D1, 0x00010002, 0x00030004, 0x00050006)),
              nullptr);
    // Each loaded bundle's resources are found by its identifier, from the
    // folder it was loaded from.
    const std::shared_ptr<rt::Bundle> first = rt::Bundle::bundleWithIdentifier("org.plexa.test.first");
    EXPECT_NE(first, nullptr);
    if (first) {
        // The expected side is made canonical because the temporary directory may be reached
        // through a symbolic link, while the bundle reports its resolved path.
        EXPECT_EQ(fs::path(first->path()), fs::canonical(builtIn / "First.qvb"));
    }
    const std::shared_ptr<rt::Bundle> second = rt::Bundle::bundleWithIdentifier("org.plexa.test.second");
    EXPECT_NE(second, nullptr);
    if (second) {
        EXPECT_EQ(fs::path(second->path()), fs::canonical(environment / named));
    }
    // The bundle registry is process-wide; the entries go before their folders are deleted, so
    // later tests don't find bundles whose files are gone.
    rt::Bundle::unregisterBundle("org.plexa.test.first");
    rt::Bundle::unregisterBundle("org.plexa.test.second");

    QVPluginScan::setConfiguration(saved);
    if (oldPath)
        setenv("DYLD_LIBRARY_PATH", savedPath.c_str(), 1);
    else
        unsetenv("DYLD_LIBRARY_PATH");
    // With an error code, a failed removal is ignored instead of throwing out of the test.
    std::error_code error;
    fs::remove_all(root, error);
}
