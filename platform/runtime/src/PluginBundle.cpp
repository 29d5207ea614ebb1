/*
 * Opens plug-in folders described by a JSON file and loads their shared library in stages. open
 * resolves the folder, checks ownership and permissions, then reads and validates the info file
 * without touching the library's code. preflight repeats the file checks, now including the
 * library, and keeps the dlopen handle and the symbol; load hands that symbol out as the entry
 * function. Once it has been handed out, the library stays open for good. A separate process-wide
 * set of identifiers is maintained by explicit calls and is not updated by load.
 */
#include <runtime/PluginBundle.h>
#include <runtime/detail/PluginBundleChecks.h>

#include <runtime/FileSystem.h>
#include <runtime/Json.h>
#include <runtime/Log.h>

#include <mutex>
#include <set>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rt {
namespace {

constexpr const char* kInfoFileName = "Info.json";

// Info files are a few lines; anything near this size is not one.
constexpr std::size_t kMaxInfoBytes = 64 * 1024;

struct LoadedRecord {
    std::mutex mutex;
    std::set<std::string> identifiers;
};

LoadedRecord& loadedRecord()
{
    // A function-local static is built on first use, and the language makes that thread-safe; the
    // mutex inside then guards the set.
    static LoadedRecord record;
    return record;
}

bool isCIdentifier(const std::string& name)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Plain ASCII ranges keep the result independent of the locale. A digit is accepted after
        // the first character, so _entry2 passes and 2entry does not.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// A relative name without ".." components or NUL bytes.
bool staysInside(const std::string& relative)
{
    if (relative.empty() || relative[0] == '/' || relative.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    // Compares whole components, so a/../b is refused at its second component while ..b passes.
    // With no further slash, end becomes the size and start moves one past it, which ends the
    // loop. This looks at the text alone; links are followed later, when checkFiles resolves the
    // library path.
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

// Checks the owner and write permissions of one resolved path, trusting
// the effective user.
bool checkEntry(const std::string& path, bool aboveBundle, std::string& reason)
{
    return detail::checkPluginEntry(path, aboveBundle, ::geteuid(), reason);
}

// Checks `folder` (resolved) and every folder above it up to "/".
bool checkFolderChain(const std::string& folder, const std::string& bundleFolder, std::string& reason)
{
    std::string current = folder;
    for (;;) {
        // Tells checkEntry whether the sticky-folder exception may apply, since it is meant for
        // folders above the bundle and not for those in it.
        const bool above = !FileSystem::isInside(bundleFolder, current);
        if (!checkEntry(current, above, reason))
            return false;
        if (current == "/")
            return true;
        const auto slash = current.rfind('/');
        // Drops the last component: /opt/x becomes /opt, and /opt, whose slash is at 0, becomes /
        // instead of an empty string. The check of / is the last one.
        current = slash == 0 ? "/" : current.substr(0, slash);
    }
}

} // namespace

bool detail::checkPluginEntry(const std::string& path, bool aboveBundle, uid_t self, std::string& reason)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        reason = path + " cannot be examined";
        return false;
    }
    // Root is accepted besides self because system-wide installations belong to root.
    if (st.st_uid != self && st.st_uid != 0) {
        reason = path + " is owned by neither the current user nor root";
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // In a sticky folder, users cannot rename or remove entries owned by others, so a
        // root-owned /tmp with mode 1777 is tolerated above the bundle. The same mode on a file or
        // on a folder inside the bundle is refused, as is 0775 anywhere without the sticky bit.
        const bool stickyRootFolder = aboveBundle && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && st.st_uid == 0;
        if (!stickyRootFolder) {
            reason = path + " is writable by group or others";
            return false;
        }
    }
    return true;
}

std::unique_ptr<PluginBundle> PluginBundle::open(const std::string& path)
{
    return open(path, nullptr);
}

std::string PluginBundle::infoPath() const
{
    return FileSystem::join(_path, kInfoFileName);
}

