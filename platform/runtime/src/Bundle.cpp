/*
 * Opens resource bundles, which are folders with an Info.json that names an identifier, and
 * answers for their settings, translated strings and resource files. Opening checks the folder and
 * fixes its path and language order; string and resource lookups then walk that order until one
 * language answers. String tables are loaded on first need and cached in the bundle under its own
 * mutex. A process-wide registry, under a second mutex, maps identifiers to bundles and remembers
 * the main bundle, which is searched for on first request.
 */
#include <runtime/Bundle.h>

#include <runtime/FileSystem.h>
#include <runtime/Json.h>
#include <runtime/Log.h>
#include <runtime/Process.h>
#include <runtime/StringsTable.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace rt {
namespace {

constexpr const char* kInfoFileName = "Info.json";
constexpr const char* kMainBundleEnvironment = "PLEXA_BUNDLE_PATH";
constexpr const char* kMainBundleName = "Plexa.bundle";

// Language codes come from the environment and become folder names, so only
// the characters of locale names are let through.
bool isSafeLanguageCode(const std::string& code)
{
    // With "." and "/" also refused below, a code can form neither ".." nor a second path
    // component.
    if (code.empty() || code.size() > 32)
        return false;
    for (const char c : code) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-';
        if (!ok)
            return false;
    }
    return true;
}

void addLocale(std::vector<std::string>& out, std::string locale)
{
    // "fr_FR.UTF-8@euro" → "fr_FR" and "fr".
    const auto cut = locale.find_first_of(".@");
    // The cut has to come before the safety check, which refuses "." and "@" and would otherwise
    // drop "fr_FR.UTF-8" whole. It also turns "C.UTF-8" into "C", which is then skipped.
    if (cut != std::string::npos)
        locale.erase(cut);
    if (locale.empty() || locale == "C" || locale == "POSIX" || !isSafeLanguageCode(locale))
        return;
    // A repeated code keeps its first, more preferred place: "fr_FR" then "fr_CA" gives fr_FR, fr,
    // fr_CA.
    auto add = [&](const std::string& code) {
        for (const std::string& have : out)
            if (have == code)
                return;
        out.push_back(code);
    };
    const auto underscore = locale.find('_');
    // A leading underscore has no language part before it, so such a code is added whole instead
    // of yielding an empty one.
    if (underscore != std::string::npos && underscore > 0) {
        add(locale);
        add(locale.substr(0, underscore));
    } else {
        add(locale);
    }
}

