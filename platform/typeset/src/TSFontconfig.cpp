#include "detail/TSFontconfig.h"

#include <kernwell/KWDiagnostics.h>

#include <fontconfig/fontconfig.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

namespace ts::detail {

namespace {

// Deep enough for any real font tree; a deeper one is left to fontconfig's
// own walk below this depth (it is only the odd entries that are sought).
constexpr int kMaxFolderDepth = 64;

void walk(const std::string& folder, int depth, std::set<std::pair<dev_t, ino_t>>& seen,
          std::vector<std::string>& odd)
{
    struct stat info {};
    if (depth > kMaxFolderDepth || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    if (!seen.emplace(info.st_dev, info.st_ino).second)
        return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + (folder.ends_with('/') ? "" : "/") + name;
        struct stat target {};
        // A link that leads nowhere cannot be opened, so it cannot block.
        if (::stat(path.c_str(), &target) != 0)
            continue;
        if (S_ISDIR(target.st_mode))
            folders.push_back(path);
        else if (!S_ISREG(target.st_mode))
            odd.push_back(path);
    }
    ::closedir(dir);
    for (const std::string& sub : folders)
        walk(sub, depth + 1, seen, odd);
}

std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

bool holdsAny(const std::string& folder, const std::vector<std::string>& odd)
{
    const std::string prefix = folder + (folder.ends_with('/') ? "" : "/");
    for (const std::string& path : odd)
        if (path.starts_with(prefix))
            return true;
    return false;
}

// Hands fontconfig a folder that holds odd entries file by file: the regular
// files one at a time, the sub-folders free of odd entries whole (through
// its cache), the others the same way again.
void addAround(FcConfig* config, const std::string& folder, const std::vector<std::string>& odd, int depth,
               std::set<std::pair<dev_t, ino_t>>& seen)
{
    struct stat info {};
    if (depth > kMaxFolderDepth || ::stat(folder.c_str(), &info) != 0 || !seen.emplace(info.st_dev, info.st_ino).second)
        return;
    if (!holdsAny(folder, odd)) {
        FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.c_str()));
        return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> entries;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') // fontconfig passes over hidden entries too
            entries.push_back(folder + (folder.ends_with('/') ? "" : "/") + entry->d_name);
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    for (const std::string& path : entries) {
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0)
            continue;
        if (S_ISDIR(target.st_mode))
            addAround(config, path, odd, depth + 1, seen);
        else if (S_ISREG(target.st_mode))
            FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()));
    }
}

FcConfig* makeConfig()
{
    // The configuration files first, without the fonts: they name the folders.
    FcConfig* loaded = FcInitLoadConfig();
    if (loaded == nullptr)
        return nullptr;
    std::vector<std::string> folders;
    if (FcStrList* list = FcConfigGetFontDirs(loaded)) {
        while (FcChar8* dir = FcStrListNext(list))
            folders.emplace_back(reinterpret_cast<const char*>(dir));
        FcStrListDone(list);
    }
    const std::vector<std::string> odd = unreadableFontEntries(folders);
    if (odd.empty()) {
        if (FcConfigBuildFonts(loaded) == FcFalse) {
            FcConfigDestroy(loaded);
            return nullptr;
        }
        // The current configuration holds a reference of its own; ours is
        // kept too, so that the pointer stays good whatever is set later.
        FcConfigSetCurrent(loaded);
        return loaded;
    }
    for (const std::string& path : odd)
        KWDiagnostics::write("the font folder's entry \"" + path +
                             "\" is not a regular file (a pipe, socket or device); it is left out of the fonts");
    // fontconfig scans a folder it is given whole, opening every entry, and
    // only then applies its rejection rules; so the folders are given to it
    // piece by piece around the odd entries, as application fonts of a
    // configuration that keeps the loaded one's caches. That configuration
    // has no system fonts, so it is never made the current one (fontconfig
    // would scan the folders for them).
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) {
        FcConfigDestroy(loaded);
        return nullptr;
    }
    std::string xml = "<?xml version=\"1.0\"?><fontconfig>";
    if (FcStrList* list = FcConfigGetCacheDirs(loaded)) {
        while (FcChar8* dir = FcStrListNext(list))
            xml += "<cachedir>" + xmlEscaped(reinterpret_cast<const char*>(dir)) + "</cachedir>";
        FcStrListDone(list);
    }
    xml += "</fontconfig>";
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue);
    FcConfigDestroy(loaded);
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const std::string& folder : folders)
        addAround(config, folder, odd, 0, seen);
    return config;
}

} // namespace

std::vector<std::string> unreadableFontEntries(const std::vector<std::string>& folders)
{
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<std::string> odd;
    for (const std::string& folder : folders)
        walk(folder, 0, seen, odd);
    return odd;
}

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

FcConfig* fontconfig()
{
    static FcConfig* const config = makeConfig();
    return config;
}

} // namespace ts::detail