std::unique_ptr<PluginBundle> PluginBundle::open(const std::string& path, std::string* refusal)
{
    auto refuse = [&](const std::string& why) {
        if (refusal)
            *refusal = why;
        return nullptr;
    };
    // A path that is not a folder or has no info file is simply not a bundle: the result is null,
    // nothing is logged and refusal is left as it was. Callers can thus tell this from a bundle
    // that was refused.
    const std::string resolved = FileSystem::resolvePath(path);
    if (resolved.empty() || !FileSystem::isDirectory(resolved))
        return nullptr;
    if (!FileSystem::exists(FileSystem::join(resolved, kInfoFileName)))
        return nullptr;

    std::unique_ptr<PluginBundle> bundle(new PluginBundle);
    bundle->_path = resolved;
    std::string reason;
    bool unsafe = true;
    // Runs before the info file is parsed, so its contents do not count until its owner and
    // permissions have passed. The library is left out because its name is not known yet.
    if (!bundle->checkFiles(false, reason, unsafe, nullptr)) {
        Log::warning("Refusing the plug-in bundle " + resolved + ": " + reason);
        return refuse(reason);
    }

    Json info;
    std::string error;
    Json::Limits limits;
    limits.maxBytes = kMaxInfoBytes;
    limits.maxDepth = 16;
    if (!Json::parseFile(FileSystem::join(resolved, kInfoFileName), info, error, limits)) {
        Log::warning("Cannot open the plug-in bundle " + resolved + ": " + error);
        return refuse(error);
    }
    // Builds the same message for the log and the caller, for example: Info.json needs "Library"
    // (a file name).
    auto missing = [&](const char* key, const char* what) {
        std::string why = kInfoFileName;
        why.append(" needs \"").append(key).append("\" (").append(what).append(")");
        Log::warning("Cannot open the plug-in bundle " + resolved + ": " + why);
        return refuse(why);
    };
    const Json* identifier = info.find("Identifier");
    if (!identifier || !identifier->isString() || identifier->asString().empty())
        return missing("Identifier", "a non-empty string");
    const Json* abi = info.find("ABIVersion");
    // The upper bound keeps the later cast to int from overflowing. A well-formed version that
    // differs from the host's is accepted here and refused in preflight, so such a bundle can
    // still be opened and inspected.
    if (!abi || !abi->isInteger() || abi->asInteger() < 0 || abi->asInteger() > 1000000)
        return missing("ABIVersion", "an integer");
    const Json* entry = info.find("EntrySymbol");
    if (!entry || !isCIdentifier(entry->asString()))
        return missing("EntrySymbol", "a C function name");
    const Json* library = info.find("Library");
    if (!library || !library->isString() || library->asString().empty())
        return missing("Library", "a file name");
    if (!staysInside(library->asString())) {
        const std::string why = "the library name \"" + library->asString() + "\" leads outside the bundle folder";
        Log::warning("Refusing the plug-in bundle " + resolved + ": " + why);
        return refuse(why);
    }

    bundle->_identifier = identifier->asString();
    bundle->_abiVersion = static_cast<int>(abi->asInteger());
    bundle->_entrySymbol = entry->asString();
    bundle->_libraryName = library->asString();
    bundle->_libraryPath = FileSystem::join(resolved, bundle->_libraryName);
    return bundle;
}

PluginBundle::~PluginBundle()
{
    // Once the entry went out, objects made by the plug-in may still run its
    // code: closing the library then would leave them pointing at nothing.
    if (_handle && !_entry)
        ::dlclose(_handle);
}

