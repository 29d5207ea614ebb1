#include <Talvex/Library/QVLibraryCache.h>

#include <Talvex/Library/QVFileSystemLibEntry.h>

#include <kernwell/KWHashWriteStream.h>
#include <runtime/FileSystem.h>
#include <runtime/Json.h>

#include <cmath>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace QVLibraryCache {
namespace {

void writeJsonString(std::string& out, const std::string& text)
{
    out += rt::Json::quoted(text);
}

void writeJson(std::string& out, const rt::Json& value)
{
    switch (value.type()) {
    case rt::Json::Type::Null: out += "null"; break;
    case rt::Json::Type::Bool: out += value.asBool() ? "true" : "false"; break;
    case rt::Json::Type::Number: {
        const double n = value.asNumber();
        char text[40];
        if (std::isfinite(n) && n == std::floor(n) && std::fabs(n) < 9.0e15)
            std::snprintf(text, sizeof text, "%.0f", n);
        else if (std::isfinite(n))
            std::snprintf(text, sizeof text, "%.17g", n);
        else
            std::snprintf(text, sizeof text, "0");
        out += text;
        break;
    }
    case rt::Json::Type::String: writeJsonString(out, value.asString()); break;
    case rt::Json::Type::Array:
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i)
                out += ',';
            writeJson(out, value.at(i));
        }
        out += ']';
        break;
    case rt::Json::Type::Object: {
        out += '{';
        bool first = true;
        for (const auto& key : value.keys()) {
            if (!first)
                out += ',';
            first = false;
            writeJsonString(out, key);
            out += ':';
            writeJson(out, *value.find(key));
        }
        out += '}';
        break;
    }
    }
}

// Members that read back as their missing value (null, 0 but for the pixel
// aspect ratio, whose missing value is 1) are left out: most of an entry's
// keys are empty, and the archive is read at every warm start.
bool isDefaultMember(const std::string& key, const rt::Json& value)
{
    if (value.isNull())
        return true;
    return key != "par" && value.isNumber() && value.asNumber() == 0;
}

rt::Json encodeTree(QVLibraryEntry& entry)
{
    rt::Json all = rt::Json::object();
    entry.encode(all);
    rt::Json object = rt::Json::object();
    object.set("class", rt::Json::string(entry.className()));
    for (const auto& key : all.keys())
        if (!isDefaultMember(key, *all.find(key)))
            object.set(key, *all.find(key));
    rt::Json children = rt::Json::array();
    for (const auto& child : entry.getDescendants())
        if (child->shouldBeArchived())
            children.append(encodeTree(*child));
    if (children.size() > 0 || !entry.isLeaf())
        object.set("descendants", std::move(children));
    return object;
}

QVLibraryEntry::Ref makeEntry(const std::string& className)
{
    if (className == "QVFileSystemLibEntry")
        return std::make_shared<QVFileSystemLibEntry>(nullptr, std::string(), 0);
    if (className == "QVLibraryEntry")
        return std::make_shared<QVLibraryEntry>(nullptr, std::string());
    return nullptr;
}

