/*
 * Builds plug-in bundles in temporary folders and takes them through opening, preflight and
 * loading, checking what is accepted, what is refused and with which message. Opening judges the
 * folders and Info.json, preflight judges the shared object itself, and load hands out the entry
 * function. Identifiers recorded as loaded are shared by the whole process, so the fixture forgets
 * the test identifier around each test. Whether code is really mapped is asked of the dynamic
 * loader, independently of what the bundle reports.
 */
#include <runtime/FileSystem.h>
#include <runtime/Log.h>
#include <runtime/PluginBundle.h>
#include <runtime/detail/PluginBundleChecks.h>

#include "platform/runtime/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using rt::PluginBundle;
using rt::test::TempFolder;

constexpr int kPrincipalMagic = 0x51564221; // see fixtures/TestPlugin

// The defaults describe a bundle that loads; a test changes the one field it wants to be wrong.
struct BundleSpec {
    std::string identifier = "com.orvane.plexa.test.plugin";
    int abi = rt::kPluginABIVersion;
    std::string entry = "plexaTestPluginEntry";
    std::string library = "TestPlugin.so";
};

// Lays out "<folder>/<name>.qvb" with the test plug-in's shared object and an
// Info.json from `spec`, with safe permissions set explicitly.
std::string makeBundle(const std::string& folder, const std::string& name, const BundleSpec& spec = {})
{
    const std::string bundle = folder + "/" + name + ".qvb";
    // The mode is set afterwards because the process umask shapes new folders: under umask 0002
    // this one would come out as 0775, group-writable, and be refused by open.
    std::filesystem::create_directories(bundle);
    ::chmod(bundle.c_str(), 0755);
    // The values go into the JSON text unescaped, so the strings in `spec` must not contain quotes
    // or backslashes.
    TempFolder::writeFile(bundle + "/Info.json", "{\n  \"Identifier\": \"" + spec.identifier +
                                                     "\",\n  \"ABIVersion\": " + std::to_string(spec.abi) +
                                                     ",\n  \"EntrySymbol\": \"" + spec.entry +
                                                     "\",\n  \"Library\": \"" + spec.library + "\"\n}\n");
    ::chmod((bundle + "/Info.json").c_str(), 0644);
    // A name leading out of the bundle goes into Info.json only. Copying to it would write the
    // shared object beside the bundle or to a path below it that does not exist.
    if (spec.library.find("..") == std::string::npos && spec.library[0] != '/') {
        const std::string library = bundle + "/" + spec.library;
        // Throws if the target exists, so the same name cannot be laid out twice in one folder.
        std::filesystem::copy_file(PLEXA_TEST_PLUGIN_LIBRARY, library);
        ::chmod(library.c_str(), 0755);
    }
    return bundle;
}

// What the plug-in scan does with one bundle path: open, skip a known
// identifier, preflight, make the principal object, record the identifier.
void loadBundleAtPath(const std::string& path, int* host, std::vector<void*>& principals)
{
    auto bundle = PluginBundle::open(path);
    // Asked before the preflight, because the preflight maps the library; a duplicate is thus
    // dropped with its code unopened.
    if (!bundle || PluginBundle::isLoaded(bundle->identifier()))
        return;
    if (!bundle->preflight())
        return;
    PluginBundle::EntryFunction entry = bundle->load();
    // A failed assertion leaves only this function, not the test that called it, so a scan over
    // several paths goes on with the next one.
    ASSERT_NE(entry, nullptr);
    if (void* principal = entry(host))
        principals.push_back(principal);
    // Reached only after a successful preflight and load, so a failing copy does not block a later
    // one with the same identifier. It is recorded even if the entry returned null.
    PluginBundle::recordLoaded(bundle->identifier());
}

