#include <extenda/ADNAddonry.h>

#include <extenda/FxBundle.h>

#include <runtime/FileSystem.h>
#include <runtime/Json.h>
#include <runtime/Log.h>
#include <runtime/PluginBundle.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

/// The UUIDs the manifest at path offers, read as data only (so that a
/// render missing one of a refused bundle's effects can name the bundle):
/// a regular file within limits; none when it does not read.
std::vector<std::string> offeredUUIDs(const std::string& path, const rt::Json::Limits& limits)
{
    std::vector<std::string> uuids;
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return uuids;
    rt::Json manifest;
    std::string ignored;
    if (!rt::Json::parseFile(path, manifest, ignored, limits))
        return uuids;
    if (const rt::Json* entries = manifest.find("Extenda"); entries && entries->isArray())
        for (std::size_t i = 0; i < entries->size(); ++i)
            if (const rt::Json* uuid = entries->at(i).find("UUID");
                uuid && uuid->isString() && ADNPlugIn::isUUIDText(uuid->asString()))
                uuids.push_back(uuid->asString());
    return uuids;
}

const char* const kKnownProtocols[] = {"FxFilter", "FxGenerator", "FxOnScreenControl"};

bool isKnownProtocol(const std::string& name)
{
    return std::find(std::begin(kKnownProtocols), std::end(kKnownProtocols), name) != std::end(kKnownProtocols);
}

std::vector<std::string> splitAtColons(const char* list)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char* c = list; *c; ++c) {
        if (*c == ':') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    if (!current.empty())
        parts.push_back(current);
    return parts;
}

} // namespace

struct ADNAddonry::LoadedBundle {
    std::unique_ptr<rt::PluginBundle> bundle;
    const FxBundleClassTable* table = nullptr;
    std::string failure;
};

ADNAddonry::ADNAddonry() = default;
// Objects the plug-ins made may outlive the records: their code stays
// mapped, since a PluginBundle never closes a library it handed out.
ADNAddonry::~ADNAddonry() = default;

ADNAddonry& ADNAddonry::sharedAddonry()
{
    static ADNAddonry* addonry = new ADNAddonry;
    return *addonry;
}

std::vector<std::string> ADNAddonry::standardFolders(const std::string& frameworkPlugIns,
                                                     const std::vector<std::string>& extra)
{
    std::vector<std::string> folders;
    if (!frameworkPlugIns.empty())
        folders.push_back(frameworkPlugIns);
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome && dataHome[0] == '/') {
        folders.push_back(std::string(dataHome) + "/plexa/Plug-Ins");
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(std::string(home) + "/.local/share/plexa/Plug-Ins");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const std::vector<std::string> dirs =
        dataDirs && *dataDirs ? splitAtColons(dataDirs) : std::vector<std::string>{"/usr/local/share", "/usr/share"};
    for (const std::string& dir : dirs)
        if (!dir.empty() && dir[0] == '/')
            folders.push_back(dir + "/plexa/Plug-Ins");
    for (const std::string& folder : extra)
        if (!folder.empty())
            folders.push_back(folder);
    return folders;
}

