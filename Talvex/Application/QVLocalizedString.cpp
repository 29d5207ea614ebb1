/*
 * Looks up interface text in the Talvex bundle, which is searched for on the first request and
 * then kept for the life of the process. A lookup converts the key to UTF-8, asks the bundle, and
 * treats the invalid-string marker as a missing key, which is logged or, if the shared flag is
 * set, raised as an assertion.
 */
#include <Talvex/Application/QVLocalizedString.h>

#include <Talvex/Application/detail/QVTalvexBundle.h>

#include <kernwell/KWException.h>
#include <runtime/Bundle.h>
#include <runtime/Log.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kTalvexBundleID = "org.plexa.Talvex";
constexpr const char* kBundleFolderVariable = "PLEXA_TALVEX_BUNDLE";

std::atomic<bool> gAssertOnMissingKey{false};

// The folder that holds this library (libTalvex.so), or empty.
std::filesystem::path libraryFolder()
{
    // The address of a function defined here makes dladdr report the library holding this code,
    // not the main executable.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&QVTalvexBundleID), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code error;
    std::filesystem::path library = std::filesystem::absolute(info.dli_fname, error);
    return error ? std::filesystem::path() : library.parent_path();
}

std::vector<std::string> candidateFolders()
{
    std::vector<std::string> folders;
    // Order is priority: the environment folder is tried before those beside the library, and an
    // empty variable counts as unset.
    if (const char* fromEnvironment = std::getenv(kBundleFolderVariable); fromEnvironment && *fromEnvironment)
        folders.emplace_back(fromEnvironment);
    const std::filesystem::path library = libraryFolder();
    if (!library.empty()) {
        folders.push_back((library / "Talvex.bundle").string());
        folders.push_back((library / ".." / "share" / "plexa" / "Talvex.bundle").string());
    }
    return folders;
}

std::shared_ptr<rt::Bundle> findTalvexBundle()
{
    if (std::shared_ptr<rt::Bundle> registered = rt::Bundle::bundleWithIdentifier(kTalvexBundleID))
        return registered;
    for (const std::string& folder : candidateFolders()) {
        std::shared_ptr<rt::Bundle> bundle = rt::Bundle::open(folder);
        // A folder that opens but carries another identifier is skipped, and the search goes on.
        if (!bundle || bundle->identifier() != kTalvexBundleID)
            continue;
        rt::Bundle::registerBundle(bundle);
        // Another thread or component may have registered it first.
        return rt::Bundle::bundleWithIdentifier(kTalvexBundleID);
    }
    rt::Log::error(std::string("Talvex: the framework bundle \"") + kTalvexBundleID +
                   "\" was not found; set " + kBundleFolderVariable + " to its folder");
    return nullptr;
}

} // namespace

std::shared_ptr<rt::Bundle> QVTalvexBundle()
{
    // Initialised once, even with concurrent first callers. A null result is kept too, so a bundle
    // registered after a failed search is not picked up.
    static const std::shared_ptr<rt::Bundle> bundle = findTalvexBundle();
    return bundle;
}

const char* QVTalvexBundleID()
{
    return kTalvexBundleID;
}

KWString QVLocalizedString(const KWString& key, const char* table)
{
    const std::string keyText = key.toUTF8();
    // Starting from the marker sends a missing bundle down the same path as a missing key.
    std::string text = rt::Bundle::kInvalidString;
    if (const std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle())
        text = bundle->localizedString(keyText, table ? table : rt::Bundle::kDefaultTable);
    if (text == rt::Bundle::kInvalidString) {
        const std::string report = "Unknown localized string '" + keyText + "' requested";
        if (gAssertOnMissingKey.load(std::memory_order_relaxed))
            kwAssertionFailed(report.c_str(), __FILE__, __LINE__);
        rt::Log::error("QVLocalizedString: " + report);
    }
    // For a missing key that gets this far, the caller receives the marker text, not the key.
    return KWString(text);
}

void QVSetLocalizationAssertions(bool assertOnMissingKey)
{
    // Relaxed order is enough because the flag publishes no other data.
    gAssertOnMissingKey.store(assertOnMissingKey, std::memory_order_relaxed);
}

std::string QVLocalizedUTF8(const char* key)
{
    return QVLocalizedString(KWString(key)).toUTF8();
}