bool libraryIsMapped(const std::string& path)
{
    // RTLD_NOLOAD yields a handle only if the library is already mapped and does not load it. A
    // handle obtained this way still counts as a reference, so it must be closed, or the probe
    // itself would keep the library mapped.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

// Captures messages with their levels (LogCapture keeps only the text).
class LevelCapture {
public:
    // The installed sink points at this object, which must therefore stay in place until its
    // destructor has put the previous sink and level back. Several captures have to end in reverse
    // order of their creation, as scopes do.
    LevelCapture() : _previousLevel(rt::Log::minimumLevel())
    {
        _previous = rt::Log::setSink([this](rt::LogLevel level, const std::string& message) {
            _messages.emplace_back(level, message);
        });
        // Some refusals are logged at debug level only and have to get through for the tests to
        // see them.
        rt::Log::setMinimumLevel(rt::LogLevel::Debug);
    }
    ~LevelCapture()
    {
        rt::Log::setSink(std::move(_previous));
        rt::Log::setMinimumLevel(_previousLevel);
    }
    // Only read after the captured calls returned, on the same thread.
    const std::vector<std::pair<rt::LogLevel, std::string>>& messages() const { return _messages; }

private:
    std::vector<std::pair<rt::LogLevel, std::string>> _messages;
    rt::Log::Sink _previous;
    rt::LogLevel _previousLevel;
};

class PluginBundleTest : public ::testing::Test {
protected:
    // Done before and after the test: an identifier left behind would make loadBundleAtPath skip
    // every bundle with the default spec.
    void SetUp() override { PluginBundle::forgetLoaded(BundleSpec().identifier); }
    void TearDown() override { PluginBundle::forgetLoaded(BundleSpec().identifier); }

    TempFolder temp;
};

TEST_F(PluginBundleTest, readsItsInfo)
{
    const std::string path = makeBundle(temp.path(), "Sample");
    const auto bundle = PluginBundle::open(path);
    ASSERT_TRUE(bundle);
    // The bundle reports its resolved path, so the expected value is resolved too, in case the
    // temporary folder is reached through a link.
    EXPECT_EQ(bundle->path(), rt::FileSystem::resolvePath(path));
    EXPECT_EQ(bundle->identifier(), "com.orvane.plexa.test.plugin");
    EXPECT_EQ(bundle->abiVersion(), 1);
    EXPECT_EQ(bundle->entrySymbol(), "plexaTestPluginEntry");
    EXPECT_EQ(bundle->libraryPath(), bundle->path() + "/TestPlugin.so");
    // Opening has read the info file but loaded no code.
    EXPECT_FALSE(bundle->isCodeLoaded());
}

TEST_F(PluginBundleTest, loadsOncePerIdentifier)
{
    // Scan order: a copy that fails the preflight, the first good copy, a
    // second good copy under the same identifier.
    BundleSpec wrongAbi;
    // The host's version is 1, so 2 makes the preflight fail while open still succeeds.
    wrongAbi.abi = 2;
    const std::string failing = makeBundle(temp.mkdir("a"), "Sample", wrongAbi);
    const std::string first = makeBundle(temp.mkdir("b"), "Sample");
    const std::string second = makeBundle(temp.mkdir("c"), "Sample");

    // Passed to the entry function as its host; the plug-in counts its calls there.
    int entryCalls = 0;
    std::vector<void*> principals;
    for (const std::string& path : {failing, first, second})
        loadBundleAtPath(path, &entryCalls, principals);

    // The first copy stops at the preflight and is not recorded, the second is loaded and
    // recorded, and the third stops at isLoaded. That leaves one call and one principal object.
    EXPECT_EQ(entryCalls, 1);
    ASSERT_EQ(principals.size(), 1u);
    EXPECT_EQ(*static_cast<int*>(principals[0]), kPrincipalMagic);
    EXPECT_TRUE(PluginBundle::isLoaded("com.orvane.plexa.test.plugin"));
    EXPECT_TRUE(libraryIsMapped(rt::FileSystem::resolvePath(first + "/TestPlugin.so")));
    EXPECT_FALSE(libraryIsMapped(rt::FileSystem::resolvePath(second + "/TestPlugin.so")))
        << "the second copy is passed over before its code is opened";
}

TEST_F(PluginBundleTest, libraryStaysOnlyOnceItsEntryWentOut)
{
    // Two separate copies of the file, so that the loader tracks them apart and one's mapping
    // cannot hide the other's.
    const std::string preflightOnly = makeBundle(temp.mkdir("p"), "Sample");
    const std::string loaded = makeBundle(temp.mkdir("l"), "Sample");
    const std::string preflightLibrary = rt::FileSystem::resolvePath(preflightOnly + "/TestPlugin.so");
    const std::string loadedLibrary = rt::FileSystem::resolvePath(loaded + "/TestPlugin.so");
    {
        // The inner scope destroys the bundle before the next probe, since the question is what
        // remains mapped after the bundle is gone.
        auto bundle = PluginBundle::open(preflightOnly);
        ASSERT_TRUE(bundle && bundle->preflight());
        EXPECT_TRUE(libraryIsMapped(preflightLibrary));
    }
    EXPECT_FALSE(libraryIsMapped(preflightLibrary)) << "nothing was made from it: closed again";
    {
        auto bundle = PluginBundle::open(loaded);
        ASSERT_TRUE(bundle);
        // From here on the caller may hold code from the library, so the bundle's end must not
        // unmap it.
        ASSERT_NE(bundle->load(), nullptr);
        EXPECT_TRUE(bundle->isCodeLoaded());
    }
    EXPECT_TRUE(libraryIsMapped(loadedLibrary)) << "its objects may still run its code";
}

// Refusals. Each case damages one bundle; `atOpen` says whether open
// already refuses it or only the preflight does.
TEST_F(PluginBundleTest, refusals)
{
    struct Case {
        const char* name;
        BundleSpec spec;
        // Run once the bundle is laid out, with the bundle path and its parent folder. Null where
        // the spec alone is the damage.
        std::function<void(const std::string& bundle, const std::string& parent)> damage;
        bool atOpen;
        // May contain "<bundle>" and "<parent>", as the real paths are known only when the case
        // runs.
        std::string reason; // preflight reason, or the end of the warning when refused at open
        bool warned;        // logged as a warning (else at debug level)
    };
    const BundleSpec good;
    BundleSpec abi2 = good;
    abi2.abi = 2;
    BundleSpec noSymbol = good;
    noSymbol.entry = "noSuchEntry";
    BundleSpec dotDot = good;
    dotDot.library = "../TestPlugin.so";
    BundleSpec absolute = good;
    absolute.library = "/usr/lib/x86_64-linux-gnu/libc.so.6";

    // Open already refuses wrong modes on the bundle, its parent or Info.json, and library names
    // that lead outside by their text alone. What needs a look at the shared object, such as its
    // mode, a link, a missing file or symbol, is found by the preflight, as is the ABI version.
    const std::vector<Case> cases = {
        {"group-writable bundle folder", good,
         [](const std::string& b, const std::string&) { ::chmod(b.c_str(), 0775); }, true,
         "<bundle> is writable by group or others", true},
        {"other-writable parent folder", good,
         [](const std::string&, const std::string& p) { ::chmod(p.c_str(), 0777); }, true,
         "<parent> is writable by group or others", true},
        {"writable info file", good,
         [](const std::string& b, const std::string&) { ::chmod((b + "/Info.json").c_str(), 0666); }, true,
         "<bundle>/Info.json is writable by group or others", true},
        {"group-writable shared object", good,
         [](const std::string& b, const std::string&) { ::chmod((b + "/TestPlugin.so").c_str(), 0775); }, false,
         "<bundle>/TestPlugin.so is writable by group or others", true},
        {"library name with ../", dotDot, nullptr, true,
         "the library name \"../TestPlugin.so\" leads outside the bundle folder", true},
        {"absolute library name", absolute, nullptr, true,
         "the library name \"/usr/lib/x86_64-linux-gnu/libc.so.6\" leads outside the bundle folder", true},
        {"library linked to outside", good,
         [](const std::string& b, const std::string& p) {
             // The link is relative to the bundle folder and so reaches the moved file in the
             // parent. The target is still a working library, which leaves its place as the only
             // ground for refusal.
             std::filesystem::rename(b + "/TestPlugin.so", p + "/Elsewhere.so");
             ::symlink("../Elsewhere.so", (b + "/TestPlugin.so").c_str());
         },
         false, "the library name \"TestPlugin.so\" leads outside the bundle folder", true},
        {"wrong ABI version", abi2, nullptr, false, "ABI version 2 does not match the host's 1", false},
        {"missing entry symbol", noSymbol, nullptr, false, "the entry symbol \"noSuchEntry\" is missing", false},
        {"missing library", good,
         [](const std::string& b, const std::string&) { std::filesystem::remove(b + "/TestPlugin.so"); }, false,
         "the library <bundle>/TestPlugin.so does not exist", false},
    };
    for (const Case& c : cases) {
        TempFolder local;
        // Resolved because the messages name resolved paths and are compared in full.
        const std::string parent = rt::FileSystem::resolvePath(local.mkdir("plugins"));
        ::chmod(parent.c_str(), 0755);
        const std::string bundlePath = rt::FileSystem::resolvePath(makeBundle(parent, "Sample", c.spec));
        if (c.damage)
            c.damage(bundlePath, parent);
        // Puts the real paths into a reason, so "<parent> is writable by group or others" begins
        // with the plug-ins folder. The search restarts from the beginning after each replacement
        // and ends because the inserted paths do not contain the placeholder.
        auto expand = [&](std::string text) {
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"<bundle>", bundlePath},
                                           std::pair<std::string, std::string>{"<parent>", parent}})
                for (auto at = text.find(from); at != std::string::npos; at = text.find(from))
                    text.replace(at, from.size(), to);
            return text;
        };
        const std::string reason = expand(c.reason);

        // Set up only after the damage is done and compared as a whole list, so exactly one
        // message, at the right level, may come from the refusal.
        LevelCapture log;
        auto bundle = PluginBundle::open(bundlePath);
        const std::string logged = "Refusing the plug-in bundle " + bundlePath + ": " + reason;
        if (c.atOpen) {
            EXPECT_FALSE(bundle) << c.name;
            EXPECT_EQ(log.messages(), (std::vector<std::pair<rt::LogLevel, std::string>>{
                                          {rt::LogLevel::Warning, logged}}))
                << c.name;
            // No bundle exists after a refusal at open, so the preflight checks below do not
            // apply.
            continue;
        }
        ASSERT_TRUE(bundle) << c.name;
        std::string why;
        EXPECT_FALSE(bundle->preflight(&why)) << c.name;
        EXPECT_EQ(why, reason) << c.name;
        // Unsafe files are worth a warning; other failures are a normal
        // outcome of a scan and only logged for debugging.
        EXPECT_EQ(log.messages(), (std::vector<std::pair<rt::LogLevel, std::string>>{
                                      {c.warned ? rt::LogLevel::Warning : rt::LogLevel::Debug, logged}}))
            << c.name;
        // Load must refuse as well, even when the caller ignores the preflight's result.
        EXPECT_EQ(bundle->load(), nullptr) << c.name;
        EXPECT_FALSE(PluginBundle::isLoaded(bundle->identifier())) << c.name;
    }
}