std::shared_ptr<ADNPlugIn> ADNAddonry::makeRecord(const std::string& bundlePath, const std::string& bundleIdentifier,
                                                  const void* manifestEntry, std::string& reason) const
{
    const rt::Json& entry = *static_cast<const rt::Json*>(manifestEntry);
    if (!entry.isObject()) {
        reason = "an \"Extenda\" entry is not an object";
        return nullptr;
    }
    auto text = [&](const char* key) -> const rt::Json* {
        const rt::Json* value = entry.find(key);
        return value && value->isString() ? value : nullptr;
    };
    auto record = std::make_shared<ADNPlugIn>();
    const rt::Json* uuid = text("UUID");
    if (!uuid || !ADNPlugIn::isUUIDText(uuid->asString())) {
        reason = "an \"Extenda\" entry needs \"UUID\" (a UUID)";
        return nullptr;
    }
    record->uuid = uuid->asString();
    const rt::Json* className = text("className");
    if (!className || className->asString().empty()) {
        reason = "the entry " + record->uuid + " needs \"className\" (a non-empty string)";
        return nullptr;
    }
    record->className = className->asString();
    if (const rt::Json* name = text("displayName"))
        record->displayName = name->asString();
    if (record->displayName.empty())
        record->displayName = record->className;
    if (const rt::Json* version = entry.find("version")) {
        if (version->isString())
            record->version = version->asString();
        else if (version->isInteger())
            record->version = std::to_string(version->asInteger());
    }
    const rt::Json* protocols = entry.find("protocols");
    if (!protocols || !protocols->isArray() || protocols->size() == 0) {
        reason = "the entry " + record->uuid + " needs \"protocols\" (a non-empty array)";
        return nullptr;
    }
    for (std::size_t i = 0; i < protocols->size(); ++i) {
        const std::string& name = protocols->at(i).asString();
        if (!isKnownProtocol(name)) {
            reason = "the entry " + record->uuid + " names an unknown protocol \"" + name + "\"";
            return nullptr;
        }
        record->protocols.push_back(name);
    }
    if (const rt::Json* group = text("group"))
        record->group = group->asString();
    if (const rt::Json* info = text("infoString"))
        record->infoString = info->asString();
    if (const rt::Json* preview = text("previewPath"))
        record->previewPath = preview->asString();
    if (const rt::Json* supported = entry.find(kExtendaInfoProprerty_SupportedPlugins); supported && supported->isArray())
        for (std::size_t i = 0; i < supported->size(); ++i)
            if (supported->at(i).isString())
                record->supportedPlugins.push_back(supported->at(i).asString());
    if (const rt::Json* obsolete = entry.find("obsolete"))
        record->obsolete = obsolete->asBool(false);
    if (const rt::Json* service = entry.find("Service"))
        record->service = service->asBool(false);
    record->bundlePath = bundlePath;
    record->bundleIdentifier = bundleIdentifier;
    return record;
}

void ADNAddonry::scanFolders(const std::vector<std::string>& folders)
{
    std::vector<std::shared_ptr<ADNPlugIn>> records;
    std::vector<ADNRefusedBundle> refused;
    for (const std::string& folder : folders) {
        std::error_code error;
        if (folder.empty() || !fs::is_directory(folder, error))
            continue;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".qvb")
                entries.push_back(it->path());
        std::sort(entries.begin(), entries.end());
        for (const fs::path& path : entries) {
            std::string refusal;
            std::unique_ptr<rt::PluginBundle> bundle = rt::PluginBundle::open(path.string(), &refusal);
            rt::Json::Limits limits;
            limits.maxBytes = 64 * 1024;
            limits.maxDepth = 16;
            if (!bundle) {
                if (!refusal.empty())
                    refused.push_back({path.string(), refusal, offeredUUIDs((path / "Info.json").string(), limits)});
                continue;
            }
            // The loader's checks of the code, made now: a bundle it would
            // refuse is listed as refused (naming the file and why), never
            // as usable.
            if (const std::string unsafe = bundle->unsafeFiles(); !unsafe.empty()) {
                rt::Log::warning("Refusing the plug-in bundle " + bundle->path() + ": " + unsafe);
                refused.push_back({bundle->path(), unsafe, offeredUUIDs(bundle->infoPath(), limits)});
                continue;
            }
            rt::Json info;
            std::string parseError;
            if (!rt::Json::parseFile(bundle->infoPath(), info, parseError, limits)) {
                refused.push_back({bundle->path(), parseError, {}});
                continue;
            }
            const rt::Json* extenda = info.find("Extenda");
            if (!extenda)
                continue; // Not an effects bundle.
            if (!extenda->isArray()) {
                refused.push_back({bundle->path(), "\"Extenda\" is not an array", {}});
                continue;
            }
            for (std::size_t i = 0; i < extenda->size(); ++i) {
                std::string reason;
                std::shared_ptr<ADNPlugIn> record =
                    makeRecord(bundle->path(), bundle->identifier(), &extenda->at(i), reason);
                if (!record) {
                    rt::Log::warning("Refusing an effects plug-in of " + bundle->path() + ": " + reason);
                    refused.push_back({bundle->path(), reason, {}});
                    continue;
                }
                const auto known = std::find_if(records.begin(), records.end(), [&](const auto& other) {
                    return ADNPlugIn::sameTextIgnoringCase(other->uuid, record->uuid);
                });
                if (known != records.end()) {
                    reason = "the UUID " + record->uuid + " is already given by " + (*known)->bundlePath;
                    rt::Log::warning("Refusing an effects plug-in of " + bundle->path() + ": " + reason);
                    refused.push_back({bundle->path(), reason, {}});
                    continue;
                }
                records.push_back(std::move(record));
            }
        }
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _folders = folders;
    _plugIns = std::move(records);
    _refused = std::move(refused);
    markBlockedLocked();
}

