#pragma once

#include <runtime/RuntimeExport.h>

#include <memory>
#include <string>
#include <vector>

namespace rt {

class Json;

/// A bundle: a folder of read-only resources with an identity.
///
/// Layout on disk:
///
///     <Name>.bundle/
///         Info.json                      identity and other info values
///         Resources/                     resources
///         Resources/<lang>.lproj/        localised resources and string tables
///         Resources/<lang>.lproj/<table>.strings
///         PlugIns/                       built-in plug-in bundles (".qvb")
///
/// Info.json holds one JSON object. The keys this class reads:
///   "Identifier"   reverse-DNS identifier, e.g. "com.orvane.plexa" (required)
///   "Version"      the machine-readable version, e.g. "4.6.1"
///   "ShortVersion" the version shown to people and written to project files
///   "Build"        the build number or name
/// Any other key ("Train", a signature ...) is available through `infoValue`.
///
/// Languages: the preferred languages come from LANGUAGE (a ":"-separated
/// list) and then LANG, each reduced to its language code ("fr_FR.UTF-8" →
/// "fr"; "C" and "POSIX" are ignored), followed by "en" and then "Base". They
/// are read when the bundle is opened. A string key is looked up in the table
/// of each language in that order, so a key missing from the French table is
/// still found in the English one.
///
/// Resource names come from code and from data files, so every look-up that
/// builds a path refuses names that are absolute or contain a ".."
/// component, and checks that the resolved result (links followed) stays
/// inside the bundle's folder.
///
/// A bundle is immutable after `open` except for its table cache, which is
/// locked: every method is safe from any thread.
class RT_EXPORT Bundle {
public:
    /// Fallback of `localizedString`.
    static constexpr const char* kInvalidString = "** Invalid **";
    /// Table used when none is named.
    static constexpr const char* kDefaultTable = "Localizable";

    /// Opens the bundle folder at `path`. Returns null when there is no
    /// folder or no readable "Info.json" with an "Identifier" (a damaged info
    /// file is logged; a missing one is not).
    static std::shared_ptr<Bundle> open(const std::string& path);
    ~Bundle();

    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    /// The bundle folder, resolved (absolute, no links).
    const std::string& path() const;
    const std::string& identifier() const;
    /// "Version", "ShortVersion" and "Build" as text (numbers are written in
    /// decimal); empty when absent.
    std::string version() const;
    std::string shortVersion() const;
    std::string build() const;
    /// The info value under `key`, or null when absent. Valid while the
    /// bundle lives.
    const Json* infoValue(const std::string& key) const;
    /// A string or number info value as text; empty otherwise.
    std::string infoString(const std::string& key) const;

    /// "<path>/Resources".
    std::string resourcesPath() const;
    /// "<path>/PlugIns" (it may not exist).
    std::string builtInPlugInsPath() const;
    /// The language codes consulted, in order (ends with "en", "Base").
    const std::vector<std::string>& languages() const;

    /// The text for `key` in `table` (empty: "Localizable"), trying each
    /// language in order; `fallback` when no table has it. Nothing is logged:
    /// the caller decides whether a missing key is an error.
    std::string localizedString(const std::string& key, const std::string& table = kDefaultTable,
                                const std::string& fallback = kInvalidString) const;

    /// Absolute path of the resource "<name>.<type>" (just "<name>" when
    /// `type` is empty), looked up first in "Resources/<subdirectory>" and
    /// then in "Resources/<lang>.lproj/<subdirectory>" for each language.
    /// Empty when missing or refused. A leading "." in `type` is ignored.
    std::string pathForResource(const std::string& name, const std::string& type,
                                const std::string& subdirectory = std::string()) const;
    /// The same resource as a "file://" URL (percent-encoded); empty when missing.
    std::string urlForResource(const std::string& name, const std::string& extension,
                               const std::string& subdirectory = std::string()) const;

    // Process-wide registry.

    /// Makes `bundle` findable by its identifier. Returns false (and keeps
    /// the registered one) when another bundle at a different path already
    /// has that identifier.
    static bool registerBundle(const std::shared_ptr<Bundle>& bundle);
    /// Removes the registration of `identifier` (nothing when absent).
    static void unregisterBundle(const std::string& identifier);
    /// The registered bundle, else the main bundle when its identifier
    /// matches; null otherwise.
    static std::shared_ptr<Bundle> bundleWithIdentifier(const std::string& identifier);

    /// The application's own bundle. Unless set, found on first use at the
    /// folder named by the environment variable PLEXA_BUNDLE_PATH, else at
    /// "<executable folder>/../share/plexa/Plexa.bundle", else at
    /// "<executable folder>/Plexa.bundle". Null when none of them is a
    /// bundle (the search is not repeated).
    static std::shared_ptr<Bundle> mainBundle();
    /// Replaces the main bundle (null forgets it and allows a new search).
    static void setMainBundle(std::shared_ptr<Bundle> bundle);

    /// The preferred languages read from the environment now (see above).
    static std::vector<std::string> preferredLanguages();

private:
    struct Impl;
    explicit Bundle(std::unique_ptr<Impl> impl);

    std::string resolveResource(const std::string& relative) const;

    std::unique_ptr<Impl> _impl;
};

} // namespace rt