TEST_F(PluginBundleTest, fileOwnedByAnotherUserIsRefused)
{
    const std::string parent = temp.mkdir("plugins");
    const std::string bundlePath = makeBundle(parent, "Sample");
    const std::string library = bundlePath + "/TestPlugin.so";
    const std::string refusal = library + " is owned by neither the current user nor root";
    std::string why;
    // Only root may give a file to another user, so the two branches reach the same refusal by
    // different ways.
    if (::geteuid() == 0) {
        // As root the file can really be given away: the whole preflight
        // refuses it.
        ASSERT_EQ(::chown(library.c_str(), 65534, 65534), 0);
        // Still opens, because only the shared object changed hands and its owner is looked at in
        // the preflight.
        auto bundle = PluginBundle::open(bundlePath);
        ASSERT_TRUE(bundle);
        rt::LogCapture log;
        EXPECT_FALSE(bundle->preflight(&why));
        EXPECT_EQ(why, refusal);
    } else {
        // Otherwise the file is ours, and the check is asked on behalf of
        // another user.
        EXPECT_TRUE(rt::detail::checkPluginEntry(library, false, ::geteuid(), why)) << why;
        // Only the asking user differs from the call above: if the file belongs to 1000, the check
        // runs for 1001, and the owner is then neither that user nor root.
        EXPECT_FALSE(rt::detail::checkPluginEntry(library, false, ::geteuid() + 1, why));
        EXPECT_EQ(why, refusal);
    }
    // A root-owned file is trusted on behalf of any user.
    why.clear();
    EXPECT_TRUE(rt::detail::checkPluginEntry("/", true, ::geteuid() + 1, why)) << why;
}