bool PluginBundle::checkFiles(bool withLibrary, std::string& reason, bool& unsafe,
                              std::string* resolvedLibrary) const
{
    // Failures count as unsafe unless a branch says otherwise; a library that is absent or not a
    // regular file clears the flag. preflight picks the log level from it, and unsafeFiles reports
    // nothing when it is cleared.
    unsafe = true;
    // The folder may have been replaced since it was opened: resolve again.
    const std::string folder = FileSystem::resolvePath(_path);
    // _path was stored already resolved, so any difference means a folder on the way was replaced
    // by a link or has gone.
    if (folder != _path) {
        reason = "the bundle folder has moved";
        return false;
    }
    if (!checkFolderChain(folder, folder, reason))
        return false;
    const std::string info = FileSystem::resolvePath(FileSystem::join(folder, kInfoFileName));
    if (info.empty() || !FileSystem::isInside(folder, info)) {
        reason = kInfoFileName;
        reason += " is missing or leads outside the bundle folder";
        return false;
    }
    if (!checkEntry(info, false, reason))
        return false;
    if (!withLibrary)
        return true;

    const std::string library = FileSystem::resolvePath(_libraryPath);
    if (library.empty()) {
        unsafe = false;
        reason = "the library " + _libraryPath + " does not exist";
        return false;
    }
    // Resolving has followed links, so this catches a link inside the bundle that points
    // elsewhere, which the textual check in open cannot see.
    if (!FileSystem::isInside(folder, library) || library == folder) {
        reason = "the library name \"" + _libraryName + "\" leads outside the bundle folder";
        return false;
    }
    struct stat st {};
    if (::stat(library.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        unsafe = false;
        reason = "the library " + library + " is not a regular file";
        return false;
    }
    // The library and the folders between it and the bundle folder.
    const auto slash = library.rfind('/');
    if (!checkEntry(library, false, reason) || !checkFolderChain(library.substr(0, slash), folder, reason))
        return false;
    // Gives the caller the resolved path that was checked, so that dlopen gets this one and does
    // not follow the links of _libraryPath again.
    if (resolvedLibrary)
        *resolvedLibrary = library;
    return true;
}

std::string PluginBundle::unsafeFiles() const
{
    std::string reason;
    bool unsafe = true;
    // An empty result means either that the checks passed or that the library is merely absent or
    // not a regular file.
    if (checkFiles(true, reason, unsafe, nullptr) || !unsafe)
        return std::string();
    return reason;
}

bool PluginBundle::preflight(std::string* reason)
{
    // After a first success the library is already mapped, so the files are not checked again and
    // reason is not written.
    if (_handle)
        return true;
    auto refuse = [&](const std::string& why, LogLevel level) {
        Log::write(level, "Refusing the plug-in bundle " + _path + ": " + why);
        if (reason)
            *reason = why;
        return false;
    };
    // Compared before the library is opened, because dlopen already runs the library's
    // initialisers.
    if (_abiVersion != kPluginABIVersion)
        return refuse("ABI version " + std::to_string(_abiVersion) + " does not match the host's " +
                          std::to_string(kPluginABIVersion),
                      LogLevel::Debug);
    std::string why;
    std::string library;
    bool unsafe = true;
    if (!checkFiles(true, why, unsafe, &library))
        return refuse(why, unsafe ? LogLevel::Warning : LogLevel::Debug);

    // RTLD_NOW: an unresolved symbol fails here, not later in the middle of
    // a render. RTLD_LOCAL: two plug-ins may define the same names.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror may return null, and building a string from null is undefined, hence the
        // fallback text.
        const char* error = ::dlerror();
        return refuse(std::string("cannot load the library: ") + (error ? error : "unknown error"), LogLevel::Debug);
    }
    ::dlerror();
    void* symbol = ::dlsym(handle, _entrySymbol.c_str());
    if (!symbol) {
        ::dlclose(handle);
        return refuse("the entry symbol \"" + _entrySymbol + "\" is missing", LogLevel::Debug);
    }
    // Stored once both steps have worked, so a failed attempt leaves the bundle unchanged and
    // preflight can be tried again.
    _handle = handle;
    _symbol = symbol;
    return true;
}

PluginBundle::EntryFunction PluginBundle::load(std::string* reason)
{
    if (_entry)
        return _entry;
    if (!preflight(reason))
        return nullptr;
    // Setting _entry also tells the destructor to leave the library open; after preflight alone it
    // is closed.
    _entry = reinterpret_cast<EntryFunction>(_symbol);
    return _entry;
}

bool PluginBundle::isLoaded(const std::string& identifier)
{
    LoadedRecord& record = loadedRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    return record.identifiers.count(identifier) != 0;
}

void PluginBundle::recordLoaded(const std::string& identifier)
{
    LoadedRecord& record = loadedRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    // A set does not count: recording an identifier twice and forgetting it once leaves it
    // unrecorded.
    record.identifiers.insert(identifier);
}

void PluginBundle::forgetLoaded(const std::string& identifier)
{
    LoadedRecord& record = loadedRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.identifiers.erase(identifier);
}

} // namespace rt
