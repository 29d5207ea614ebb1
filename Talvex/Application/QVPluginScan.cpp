/*
 * Finds plug-in bundles on disk, loads them into the application and starts the effect plug-in
 * loader. scanPlugins drives the work: it takes the stored configuration, builds the folder lists,
 * configures and runs the effect loader, then loads the built-in bundles and the named ones. Both
 * bundle passes end in loadBundleAtPath and share one set of identifiers, so the first bundle with
 * a given identifier wins. The effect manager is handed to the application last; it answers
 * look-ups from added plug-ins first, then from the addonry's records.
 */
#include <Talvex/Application/QVPluginScan.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVExtendaBundlePlugIn.h>
#include <Talvex/Application/QVPlugin.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>

#include <extenda/ADNAddonry.h>
#include <reelbase/RBPMRSimpleTimer.h>
#include <reelbase/Reelbase.h>
#include <runtime/Bundle.h>
#include <runtime/Log.h>
#include <runtime/PluginBundle.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Atomic, so scanCount can be read from another thread without a lock.
std::atomic<int> gScanCount{0};

// A function-local static is built on first use, so the configuration can be set even while other
// files' globals are still being initialised.
std::mutex& configurationMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a bare reference, so callers must hold configurationMutex for as long as they use it.
QVPluginScanConfiguration& storedConfiguration()
{
    static QVPluginScanConfiguration configuration;
    return configuration;
}

