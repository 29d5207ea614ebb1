#pragma once

#include <Talvex/TalvexExport.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QVApplication;
class QVEffectPlugIn;
class QVPlugin;

/// One opened plug-in bundle, as the scan sees it.
class QV_EXPORT QVPluginBundleHandle {
public:
    virtual ~QVPluginBundleHandle();
    /// The bundle identifier (never empty for an opened bundle).
    virtual const std::string& identifier() const = 0;
    /// Whether the bundle's code can be loaded; loads nothing that runs.
    virtual bool preflight() = 0;
    /// Loads the code and creates the principal object; null when the bundle
    /// has none. Exceptions of the plug-in's initialisation pass through.
    virtual std::shared_ptr<QVPlugin> createPrincipalObject(QVApplication& application) = 0;
};

/// Opens plug-in bundles by path.
class QV_EXPORT QVPluginBundleLoader {
public:
    virtual ~QVPluginBundleLoader();
    /// Null when the path holds no bundle, a bundle without identifier, or a
    /// refused bundle.
    virtual std::unique_ptr<QVPluginBundleHandle> open(const std::string& path) = 0;
};

/// The ".qvb" loader of the runtime (rt::PluginBundle): the bundle's entry
/// function receives the application object (`QVApplication*`) and returns a
/// `QVPlugin*` made with `new` (ownership passes to the application) or null.
class QV_EXPORT QVRuntimePluginBundleLoader : public QVPluginBundleLoader {
public:
    std::unique_ptr<QVPluginBundleHandle> open(const std::string& path) override;
};

/// The outside effect plug-in loader: configured, then started once.
class QV_EXPORT QVEffectPlugInLoader {
public:
    virtual ~QVEffectPlugInLoader();
    virtual void setHostPropertiesAPI(const void* api) = 0;
    /// The application plug-ins folder; none when not found.
    virtual void setAppPlugInsPath(const std::optional<std::string>& path) = 0;
    virtual void setDyldLibPathList(const std::vector<std::string>& paths) = 0;
    virtual void setSupportExternalContent(bool support) = 0;
    virtual void setDyldRootPaths(const std::vector<std::string>& paths) = 0;
    virtual void scanAndRegisterPlugIns() = 0;
};

/// The default effect plug-in loader: `scanAndRegisterPlugIns` lists the
/// effects bundles of the standard folders (ADNAddonry::standardFolders of
/// the application plug-ins folder, then the configuration's
/// `effectPlugInFolders`) into ADNAddonry::sharedAddonry(), from their
/// manifests alone, and reads the framework's blocked list; it records its
/// calls in order as text, e.g. "setAppPlugInsPath(/a/PlugIns)",
/// "setDyldLibPathList(/a:/b)", "setSupportExternalContent(1)",
/// "setHostPropertiesAPI(set)" (or "(none)"), "scanAndRegisterPlugIns()".
class QV_EXPORT QVDefaultEffectPlugInLoader : public QVEffectPlugInLoader {
public:
    /// sink: where the calls are also appended (may be null; must outlive the loader).
    explicit QVDefaultEffectPlugInLoader(std::vector<std::string>* sink = nullptr);
    void setHostPropertiesAPI(const void* api) override;
    void setAppPlugInsPath(const std::optional<std::string>& path) override;
    void setDyldLibPathList(const std::vector<std::string>& paths) override;
    void setSupportExternalContent(bool support) override;
    void setDyldRootPaths(const std::vector<std::string>& paths) override;
    void scanAndRegisterPlugIns() override;
    const std::vector<std::string>& calls() const { return _calls; }

private:
    void record(std::string call);

    std::vector<std::string> _calls;
    std::optional<std::string> _appPlugInsPath;
    std::vector<std::string>* _sink;
};

/// The outside effect plug-in manager; the application keeps it in
/// `effectPlugInRegistry` after the scan.
class QV_EXPORT QVEffectPlugInManager {
public:
    virtual ~QVEffectPlugInManager();
    virtual void registerAPIObject(const void* api, const std::string& protocol, int version) = 0;

    // --- Look-ups of the plug-in host (filters and generators) -----------------------
    // Only plug-ins already loaded are searched: a name read from a file
    // never makes the manager load anything.

    /// The loaded plug-in whose UUID is `uuid` (compared as text, ignoring
    /// case); null here.
    virtual std::shared_ptr<const QVEffectPlugIn> findPlugInWithUUID(const std::string& uuid) const;
    /// The loaded plug-in whose class name is exactly `className`; null here.
    virtual std::shared_ptr<const QVEffectPlugIn> findPlugInWithClassName(const std::string& className) const;
};