// True when `relative` is a relative path with no ".." component and no NUL.
bool isConfinedName(const std::string& relative)
{
    if (relative.empty() || relative[0] == '/' || relative.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    // Compares whole components, so "a/../b" is refused while "a..b" passes. The bound includes
    // the size itself for the empty component after a trailing slash; the loop still ends, because
    // start then becomes size + 1.
    while (start <= relative.size()) {
        auto end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        if (relative.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

std::string numberText(const Json& value)
{
    if (value.isInteger())
        return std::to_string(value.asInteger());
    // 17 significant digits are enough to read back the same double. The longest result, with
    // sign, point and a three-digit exponent, takes 24 characters and fits.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value.asNumber());
    return buffer;
}

std::string percentEncodePath(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        // Where char is signed, bytes above 0x7F are negative and would index outside hex;
        // unsigned, the UTF-8 bytes C3 A9 give "%C3%A9".
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Bundle>> bundles;
    std::shared_ptr<Bundle> mainBundle;
    // Tells "not searched yet" from "searched and found none", which a null mainBundle alone
    // cannot.
    bool mainSearched = false;
};

Registry& registry()
{
    // Built on first use, so it is ready even for callers that run during static initialization.
    static Registry r;
    return r;
}

} // namespace

// Only the table cache changes once open has filled in the rest, so the other fields are read
// without a lock.
struct Bundle::Impl {
    std::string path;
    std::string identifier;
    Json info;
    std::vector<std::string> languages;

    std::mutex tablesMutex;
    // "<lang>/<table>" → the table, or null when that language lacks it.
    std::map<std::string, std::shared_ptr<const StringsTable>> tables;

    std::shared_ptr<const StringsTable> table(const std::string& language, const std::string& name)
    {
        const std::string cacheKey = language + "/" + name;
        // Held while the file loads, so threads asking for the same table load it once; lookups of
        // other tables in this bundle wait meanwhile.
        std::lock_guard<std::mutex> lock(tablesMutex);
        const auto it = tables.find(cacheKey);
        if (it != tables.end())
            return it->second;
        std::shared_ptr<const StringsTable> loaded;
        StringsTable parsed;
        const std::string file = path + "/Resources/" + language + ".lproj/" + name + ".strings";
        if (StringsTable::load(file, parsed))
            loaded = std::make_shared<const StringsTable>(std::move(parsed));
        // A failed load is cached as null too, so a table file added later is not seen by this
        // Bundle object.
        tables.emplace(cacheKey, loaded);
        return loaded;
    }
};

Bundle::Bundle(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

Bundle::~Bundle() = default;

// A missing folder or Info.json gives null silently, which lets mainBundle probe candidates
// without log noise; an Info.json that cannot be used logs a warning. The bundle is not registered
// here.
std::shared_ptr<Bundle> Bundle::open(const std::string& path)
{
    const std::string resolved = FileSystem::resolvePath(path);
    if (resolved.empty() || !FileSystem::isDirectory(resolved))
        return nullptr;
    const std::string infoPath = resolved + "/" + kInfoFileName;
    if (!FileSystem::exists(infoPath))
        return nullptr;

    auto impl = std::make_unique<Impl>();
    std::string error;
    if (!Json::parseFile(infoPath, impl->info, error)) {
        Log::warning("Cannot open the bundle " + resolved + ": " + error);
        return nullptr;
    }
    const Json* identifier = impl->info.find("Identifier");
    if (!impl->info.isObject() || !identifier || !identifier->isString() || identifier->asString().empty()) {
        Log::warning("Cannot open the bundle " + resolved + ": " + kInfoFileName + " has no \"Identifier\" string");
        return nullptr;
    }
    // The resolved path is kept because resolveResource tests containment against it and
    // registerBundle compares it.
    impl->path = resolved;
    impl->identifier = identifier->asString();
    // A snapshot: later changes to the environment affect only bundles opened afterwards.
    impl->languages = preferredLanguages();
    return std::shared_ptr<Bundle>(new Bundle(std::move(impl)));
}

const std::string& Bundle::path() const { return _impl->path; }

const std::string& Bundle::identifier() const { return _impl->identifier; }

std::string Bundle::version() const { return infoString("Version"); }

std::string Bundle::shortVersion() const { return infoString("ShortVersion"); }

std::string Bundle::build() const { return infoString("Build"); }

const Json* Bundle::infoValue(const std::string& key) const { return _impl->info.find(key); }

// A number is given as text, so "Build": 1234 reads "1234". A missing key and other kinds of value
// both read as empty.
std::string Bundle::infoString(const std::string& key) const
{
    const Json* value = infoValue(key);
    if (!value)
        return {};
    if (value->isString())
        return value->asString();
    if (value->isNumber())
        return numberText(*value);
    return {};
}

std::string Bundle::resourcesPath() const { return _impl->path + "/Resources"; }

std::string Bundle::builtInPlugInsPath() const { return _impl->path + "/PlugIns"; }

const std::vector<std::string>& Bundle::languages() const { return _impl->languages; }

std::string Bundle::localizedString(const std::string& key, const std::string& table, const std::string& fallback) const
{
    const std::string name = table.empty() ? std::string(kDefaultTable) : table;
    // A table name is a file name inside each language folder.
    if (name.find('/') != std::string::npos || name[0] == '.' || name.find('\0') != std::string::npos)
        return fallback;
    // Falls through key by key, not table by table: with fr before en, a key absent from the
    // French table is still looked up in the English one.
    for (const std::string& language : _impl->languages) {
        const auto strings = _impl->table(language, name);
        if (!strings)
            continue;
        if (const std::string* text = strings->find(key))
            return *text;
    }
    return fallback;
}

std::string Bundle::resolveResource(const std::string& relative) const
{
    if (!isConfinedName(relative)) {
        Log::warning("Refusing the resource name \"" + relative + "\" of the bundle " + _impl->path +
                     ": it leaves the bundle folder");
        return {};
    }
    const std::string resolved = FileSystem::resolvePath(_impl->path + "/" + relative);
    if (resolved.empty())
        return {};
    // The textual check cannot see symbolic links; one inside the bundle may point elsewhere, so
    // the resolved path is tested as well.
    if (!FileSystem::isInside(_impl->path, resolved)) {
        Log::warning("Refusing the resource \"" + relative + "\" of the bundle " + _impl->path +
                     ": it resolves outside the bundle folder");
        return {};
    }
    return resolved;
}

std::string Bundle::pathForResource(const std::string& name, const std::string& type,
                                    const std::string& subdirectory) const
{
    if (name.empty())
        return {};
    std::string file = name;
    // Accepts "png" and ".png" alike: "icon" becomes "icon.png" either way.
    if (!type.empty())
        file += (type[0] == '.' ? type : "." + type);
    const std::string sub = subdirectory.empty() ? std::string() : subdirectory + "/";
    // Check the whole relative name once up front so that an escaping name is
    // refused even when it happens not to exist.
    if (!isConfinedName(sub + file)) {
        Log::warning("Refusing the resource name \"" + sub + file + "\" of the bundle " + _impl->path +
                     ": it leaves the bundle folder");
        return {};
    }
    // An unlocalized file wins over a translated one of the same name, whatever the preferred
    // languages.
    std::string found = resolveResource("Resources/" + sub + file);
    if (!found.empty())
        return found;
    for (const std::string& language : _impl->languages) {
        found = resolveResource("Resources/" + language + ".lproj/" + sub + file);
        if (!found.empty())
            return found;
    }
    return {};
}

std::string Bundle::urlForResource(const std::string& name, const std::string& extension,
                                   const std::string& subdirectory) const
{
    const std::string path = pathForResource(name, extension, subdirectory);
    return path.empty() ? std::string() : "file://" + percentEncodePath(path);
}

bool Bundle::registerBundle(const std::shared_ptr<Bundle>& bundle)
{
    if (!bundle)
        return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.bundles.find(bundle->identifier());
    // An identifier belongs to the first path registered until it is unregistered. The same path
    // may register again, and the newer object then replaces the older one.
    if (it != r.bundles.end() && it->second->path() != bundle->path())
        return false;
    r.bundles[bundle->identifier()] = bundle;
    return true;
}

void Bundle::unregisterBundle(const std::string& identifier)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Drops only the registry's reference: other holders keep the bundle alive, and a main bundle
    // with this identifier can still be found.
    r.bundles.erase(identifier);
}

std::shared_ptr<Bundle> Bundle::bundleWithIdentifier(const std::string& identifier)
{
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto it = r.bundles.find(identifier);
        if (it != r.bundles.end())
            return it->second;
    }
    std::shared_ptr<Bundle> main = mainBundle();
    if (main && main->identifier() == identifier)
        return main;
    return nullptr;
}

std::shared_ptr<Bundle> Bundle::mainBundle()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.mainSearched)
        return r.mainBundle;
    // Set before searching, so a failed search is not repeated. The mutex stays held while open
    // runs, so open must never call back into the registry.
    r.mainSearched = true;

    std::vector<std::string> candidates;
    if (const char* fromEnvironment = std::getenv(kMainBundleEnvironment); fromEnvironment && *fromEnvironment)
        candidates.emplace_back(fromEnvironment);
    const std::string executable = Process::executablePath();
    const auto slash = executable.rfind('/');
    if (slash != std::string::npos) {
        const std::string folder = executable.substr(0, slash);
        // For "/usr/bin/app" this leads to "/usr/share/plexa/Plexa.bundle" once open resolves the
        // "..".
        candidates.push_back(folder + "/../share/plexa/" + kMainBundleName);
        candidates.push_back(folder + "/" + kMainBundleName);
    }
    for (const std::string& candidate : candidates) {
        if (auto bundle = open(candidate)) {
            r.mainBundle = std::move(bundle);
            break;
        }
    }
    return r.mainBundle;
}

void Bundle::setMainBundle(std::shared_ptr<Bundle> bundle)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Must precede the move, which leaves bundle null. Passing null clears the flag, so the next
    // mainBundle call searches again.
    r.mainSearched = bundle != nullptr;
    r.mainBundle = std::move(bundle);
}

// LANGUAGE entries come before LANG: "de:fr_CA" with "en_US.UTF-8" gives de, fr_CA, fr, en_US, en,
// Base.
std::vector<std::string> Bundle::preferredLanguages()
{
    std::vector<std::string> out;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        const std::string text(list);
        std::size_t start = 0;
        while (start <= text.size()) {
            auto end = text.find(':', start);
            if (end == std::string::npos)
                end = text.size();
            addLocale(out, text.substr(start, end - start));
            start = end + 1;
        }
    }
    if (const char* lang = std::getenv("LANG"); lang && *lang)
        addLocale(out, lang);
    // These end the list as fallbacks, but a code the user already named keeps its earlier place.
    for (const char* last : {"en", "Base"}) {
        bool have = false;
        for (const std::string& code : out)
            have = have || code == last;
        if (!have)
            out.emplace_back(last);
    }
    return out;
}

} // namespace rt