TEST_F(PluginBundleTest, damagedInfoIsRefused)
{
    struct Case {
        const char* info;
        const char* warning;
    };
    // Each text has one defect: a missing key, a version given as a string, which is not
    // converted, a symbol with a space in it, or an early end. The named library does not exist
    // either, but the info is refused first.
    const Case cases[] = {
        {R"({"ABIVersion": 1, "EntrySymbol": "e", "Library": "l.so"})",
         "Info.json needs \"Identifier\" (a non-empty string)"},
        {R"({"Identifier": "x", "ABIVersion": "1", "EntrySymbol": "e", "Library": "l.so"})",
         "Info.json needs \"ABIVersion\" (an integer)"},
        {R"({"Identifier": "x", "ABIVersion": 1, "EntrySymbol": "bad name", "Library": "l.so"})",
         "Info.json needs \"EntrySymbol\" (a C function name)"},
        {R"({"Identifier": "x", "ABIVersion": 1, "EntrySymbol": "e"})", "Info.json needs \"Library\" (a file name)"},
        {R"({"Identifier": "x",)", "Info.json: line 1: unexpected end of input"},
    };
    for (const Case& c : cases) {
        TempFolder local;
        // The modes are set as for a good bundle, so that the refusal comes from the contents of
        // Info.json and not from its permissions.
        const std::string bundlePath = local.mkdir("Damaged.qvb");
        ::chmod(bundlePath.c_str(), 0755);
        TempFolder::writeFile(bundlePath + "/Info.json", c.info);
        ::chmod((bundlePath + "/Info.json").c_str(), 0644);
        rt::LogCapture log;
        EXPECT_FALSE(PluginBundle::open(bundlePath)) << c.info;
        EXPECT_TRUE(log.contains(c.warning)) << c.info << " → " << (log.messages().empty() ? "" : log.messages()[0]);
    }
    rt::LogCapture log;
    // Neither a missing folder nor one without Info.json counts as a damaged bundle: open returns
    // nothing and logs nothing, unlike in the cases above.
    EXPECT_FALSE(PluginBundle::open(temp / "Nothing.qvb"));
    EXPECT_FALSE(PluginBundle::open(temp.mkdir("NoInfo.qvb")));
    EXPECT_TRUE(log.messages().empty()) << "a path without a bundle is passed over silently";
}

} // namespace
