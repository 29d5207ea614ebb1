/*
 * Chooses an icon for a file from its name alone, without opening the file. The name is matched
 * against the desktop's MIME patterns, the MIME type gives a kind, and the kind names the artwork
 * to load. The pattern table is read once and then stays unchanged, so it needs no lock. Loaded
 * artwork is cached per kind behind a mutex until forgetIcons empties it.
 */
#include <Talvex/Library/QVLibWorkspaceIcons.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include <fnmatch.h>

namespace {

struct MimeGlob {
    int weight = 50;
    std::string mimeType;
    std::string pattern;
    bool caseSensitive = false;
};

// The user's folder comes before the system's, and mimeTypeForName depends on this order for ties.
// An empty variable counts as unset. With only HOME=/home/me set, the result is
// /home/me/.local/share, /usr/local/share and /usr/share.
std::vector<std::string> mimeDataFolders()
{
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    const char* user = std::getenv("HOME");
    if (home && *home)
        folders.emplace_back(home);
    else if (user && *user)
        folders.push_back(std::string(user) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty())
            folders.push_back(dir);
    return folders;
}

// Every globs2 file of the data folders ("weight:type:pattern[:flags]"),
// read once.
const std::vector<MimeGlob>& mimeGlobs()
{
    // The language runs this initialiser once even when several threads arrive together. Later
    // changes to the files or the environment are not seen by the running process.
    static const std::vector<MimeGlob> globs = [] {
        std::vector<MimeGlob> all;
        for (const std::string& folder : mimeDataFolders()) {
            // A file that cannot be opened yields no lines, so its folder simply adds nothing.
            std::ifstream in(folder + "/mime/globs2");
            for (std::string line; std::getline(in, line);) {
                if (line.empty() || line[0] == '#')
                    continue;
                const std::size_t first = line.find(':');
                // Without a first colon the search must not go on, as npos + 1 wraps round to 0
                // and would search from the start.
                const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
                if (second == std::string::npos)
                    continue;
                std::string pattern = line.substr(second + 1), flags;
                // "50:text/x-c++src:*.C:cs" leaves "*.C:cs" after the second colon, which splits
                // into the pattern "*.C" and the flags "cs". Without a further colon the flags
                // stay empty.
                if (const std::size_t last = pattern.rfind(':'); last != std::string::npos) {
                    flags = pattern.substr(last + 1);
                    pattern.resize(last);
                }
                if (first == 0 || second == first + 1 || pattern.empty())
                    continue;
                MimeGlob glob;
                // A weight that is not a number becomes 0, so its pattern loses to any match with
                // a positive weight.
                glob.weight = std::atoi(line.substr(0, first).c_str());
                glob.mimeType = line.substr(first + 1, second - first - 1);
                glob.pattern = std::move(pattern);
                glob.caseSensitive = flags.find("cs") != std::string::npos;
                all.push_back(std::move(glob));
            }
        }
        return all;
    }();
    return globs;
}

struct WorkspaceIconCache {
    std::mutex lock;
    std::map<QVLibWorkspaceIcons::Kind, QVLibraryIconRef> icons;
};

WorkspaceIconCache& workspaceIconCache()
{
    static WorkspaceIconCache cache;
    return cache;
}

// Trailing slashes are dropped first, so "/media/clip.mov/" gives "clip.mov". The root "/" gives
// an empty string.
std::string workspaceLastComponent(const std::string& path)
{
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

namespace QVLibWorkspaceIcons {

std::string mimeTypeForName(const std::string& fileName)
{
    const MimeGlob* best = nullptr;
    for (const MimeGlob& glob : mimeGlobs()) {
        // Unless a pattern is marked case-sensitive, case is ignored, so "CLIP.MOV" matches
        // "*.mov".
        if (::fnmatch(glob.pattern.c_str(), fileName.c_str(), glob.caseSensitive ? 0 : FNM_CASEFOLD) != 0)
            continue;
        // The heavier pattern wins, then the longer one (".tar.gz" over ".gz").
        if (!best || glob.weight > best->weight ||
            (glob.weight == best->weight && glob.pattern.size() > best->pattern.size()))
            best = &glob;
    }
    return best ? best->mimeType : "application/octet-stream";
}

// Volumes and image sequences have no MIME type here and are never returned. A caller that wants
// their icons passes the kind to icon() itself.
Kind kindForMimeType(const std::string& mimeType)
{
    const auto family = [&](const char* prefix) { return mimeType.rfind(prefix, 0) == 0; };
    if (mimeType == "inode/directory")
        return Kind::folder;
    if (family("video/"))
        return Kind::movie;
    if (family("image/"))
        return Kind::still;
    if (family("audio/"))
        return Kind::audio;
    // Rich text is text to the library too (it makes text layers of it).
    if (family("text/") || mimeType == "application/rtf")
        return Kind::text;
    return Kind::document;
}

Kind kindForPath(const std::string& path, bool isFolder)
{
    if (isFolder)
        return Kind::folder;
    return kindForMimeType(mimeTypeForName(workspaceLastComponent(path)));
}

std::string iconName(Kind kind)
{
    // There is no default label, so compilers that check enum switches can report a kind added
    // without a name.
    switch (kind) {
    case Kind::folder: return "M_Workspace_Folder_Icon";
    case Kind::volume: return "M_Workspace_Volume_Icon";
    case Kind::movie: return "M_Workspace_Movie_Icon";
    case Kind::still: return "M_Workspace_Still_Icon";
    case Kind::sequence: return "M_Workspace_Sequence_Icon";
    case Kind::audio: return "M_Workspace_Audio_Icon";
    case Kind::text: return "M_Workspace_Text_Icon";
    case Kind::document: break;
    }
    return "M_Workspace_Document_Icon";
}

QVLibraryIconRef icon(Kind kind)
{
    WorkspaceIconCache& cache = workspaceIconCache();
    QVLibraryIconRef shared;
    {
        // The lock is held while the artwork loads, so threads asking for the same kind load it
        // once. The loader must not call icon() or forgetIcons() in turn, because this mutex is
        // not recursive.
        std::lock_guard<std::mutex> guard(cache.lock);
        auto it = cache.icons.find(kind);
        if (it == cache.icons.end())
            it = cache.icons.emplace(kind, QVLibraryEntry::loadLibraryIcon(iconName(kind))).first;
        // This reference keeps the icon alive after the lock is released, even if another thread
        // clears the cache.
        shared = it->second;
    }
    if (!shared || !shared->bitmap)
        return nullptr;
    // Each caller sizes its own copy; the picture is shared.
    return QVLibraryIcon::atFullSize(shared->bitmap);
}

QVLibraryIconRef iconForPath(const std::string& path, bool isFolder) { return icon(kindForPath(path, isFolder)); }

void forgetIcons()
{
    WorkspaceIconCache& cache = workspaceIconCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.icons.clear();
}

} // namespace QVLibWorkspaceIcons