std::vector<std::string> ADNAddonry::folders() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _folders;
}

std::vector<std::shared_ptr<const ADNPlugIn>> ADNAddonry::plugIns() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return {_plugIns.begin(), _plugIns.end()};
}

std::optional<ADNRefusedBundle> ADNAddonry::refusedBundleOffering(const std::string& uuid) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (const ADNRefusedBundle& bundle : _refused)
        for (const std::string& offered : bundle.uuids)
            if (ADNPlugIn::sameTextIgnoringCase(offered, uuid))
                return bundle;
    return std::nullopt;
}

std::vector<ADNRefusedBundle> ADNAddonry::refusedBundles() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _refused;
}

std::shared_ptr<const ADNPlugIn> ADNAddonry::plugInWithUUID(const std::string& uuid) const
{
    if (uuid.empty())
        return nullptr;
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& record : _plugIns)
        if (ADNPlugIn::sameTextIgnoringCase(record->uuid, uuid))
            return record;
    return nullptr;
}

std::shared_ptr<const ADNPlugIn> ADNAddonry::plugInWithClassName(const std::string& className) const
{
    if (className.empty())
        return nullptr;
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& record : _plugIns)
        if (record->className == className)
            return record;
    return nullptr;
}

std::vector<std::shared_ptr<const ADNPlugIn>> ADNAddonry::plugInsForProtocol(const std::string& protocol) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::shared_ptr<const ADNPlugIn>> found;
    for (const auto& record : _plugIns)
        if (record->conformsTo(protocol))
            found.push_back(record);
    return found;
}

std::vector<std::string> ADNAddonry::plugInGroups() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> groups;
    for (const auto& record : _plugIns)
        if (std::find(groups.begin(), groups.end(), record->group) == groups.end())
            groups.push_back(record->group);
    return groups;
}

std::vector<std::shared_ptr<const ADNPlugIn>>
ADNAddonry::plugInsForProtocols(const std::string& group, const std::vector<std::string>& protocols) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::shared_ptr<const ADNPlugIn>> found;
    for (const auto& record : _plugIns)
        if (record->group == group &&
            std::any_of(protocols.begin(), protocols.end(),
                        [&](const std::string& protocol) { return record->conformsTo(protocol); }))
            found.push_back(record);
    return found;
}

bool ADNAddonry::loadBlockedList(const std::string& path, std::string* error)
{
    std::vector<std::pair<std::string, std::string>> entries;
    rt::Json list;
    std::string why;
    bool ok = rt::Json::parseFile(path, list, why);
    if (ok && !list.isArray()) {
        ok = false;
        why = path + ": the blocked list is not an array";
    }
    if (ok) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const rt::Json& entry = list.at(i);
            const rt::Json* identifier = entry.find("identifier");
            if (!identifier || !identifier->isString() || identifier->asString().empty())
                continue;
            const rt::Json* version = entry.find("version");
            std::string versionText;
            if (version && version->isString())
                versionText = version->asString();
            else if (version && version->isInteger())
                versionText = std::to_string(version->asInteger());
            entries.emplace_back(identifier->asString(), versionText);
        }
    }
    if (!ok && error)
        *error = why;
    std::lock_guard<std::mutex> lock(_mutex);
    _blocked = std::move(entries);
    markBlockedLocked();
    return ok;
}

