/*
 * Looks up display strings in the framework's bundle, which is located on the first request and
 * then kept. The search prefers a bundle already registered, then tries candidate folders in order
 * and registers the first match. A missing bundle or key is logged, and the caller gets the key
 * back as text.
 */
#include <Contourkit/detail/QVShapeStrings.h>

#include <runtime/Bundle.h>
#include <runtime/Log.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kContourkitBundleID = "org.plexa.Contourkit";
constexpr const char* kContourkitBundleVariable = "PLEXA_CONTOURKIT_BUNDLE";

// The folders where the bundle may be: the variable's, then beside this
// library (the build tree) and in ../share/plexa from it (installed).
std::vector<std::string> contourkitBundleFolders()
{
    // Order matters, because the search stops at the first match: the environment variable
    // overrides both library-relative places.
    std::vector<std::string> folders;
    if (const char* fromEnvironment = std::getenv(kContourkitBundleVariable); fromEnvironment && *fromEnvironment)
        folders.emplace_back(fromEnvironment);
    Dl_info info{};
    // The address of a function in this library tells dladdr which loaded file to report. For
    // /opt/lib/libx.so the folders are /opt/lib/Contourkit.bundle and
    // /opt/lib/../share/plexa/Contourkit.bundle.
    if (dladdr(reinterpret_cast<const void*>(&QVShapeLocalizedString), &info) != 0 && info.dli_fname) {
        std::error_code error;
        const std::filesystem::path library = std::filesystem::absolute(info.dli_fname, error).parent_path();
        if (!error) {
            folders.push_back((library / "Contourkit.bundle").string());
            folders.push_back((library / ".." / "share" / "plexa" / "Contourkit.bundle").string());
        }
    }
    return folders;
}

std::shared_ptr<rt::Bundle> findContourkitBundle()
{
    if (std::shared_ptr<rt::Bundle> registered = rt::Bundle::bundleWithIdentifier(kContourkitBundleID))
        return registered;
    for (const std::string& folder : contourkitBundleFolders()) {
        std::shared_ptr<rt::Bundle> bundle = rt::Bundle::open(folder);
        // A folder holding a bundle with another identifier is passed over, and the search goes
        // on.
        if (!bundle || bundle->identifier() != kContourkitBundleID)
            continue;
        rt::Bundle::registerBundle(bundle);
        return rt::Bundle::bundleWithIdentifier(kContourkitBundleID);
    }
    rt::Log::error(std::string("Contourkit: the framework bundle \"") + kContourkitBundleID +
                   "\" was not found; set " + kContourkitBundleVariable + " to its folder");
    return nullptr;
}

} // namespace

KWString QVShapeLocalizedString(const char* key)
{
    // Initialized once, even with concurrent first calls. A failed search is kept too, so a bundle
    // registered later is not picked up.
    static const std::shared_ptr<rt::Bundle> bundle = findContourkitBundle();
    // Starting from the marker lets one test below cover both a missing bundle and a missing key.
    std::string text = rt::Bundle::kInvalidString;
    if (bundle)
        text = bundle->localizedString(key, rt::Bundle::kDefaultTable);
    if (text == rt::Bundle::kInvalidString) {
        rt::Log::error(std::string("QVShapeLocalizedString: unknown localized string '") + key + "' requested");
        return KWString(key);
    }
    return KWString(text);
}