QVLibraryEntry::Ref decodeTree(const rt::Json& object, std::size_t& count, std::string& reason, bool isRoot)
{
    if (!object.isObject()) {
        reason = "an entry that is not an object";
        return nullptr;
    }
    if (++count > kMaxArchiveEntries) {
        reason = "more than a million entries";
        return nullptr;
    }
    const rt::Json* className = object.find("class");
    if (!className || !className->isString()) {
        reason = "an entry without its class";
        return nullptr;
    }
    QVLibraryEntry::Ref entry = makeEntry(className->asString());
    if (!entry) {
        reason = "an entry of the unknown class \"" + className->asString() + "\"";
        return nullptr;
    }
    if (!entry->decode(object)) {
        reason = "an entry with a value of the wrong type";
        return nullptr;
    }
    // A child's name is one path component below its parent, so that a
    // crafted archive cannot point entries outside the library folders.
    const std::string& name = entry->getName();
    if (!isRoot && (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
                    name.find('\0') != std::string::npos)) {
        reason = "an entry whose name is not a file name";
        return nullptr;
    }
    const rt::Json* children = object.find("descendants");
    if (children && !children->isNull()) {
        if (!children->isArray()) {
            reason = "descendants that are not a list";
            return nullptr;
        }
        for (std::size_t i = 0; i < children->size(); ++i) {
            QVLibraryEntry::Ref child = decodeTree(children->at(i), count, reason, false);
            if (!child)
                return nullptr;
            entry->addDescendant(child);
        }
        // The stored flags say whether the entry was a leaf; an empty list
        // keeps a folder a folder.
        if (children->size() == 0 && (entry->getFlags() & QVLibraryEntry::kFolder))
            entry->clearFlags(QVLibraryEntry::kLeaf);
        // A folder that had been read has its list, even an empty one, as
        // when it was archived: the checks for folders changed on disk look
        // only at folders with a list, so an empty folder restored without
        // one would never show what is put into it later.
        if (!(entry->getFlags() & QVLibraryEntry::kContentsUnread))
            entry->setHasDescendantArray();
    }
    return entry;
}

} // namespace

void getFolderKey(const std::string& folder, KWHashWriteStream& stream, int level)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    // One attribute read per item, relative to the open folder; the listing's
    // own type answers "is it a folder" but for links and unknown types.
    struct Item {
        std::string name;
        bool link;
    };
    std::vector<Item> items;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '\0' || name[0] == '.')
            continue;
        struct stat own {};
        if (::fstatat(fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        stream.writeValue(own.st_mtim.tv_sec + own.st_mtim.tv_nsec / 1e9 - kReferenceDate);
        bool isFolder = S_ISDIR(own.st_mode);
        bool isLink = S_ISLNK(own.st_mode);
        if (isLink) {
            struct stat target {};
            isFolder = ::fstatat(fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        if (isFolder && level + (isLink ? 1 : 0) <= QVFileSystemLibEntry::kMaxLinksOnPath)
            items.push_back({std::string(name), isLink});
    }
    ::closedir(dir);
    for (const Item& item : items)
        getFolderKey(folder + "/" + item.name, stream, level + (item.link ? 1 : 0));
}

KWHash128 calcCacheKey(const std::vector<std::string>& roots, const std::vector<std::string>& languages, bool hosted)
{
    KWHashWriteStream stream;
    if (hosted)
        stream.writeValue(KWString("Hosted Library"));
    for (const auto& root : roots)
        if (!root.empty())
            getFolderKey(root, stream, 0);
    stream.writeValue(std::uint32_t(1));
    for (const auto& language : languages)
        stream.writeValue(KWString(language));
    return stream.getHash();
}

std::string archiveText(QVLibraryEntry& root)
{
    root.checkForFileEntries();
    std::string out;
    writeJson(out, encodeTree(root));
    out += '\n';
    return out;
}

QVLibraryEntry::Ref readArchiveText(const std::string& text, std::string* reason)
{
    std::string why;
    rt::Json value;
    rt::Json::Limits limits;
    limits.maxDepth = kMaxArchiveDepth;
    limits.maxBytes = kMaxArchiveBytes;
    if (!rt::Json::parse(text, value, why, limits)) {
        if (reason)
            *reason = why;
        return nullptr;
    }
    std::size_t count = 0;
    QVLibraryEntry::Ref root = decodeTree(value, count, why, true);
    if (!root && reason)
        *reason = why;
    return root;
}

bool writeArchive(const std::string& path, QVLibraryEntry& root)
{
    return static_cast<bool>(rt::FileSystem::writeFileAtomically(path, archiveText(root), 0600));
}

QVLibraryEntry::Ref readArchive(const std::string& path, std::string* reason)
{
    std::string text;
    const auto read = rt::FileSystem::readFile(path, text, kMaxArchiveBytes);
    if (!read) {
        if (reason)
            *reason = read.reason;
        return nullptr;
    }
    return readArchiveText(text, reason);
}

} // namespace QVLibraryCache