void ADNAddonry::addBlockedPlugin(const std::string& identifier, const std::string& version)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _blocked.emplace_back(identifier, version);
    markBlockedLocked();
}

std::map<std::string, std::string> ADNAddonry::blockedDocumentPlugins() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _documentBlocked;
}

void ADNAddonry::addDocumentBlockedPlugin(const ADNPlugIn& plugIn)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _documentBlocked.emplace(plugIn.blockedLookupKey(), plugIn.displayName);
    markBlockedLocked();
}

void ADNAddonry::removeAllBlockedDocumentPlugins()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _documentBlocked.clear();
    markBlockedLocked();
}

bool ADNAddonry::isBlocked(const ADNPlugIn& plugIn) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return isBlockedLocked(plugIn);
}

bool ADNAddonry::isBlockedLocked(const ADNPlugIn& plugIn) const
{
    for (const auto& [identifier, version] : _blocked) {
        const bool named = ADNPlugIn::sameTextIgnoringCase(identifier, plugIn.uuid) || identifier == plugIn.className;
        if (named && (version.empty() || version == plugIn.version))
            return true;
    }
    return _documentBlocked.count(plugIn.blockedLookupKey()) != 0;
}

void ADNAddonry::markBlockedLocked()
{
    for (const auto& record : _plugIns)
        record->blocked = isBlockedLocked(*record);
}

const FxPlugInClassEntry* ADNAddonry::plugInClass(const ADNPlugIn& plugIn, std::string* reason)
{
    auto fail = [&](const std::string& why) -> const FxPlugInClassEntry* {
        if (reason)
            *reason = why;
        return nullptr;
    };
    if (plugIn.service)
        return fail("the plug-in runs out of process");
    std::lock_guard<std::mutex> lock(_mutex);
    if (isBlockedLocked(plugIn))
        return fail("the plug-in is blocked");
    std::unique_ptr<LoadedBundle>& slot = _loaded[plugIn.bundlePath];
    if (!slot) {
        slot = std::make_unique<LoadedBundle>();
        std::string why;
        slot->bundle = rt::PluginBundle::open(plugIn.bundlePath, &why);
        if (!slot->bundle) {
            slot->failure = why.empty() ? "the bundle is gone" : why;
        } else if (rt::PluginBundle::EntryFunction entry = slot->bundle->load(&why)) {
            FxBundleHostInfo host{EXTENDA_ABI_VERSION, static_cast<std::uint32_t>(sizeof(FxBundleHostInfo))};
            const auto* table = static_cast<const FxBundleClassTable*>(entry(&host));
            if (!table)
                slot->failure = "the bundle's entry answers no classes for interface version " +
                                std::to_string(EXTENDA_ABI_VERSION);
            else if (table->abiVersion != EXTENDA_ABI_VERSION)
                slot->failure = "the bundle speaks interface version " + std::to_string(table->abiVersion) +
                                ", the host " + std::to_string(EXTENDA_ABI_VERSION);
            else
                slot->table = table;
        } else {
            slot->failure = why;
        }
        if (!slot->failure.empty())
            rt::Log::warning("Cannot load the effects bundle " + plugIn.bundlePath + ": " + slot->failure);
    }
    if (!slot->table)
        return fail(slot->failure);
    for (std::uint32_t i = 0; i < slot->table->classCount; ++i) {
        const FxPlugInClassEntry& entry = slot->table->classes[i];
        if (entry.className && plugIn.className == entry.className && entry.create && entry.destroy)
            return &entry;
    }
    return fail("the bundle exports no class \"" + plugIn.className + "\"");
}

bool ADNAddonry::isBundleLoaded(const std::string& bundlePath) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _loaded.find(bundlePath);
    return found != _loaded.end() && found->second->table != nullptr;
}

void ADNAddonry::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _folders.clear();
    _plugIns.clear();
    _refused.clear();
    _blocked.clear();
    _documentBlocked.clear();
}