/// The default manager (process-wide): knows the effect plug-ins handed to
/// `addPlugIn` (none at start), then the records of ADNAddonry's bundles
/// (each served as one QVExtendaBundlePlugIn); records the registrations as
/// "registerAPIObject(<protocol>, <version>)".
class QV_EXPORT QVDefaultEffectPlugInManager : public QVEffectPlugInManager {
public:
    static QVDefaultEffectPlugInManager& shared();
    void registerAPIObject(const void* api, const std::string& protocol, int version) override;
    std::vector<std::string> calls() const;
    void clear();

    /// Makes a loaded plug-in known (in-process plug-ins and tests); the
    /// first added wins when two share a UUID or class name.
    void addPlugIn(std::shared_ptr<const QVEffectPlugIn> plugIn);
    /// Forgets every plug-in added.
    void removeAllPlugIns();
    std::shared_ptr<const QVEffectPlugIn> findPlugInWithUUID(const std::string& uuid) const override;
    std::shared_ptr<const QVEffectPlugIn> findPlugInWithClassName(const std::string& className) const override;

private:
    std::shared_ptr<const QVEffectPlugIn> bundlePlugIn(const std::shared_ptr<const class ADNPlugIn>& record) const;

    std::vector<std::string> _calls;
    mutable std::mutex _plugInsMutex;
    std::vector<std::shared_ptr<const QVEffectPlugIn>> _plugIns;
    /// One served object per record, made on the first look-up.
    mutable std::vector<std::shared_ptr<const QVEffectPlugIn>> _bundlePlugIns;
};

/// What the scan uses. The defaults load only the bundles of the framework's
/// built-in plug-ins folder.
struct QV_EXPORT QVPluginScanConfiguration {
    /// Library-path folders searched for the named bundles, in order.
    std::vector<std::string> libraryPaths;
    /// Whether "DYLD_LIBRARY_PATH" (and "DYLD_ROOT_PATH" for the effect
    /// loader) is read when set; never in a hosted application. Its folders are appended after
    /// `libraryPaths`, each only when it is an existing folder owned by the
    /// user or root and not writable by group or others; a refused folder is
    /// logged as a warning and passed over.
    bool useEnvironmentPaths = true;
    /// The built-in plug-ins folder; unset: the framework bundle's
    /// "PlugIns" folder (none without a framework bundle).
    std::optional<std::string> builtInPlugInsFolder;
    /// Opens bundles; null: QVRuntimePluginBundleLoader.
    std::shared_ptr<QVPluginBundleLoader> bundleLoader;
    /// Makes the effect loader of one scan; empty: QVDefaultEffectPlugInLoader.
    std::function<std::unique_ptr<QVEffectPlugInLoader>()> effectLoaderFactory;
    /// The effect manager; null: QVDefaultEffectPlugInManager::shared().
    QVEffectPlugInManager* effectManager = nullptr;
    /// The host-properties object handed to the effect loader and
    /// registered with the effect manager; null: the shared one
    /// (QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI).
    const void* hostPropertiesAPI = nullptr;
    /// Further folders of effects bundles (those a command names), searched
    /// after the standard ones.
    std::vector<std::string> effectPlugInFolders;
    /// The blocked-plug-ins list of the host; unset: the framework bundle's
    /// "BlockedPlugIns.json" resource (none without a framework bundle).
    std::optional<std::string> blockedPlugInsList;
};

/// The last start-up step: finds and loads the plug-in bundles and effect
/// plug-ins into the application.
class QV_EXPORT QVPluginScan {
public:
    QVPluginScan() = delete;

    /// The bundle names looked for in every library-path folder, in order.
    static const std::vector<std::string>& namedBundles();

    /// Replaces the configuration of later scans.
    static void setConfiguration(QVPluginScanConfiguration configuration);
    static QVPluginScanConfiguration configuration();

    /// The scan: built-in bundles first, then the named bundles of every
    /// library-path folder; configures and starts the effect loader; sets
    /// `effectPlugInRegistry`. Start-up calls it once.
    static void scanPlugins(QVApplication& application);
    /// Loads one bundle: passed over when there is none, when `loaded`
    /// already holds its identifier, or when it fails the preflight (then its
    /// identifier is not recorded). Its principal object, when it has one, is
    /// appended to `plugins`; the identifier is recorded either way.
    static void loadBundleAtPath(QVApplication& application, const std::string& path,
                                 std::set<std::string>& loaded);
    /// Loads every ".qvb" bundle below folder (depth first, names in order),
    /// without entering a bundle.
    static void scanPluginsInDirectory(QVApplication& application, const std::string& folder,
                                       std::set<std::string>& loaded);
    /// The folders of a ":"-separated list that pass the safety checks (empty
    /// entries dropped; refused ones logged).
    static std::vector<std::string> safeFolders(const std::string& list);
    /// How many scans have run in this process.
    static int scanCount();
};
