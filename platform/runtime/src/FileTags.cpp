/*
 * Keeps a file's tags as one comma-separated list in an extended attribute. Reading and writing
 * share the same clean-up, so names come out trimmed, non-empty and unique in the order they first
 * appeared.
 */
#include <runtime/FileTags.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/xattr.h>

namespace rt {
namespace {

std::string trimmed(const std::string& text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The linear search keeps the first occurrence in its place, which a set would not do.
void addName(std::vector<std::string>& names, const std::string& raw)
{
    std::string name = trimmed(raw);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
}

} // namespace

// " a, b,,a" gives "a" and "b".
std::vector<std::string> FileTags::split(const std::string& list)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    // start may equal the size after a trailing comma. The last piece is then empty and addName
    // drops it.
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::size_t end = comma == std::string::npos ? list.size() : comma;
        addName(names, list.substr(start, end - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}

// Each tag is split again, because a comma inside a name could not be told from a separator: "a,b"
// and "b" give "a,b".
std::string FileTags::join(const std::vector<std::string>& tags)
{
    std::vector<std::string> names;
    for (const std::string& tag : tags)
        for (const std::string& name : split(tag))
            addName(names, name);
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty())
            list += ',';
        list += name;
    }
    return list;
}

std::vector<std::string> FileTags::read(const std::string& path)
{
    const ssize_t size = ::getxattr(path.c_str(), kAttributeName, nullptr, 0);
    // A missing attribute, an empty one and an oversized one all read as no tags.
    if (size <= 0 || std::size_t(size) > kMaxListBytes)
        return {};
    std::string list(std::size_t(size), '\0');
    // The value may change between the two calls. If it grew, this call fails; if it shrank, the
    // resize below cuts the rest off.
    const ssize_t got = ::getxattr(path.c_str(), kAttributeName, list.data(), list.size());
    if (got < 0)
        return {};
    list.resize(std::size_t(got));
    // Some writers end the value with a NUL.
    while (!list.empty() && list.back() == '\0')
        list.pop_back();
    return split(list);
}

FileSystem::Result FileTags::write(const std::string& path, const std::vector<std::string>& tags)
{
    const std::string list = join(tags);
    if (list.size() > kMaxListBytes)
        return FileSystem::Result::failure(path + ": the tag list is too long");
    // No tags means no attribute at all. ENODATA says it was absent already, which is the wanted
    // state.
    if (list.empty()) {
        if (::removexattr(path.c_str(), kAttributeName) == 0 || errno == ENODATA)
            return FileSystem::Result::success();
        return FileSystem::Result::failure(path + ": " + std::strerror(errno));
    }
    if (::setxattr(path.c_str(), kAttributeName, list.data(), list.size(), 0) != 0)
        return FileSystem::Result::failure(path + ": " + std::strerror(errno));
    return FileSystem::Result::success();
}

} // namespace rt
