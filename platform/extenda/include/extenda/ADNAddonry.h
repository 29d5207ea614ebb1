#pragma once

// Host side: the effects plug-ins of the configured folders.

#include <extenda/ADNPlugIn.h>
#include <extenda/ExtendaExport.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct FxPlugInClassEntry;

/// A bundle the scan would not take, with the reason.
struct ADNRefusedBundle {
    std::string path;
    std::string reason;
    /// The UUIDs its manifest offers, when a bundle refused for its files
    /// has a manifest that reads (only to name it where one of its effects
    /// is missing; nothing of it is used).
    std::vector<std::string> uuids;
};

/// Lists effects plug-ins from the manifests of the bundles in its folders,
/// without running any of their code: a bundle's shared object is opened on
/// the first request for one of its classes (`plugInClass`). Only the
/// folders it is given are searched (never paths from the environment of
/// the library loader). An effects bundle is a ".qvb" bundle whose Info.json
/// holds an "Extenda" array; other bundles in the folders are passed over.
///
/// Blocked plug-ins: the host's list (a JSON file of {"identifier",
/// "version"} objects, where the identifier is the UUID or the class name and
/// an empty or missing version blocks every version) and the documents'
/// list, to which an open document adds the plug-ins it stopped. A blocked
/// plug-in is listed but never loaded.
///
/// Thread-safe: one lock guards the records and the loaded bundles.
class EXTENDA_EXPORT ADNAddonry {
public:
    ADNAddonry();
    ~ADNAddonry();
    ADNAddonry(const ADNAddonry&) = delete;
    ADNAddonry& operator=(const ADNAddonry&) = delete;

    /// The process-wide one.
    static ADNAddonry& sharedAddonry();

    /// The standard folders, in order: `frameworkPlugIns` (when not empty),
    /// $XDG_DATA_HOME/plexa/Plug-Ins (~/.local/share when unset), then
    /// plexa/Plug-Ins of each $XDG_DATA_DIRS entry (/usr/local/share and
    /// /usr/share when unset); `extra` folders after them.
    static std::vector<std::string> standardFolders(const std::string& frameworkPlugIns,
                                                    const std::vector<std::string>& extra = {});

    /// Replaces the records by those of the ".qvb" bundles directly in
    /// `folders` (names in order; missing folders are passed over). The
    /// first record of a UUID wins; a later bundle giving a known UUID again
    /// is refused for that entry. Loaded code stays loaded.
    void scanFolders(const std::vector<std::string>& folders);
    std::vector<std::string> folders() const;

    /// Every record, in scan order.
    std::vector<std::shared_ptr<const ADNPlugIn>> plugIns() const;
    /// Bundles (or manifest entries) refused by the last scan.
    std::vector<ADNRefusedBundle> refusedBundles() const;
    /// The refused bundle whose manifest offers uuid (any case), if any.
    std::optional<ADNRefusedBundle> refusedBundleOffering(const std::string& uuid) const;
    /// By UUID (any case) or exact class name; null when unknown.
    std::shared_ptr<const ADNPlugIn> plugInWithUUID(const std::string& uuid) const;
    std::shared_ptr<const ADNPlugIn> plugInWithClassName(const std::string& className) const;
    /// The records that list `protocol` ("FxFilter", ...).
    std::vector<std::shared_ptr<const ADNPlugIn>> plugInsForProtocol(const std::string& protocol) const;
    /// The records' groups by name, each once, in the order the scan met
    /// its first record.
    std::vector<std::string> plugInGroups() const;
    /// The records of `group` that list any of `protocols`, in scan order.
    std::vector<std::shared_ptr<const ADNPlugIn>> plugInsForProtocols(const std::string& group,
                                                                      const std::vector<std::string>& protocols) const;

    /// Reads the host's blocked list (replacing the one read before); false,
    /// with `error`, when the file cannot be read or is damaged (the list is
    /// then empty). Records are marked again.
    bool loadBlockedList(const std::string& path, std::string* error = nullptr);
    /// Adds an entry to the host's blocked list directly.
    void addBlockedPlugin(const std::string& identifier, const std::string& version);
    /// Plug-ins the open documents blocked: lookup key → display name. Each
    /// is recorded once.
    std::map<std::string, std::string> blockedDocumentPlugins() const;
    void addDocumentBlockedPlugin(const ADNPlugIn& plugIn);
    void removeAllBlockedDocumentPlugins();
    /// Whether `plugIn` is blocked by either list.
    bool isBlocked(const ADNPlugIn& plugIn) const;

    /// The plug-in's class, loading its bundle's code on the first request;
    /// null with `reason` for a service plug-in, a blocked one, a bundle that
    /// fails its checks or its entry, or a class the bundle does not export.
    const FxPlugInClassEntry* plugInClass(const ADNPlugIn& plugIn, std::string* reason = nullptr);
    /// Whether the bundle at `bundlePath` has had its code loaded.
    bool isBundleLoaded(const std::string& bundlePath) const;

    /// Forgets the records, the refusals and both blocked lists (loaded code
    /// stays loaded).
    void reset();

private:
    struct LoadedBundle;
    std::shared_ptr<ADNPlugIn> makeRecord(const std::string& bundlePath, const std::string& bundleIdentifier,
                                          const void* manifestEntry, std::string& reason) const;
    bool isBlockedLocked(const ADNPlugIn& plugIn) const;
    void markBlockedLocked();

    mutable std::mutex _mutex;
    std::vector<std::string> _folders;
    std::vector<std::shared_ptr<ADNPlugIn>> _plugIns;
    std::vector<ADNRefusedBundle> _refused;
    std::vector<std::pair<std::string, std::string>> _blocked;
    std::map<std::string, std::string> _documentBlocked;
    std::map<std::string, std::unique_ptr<LoadedBundle>> _loaded;
};