// Keeps empty parts: "/a::/b" gives "/a", "" and "/b", and an empty list gives one empty part.
// safeFolders drops them afterwards.
std::vector<std::string> splitAtColons(const std::string& list)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type colon = list.find(':', start);
        parts.push_back(list.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The colon goes before each part but the first, so "/a" and "/b" become "/a:/b" with no
        // trailing colon.
        if (i)
            text += ':';
        text += parts[i];
    }
    return text;
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
// Symbolic links are followed here, unlike in the descent of scanPluginsInDirectory.
bool isFolder(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// The comparison is case-sensitive, so "Text.QVB" does not match. A file named just ".qvb" does
// not either, since the standard library treats such a name as having no extension.
bool hasQVBExtension(const fs::path& path)
{
    return path.extension() == ".qvb";
}

/// Why folder may not be searched for code; empty when it may.
std::string refusalOfFolder(const std::string& folder)
{
    // Links are resolved first, so the mode and owner tested below are those of the real folder
    // rather than of a link to it.
    std::error_code error;
    const fs::path resolved = fs::canonical(folder, error);
    if (error)
        return "no such folder";
    struct stat info {};
    if (::stat(resolved.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "not a folder";
    // One write bit is enough to refuse: mode 0775 fails on the group bit, while 0755 passes.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return "writable by group or others";
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return "owned by another user";
    return std::string();
}

/// The application plug-ins folder handed to the effect loader.
std::optional<std::string> applicationPlugInsFolder(const QVApplication& application)
{
    // The main bundle is preferred, but it must have an identifier and an existing plug-ins
    // folder; otherwise the search goes on from the framework bundle.
    if (std::shared_ptr<rt::Bundle> main = rt::Bundle::mainBundle()) {
        if (!main->identifier().empty() && isFolder(main->builtInPlugInsPath()))
            return main->builtInPlugInsPath();
    }
    if (!application.frameworkBundle)
        return std::nullopt;
    // The framework's own bundles (the built-in OpenEXR tone map).
    if (isFolder(application.frameworkBundle->builtInPlugInsPath()))
        return application.frameworkBundle->builtInPlugInsPath();
    // Climbs from the framework towards an enclosing bundle, trying at most five folders. For a
    // framework at /a/b/c/F the candidates are /a/b/c, /a/b, /a and /.
    fs::path folder = fs::path(application.frameworkBundle->path()).parent_path();
    for (int tries = 0; tries < 5 && !folder.empty(); ++tries) {
        if (std::shared_ptr<rt::Bundle> bundle = rt::Bundle::open(folder.string())) {
            if (!bundle->identifier().empty() && isFolder(bundle->builtInPlugInsPath()))
                return bundle->builtInPlugInsPath();
        }
        // The root is its own parent, so without this stop the remaining tries would open the same
        // folder again.
        if (folder == folder.parent_path())
            break;
        folder = folder.parent_path();
    }
    return std::nullopt;
}

/// Stops and reports the scan's timer however the scan ends.
class ScanTimer {
public:
    // Starting in the constructor and reporting in the destructor covers a scan left by an
    // exception too, such as one thrown by a plug-in's initialisation.
    explicit ScanTimer(bool hosted)
        : _category(hosted ? "Plexa Effect" : "General")
    {
        RBPMRSimpleTimerStart(&_timer);
    }
    ~ScanTimer()
    {
        RBPMRSimpleTimerStopAndReportElapsedTime(&_timer, _category, "QVApplication::ScanPlugins", "milliseconds",
                                                 1000.0);
    }
    // A copy would stop and report the same measurement a second time.
    ScanTimer(const ScanTimer&) = delete;
    ScanTimer& operator=(const ScanTimer&) = delete;

private:
    RBPMRSimpleTimer _timer{};
    const char* _category;
};

// Adapts the runtime's bundle to the interface the scan works with, and owns that bundle for as
// long as the handle lives.
class RuntimeBundleHandle : public QVPluginBundleHandle {
public:
    explicit RuntimeBundleHandle(std::unique_ptr<rt::PluginBundle> bundle)
        : _bundle(std::move(bundle))
    {
    }
    const std::string& identifier() const override { return _bundle->identifier(); }
    bool preflight() override { return _bundle->preflight(); }
    std::shared_ptr<QVPlugin> createPrincipalObject(QVApplication& application) override
    {
        const rt::PluginBundle::EntryFunction entry = _bundle->load();
        if (!entry)
            return nullptr;
        // The entry returns void*, and this cast adjusts no address. A plug-in class with several
        // bases must therefore convert its object to QVPlugin* before returning it. The shared
        // pointer takes ownership at once.
        return std::shared_ptr<QVPlugin>(static_cast<QVPlugin*>(entry(&application)));
    }

private:
    std::unique_ptr<rt::PluginBundle> _bundle;
};

} // namespace

QVPluginBundleHandle::~QVPluginBundleHandle() = default;
QVPluginBundleLoader::~QVPluginBundleLoader() = default;
QVEffectPlugInLoader::~QVEffectPlugInLoader() = default;
QVEffectPlugInManager::~QVEffectPlugInManager() = default;

std::unique_ptr<QVPluginBundleHandle> QVRuntimePluginBundleLoader::open(const std::string& path)
{
    std::unique_ptr<rt::PluginBundle> bundle = rt::PluginBundle::open(path);
    // Duplicates are recognised by identifier, so a bundle without one is treated like a path with
    // no bundle.
    if (!bundle || bundle->identifier().empty())
        return nullptr;
    return std::make_unique<RuntimeBundleHandle>(std::move(bundle));
}

QVDefaultEffectPlugInLoader::QVDefaultEffectPlugInLoader(std::vector<std::string>* sink)
    : _sink(sink)
{
}

void QVDefaultEffectPlugInLoader::record(std::string call)
{
    if (_sink)
        _sink->push_back(call);
    // The sink gets a copy first because this move leaves the text unspecified.
    _calls.push_back(std::move(call));
}

void QVDefaultEffectPlugInLoader::setHostPropertiesAPI(const void* api)
{
    record(api ? "setHostPropertiesAPI(set)" : "setHostPropertiesAPI(none)");
}

void QVDefaultEffectPlugInLoader::setAppPlugInsPath(const std::optional<std::string>& path)
{
    // The path is kept as well as recorded, since scanAndRegisterPlugIns needs it later to build
    // its folder list. This setter must therefore run before the scan.
    _appPlugInsPath = path;
    record("setAppPlugInsPath(" + (path ? *path : std::string("none")) + ")");
}

void QVDefaultEffectPlugInLoader::setDyldLibPathList(const std::vector<std::string>& paths)
{
    record("setDyldLibPathList(" + joined(paths) + ")");
}

void QVDefaultEffectPlugInLoader::setSupportExternalContent(bool support)
{
    record(support ? "setSupportExternalContent(1)" : "setSupportExternalContent(0)");
}

void QVDefaultEffectPlugInLoader::setDyldRootPaths(const std::vector<std::string>& paths)
{
    record("setDyldRootPaths(" + joined(paths) + ")");
}

void QVDefaultEffectPlugInLoader::scanAndRegisterPlugIns()
{
    record("scanAndRegisterPlugIns()");
    // Works on a copy, so the configuration lock is not held while folders are read.
    const QVPluginScanConfiguration config = QVPluginScan::configuration();
    ADNAddonry& addonry = ADNAddonry::sharedAddonry();
    addonry.scanFolders(ADNAddonry::standardFolders(_appPlugInsPath.value_or(std::string()), config.effectPlugInFolders));
    std::string blocked;
    // A configured list replaces the framework's resource; the two are not merged.
    if (config.blockedPlugInsList) {
        blocked = *config.blockedPlugInsList;
    } else if (theApp && theApp->frameworkBundle) {
        blocked = theApp->frameworkBundle->pathForResource("BlockedPlugIns", "json");
    }
    std::string error;
    // A list that cannot be read is logged and does not end the scan. The plug-ins found above
    // stay registered.
    if (!blocked.empty() && !addonry.loadBlockedList(blocked, &error))
        rt::Log::warning("Cannot read the blocked plug-ins list: " + error);
}

QVDefaultEffectPlugInManager& QVDefaultEffectPlugInManager::shared()
{
    static QVDefaultEffectPlugInManager manager;
    return manager;
}

void QVDefaultEffectPlugInManager::registerAPIObject(const void*, const std::string& protocol, int version)
{
    _calls.push_back("registerAPIObject(" + protocol + ", " + std::to_string(version) + ")");
}

std::vector<std::string> QVDefaultEffectPlugInManager::calls() const
{
    return _calls;
}

// Empties the call record alone; known plug-ins are untouched.
void QVDefaultEffectPlugInManager::clear()
{
    _calls.clear();
}

std::shared_ptr<const QVEffectPlugIn> QVEffectPlugInManager::findPlugInWithUUID(const std::string&) const
{
    return nullptr;
}

std::shared_ptr<const QVEffectPlugIn> QVEffectPlugInManager::findPlugInWithClassName(const std::string&) const
{
    return nullptr;
}

void QVDefaultEffectPlugInManager::addPlugIn(std::shared_ptr<const QVEffectPlugIn> plugIn)
{
    // Null is dropped here because the look-ups dereference each stored entry without testing it.
    if (!plugIn)
        return;
    std::lock_guard<std::mutex> lock(_plugInsMutex);
    _plugIns.push_back(std::move(plugIn));
}

// Objects already made for bundle records stay in _bundlePlugIns and can still be found.
void QVDefaultEffectPlugInManager::removeAllPlugIns()
{
    std::lock_guard<std::mutex> lock(_plugInsMutex);
    _plugIns.clear();
}

std::shared_ptr<const QVEffectPlugIn> QVDefaultEffectPlugInManager::findPlugInWithUUID(const std::string& uuid) const
{
    if (uuid.empty())
        return nullptr;
    const auto sameText = [](const std::string& a, const std::string& b) {
        // Sizes are compared first because std::equal, given one end, would read past a shorter
        // second string. The casts matter too: std::tolower is undefined for negative char values.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    {
        std::lock_guard<std::mutex> lock(_plugInsMutex);
        for (const auto& plugIn : _plugIns)
            if (sameText(plugIn->uuid(), uuid))
                return plugIn;
    }
    // The lock was released with the block above. bundlePlugIn takes the same non-recursive mutex,
    // so calling it with the lock held would deadlock.
    return bundlePlugIn(ADNAddonry::sharedAddonry().plugInWithUUID(uuid));
}

std::shared_ptr<const QVEffectPlugIn>
QVDefaultEffectPlugInManager::bundlePlugIn(const std::shared_ptr<const ADNPlugIn>& record) const
{
    if (!record)
        return nullptr;
    std::lock_guard<std::mutex> lock(_plugInsMutex);
    // Records are matched by address, so looking one up by UUID and then by class name gives the
    // same object. The cast holds because this list is filled just below, with
    // QVExtendaBundlePlugIn objects.
    for (const auto& served : _bundlePlugIns)
        if (&static_cast<const QVExtendaBundlePlugIn&>(*served).record() == record.get())
            return served;
    _bundlePlugIns.push_back(std::make_shared<QVExtendaBundlePlugIn>(record));
    return _bundlePlugIns.back();
}

std::shared_ptr<const QVEffectPlugIn>
QVDefaultEffectPlugInManager::findPlugInWithClassName(const std::string& className) const
{
    if (className.empty())
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(_plugInsMutex);
        for (const auto& plugIn : _plugIns)
            if (plugIn->className() == className)
                return plugIn;
    }
    // Reached when no added plug-in matches, so an added one hides a bundle record with the same
    // class name. As above, the mutex must be free here.
    return bundlePlugIn(ADNAddonry::sharedAddonry().plugInWithClassName(className));
}

const std::vector<std::string>& QVPluginScan::namedBundles()
{
    static const std::vector<std::string> names{"Behaviors.qvb", "Particles.qvb", "Text.qvb", "Navigator.qvb",
                                                "Verdala.qvb"};
    return names;
}

void QVPluginScan::setConfiguration(QVPluginScanConfiguration configuration)
{
    std::lock_guard<std::mutex> guard(configurationMutex());
    storedConfiguration() = std::move(configuration);
}

// Returns a copy made under the lock, so a caller's values do not change when another thread
// replaces the configuration.
QVPluginScanConfiguration QVPluginScan::configuration()
{
    std::lock_guard<std::mutex> guard(configurationMutex());
    return storedConfiguration();
}

// Order and duplicates are kept. One refused folder does not spoil the list: with "/a:/missing:/b"
// the middle entry is logged and the other two are still considered.
std::vector<std::string> QVPluginScan::safeFolders(const std::string& list)
{
    std::vector<std::string> folders;
    for (const std::string& folder : splitAtColons(list)) {
        if (folder.empty())
            continue;
        const std::string refusal = refusalOfFolder(folder);
        if (!refusal.empty()) {
            rt::Log::warning("Plug-in folder refused (" + refusal + "): " + folder);
            continue;
        }
        folders.push_back(folder);
    }
    return folders;
}

void QVPluginScan::loadBundleAtPath(QVApplication& application, const std::string& path,
                                    std::set<std::string>& loaded)
{
    // The loader is read from the stored configuration for each bundle, not from the copy
    // scanPlugins holds, so this method also works when called on its own.
    std::shared_ptr<QVPluginBundleLoader> loader = configuration().bundleLoader;
    if (!loader)
        loader = std::make_shared<QVRuntimePluginBundleLoader>();
    std::unique_ptr<QVPluginBundleHandle> bundle = loader->open(path);
    // The identifier is tested again because a configured loader may not keep the rule that the
    // runtime loader enforces.
    if (!bundle || bundle->identifier().empty())
        return;
    if (loaded.count(bundle->identifier()))
        return;
    // Leaving before the identifier is recorded lets another copy of the bundle, found later in a
    // different folder, still be loaded.
    if (!bundle->preflight())
        return;
    if (std::shared_ptr<QVPlugin> principal = bundle->createPrincipalObject(application))
        application.plugins.push_back(std::move(principal));
    // Recorded after creation, so an exception from the plug-in leaves the identifier out of both
    // lists. A bundle without a principal object still counts as loaded.
    loaded.insert(bundle->identifier());
    application.pluginBundleIdentifiers.push_back(bundle->identifier());
    // The bundle's resources are found by its identifier (the icons and
    // texts its factories name).
    if (std::shared_ptr<rt::Bundle> resources = rt::Bundle::open(path);
        resources && resources->identifier() == bundle->identifier())
        rt::Bundle::registerBundle(resources);
}

void QVPluginScan::scanPluginsInDirectory(QVApplication& application, const std::string& folder,
                                          std::set<std::string>& loaded)
{
    if (!isFolder(folder))
        return;
    std::error_code error;
    std::vector<fs::path> entries;
    // An error ends the listing, but the entries gathered so far are still used.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    // Directory iteration has no defined order; sorting makes the load order repeatable, and with
    // it which of two bundles sharing an identifier wins.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        // The extension is tested before the folder check, because a bundle may itself be a folder
        // and must be opened rather than entered.
        if (hasQVBExtension(entry))
            loadBundleAtPath(application, entry.string(), loaded);
        else if (fs::is_directory(fs::symlink_status(entry, error)))
            scanPluginsInDirectory(application, entry.string(), loaded);
    }
}

void QVPluginScan::scanPlugins(QVApplication& application)
{
    // Counted before any work, so a scan that ends in an exception is included. Relaxed order
    // suffices because no other data depends on the number.
    gScanCount.fetch_add(1, std::memory_order_relaxed);
    const QVPluginScanConfiguration config = configuration();
    ScanTimer timer(application.hosted);

    std::vector<std::string> libraryPaths;
    // Configured folders lose just their empty entries here; the ownership and permission checks
    // apply to the environment's folders.
    for (const std::string& folder : config.libraryPaths)
        if (!folder.empty())
            libraryPaths.push_back(folder);
    std::vector<std::string> rootPaths;
    // Inside a host editing application the host's environment names no
    // folders of ours: only the configured ones are searched there.
    if (config.useEnvironmentPaths && !application.hosted) {
        if (const char* value = std::getenv("DYLD_LIBRARY_PATH"))
            for (std::string& folder : safeFolders(value))
                libraryPaths.push_back(std::move(folder));
        if (const char* value = std::getenv("DYLD_ROOT_PATH"))
            rootPaths = safeFolders(value);
    }
    // Shared by both bundle passes below: a built-in bundle loaded first keeps a library-path
    // bundle with the same identifier from loading.
    std::set<std::string> loaded;
    // The host-properties object effect plug-ins ask about the host: the
    // shared one unless the configuration names another.
    const void* hostProperties = config.hostPropertiesAPI;
    if (!hostProperties)
        hostProperties = &QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI();

    {
        // The inner scope destroys the effect loader before any bundle is loaded.
        std::unique_ptr<QVEffectPlugInLoader> effects =
            config.effectLoaderFactory ? config.effectLoaderFactory() : std::make_unique<QVDefaultEffectPlugInLoader>();
        // A factory may return null, which skips the effect step and leaves the rest of the scan
        // to run.
        if (effects) {
            // The settings must all come before scanAndRegisterPlugIns, which starts the search
            // with whatever has been set by then.
            effects->setHostPropertiesAPI(hostProperties);
            effects->setAppPlugInsPath(applicationPlugInsFolder(application));
            effects->setDyldLibPathList(libraryPaths);
            effects->setSupportExternalContent(Reelbase::supportExternalContent());
            effects->setDyldRootPaths(rootPaths);
            effects->scanAndRegisterPlugIns();
        }
    }

    std::string builtIn;
    if (config.builtInPlugInsFolder)
        builtIn = *config.builtInPlugInsFolder;
    else if (application.frameworkBundle)
        builtIn = application.frameworkBundle->builtInPlugInsPath();
    if (isFolder(builtIn))
        scanPluginsInDirectory(application, builtIn, loaded);

    // Folders form the outer loop, so an earlier folder is tried for all the names before a later
    // one and wins when both hold the same bundle.
    for (const std::string& folder : libraryPaths)
        for (const std::string& name : namedBundles())
            loadBundleAtPath(application, (fs::path(folder) / name).string(), loaded);

    // The configuration supplies a plain pointer that is passed on to the application, so a
    // configured manager must outlive its use there.
    QVEffectPlugInManager* manager =
        config.effectManager ? config.effectManager : &QVDefaultEffectPlugInManager::shared();
    manager->registerAPIObject(hostProperties, "FxHostPropertiesAPI", 1);
    // Set after the host object is registered, so the application gets a manager that already has
    // it. Principal objects created during this scan run before this assignment.
    application.effectPlugInRegistry = manager;
}

int QVPluginScan::scanCount()
{
    return gScanCount.load(std::memory_order_relaxed);
}
