/*
 * Saves and restores the location of a generator's text file, and converts between paths and file
 * URLs. Writing puts out at most one location element, the relative form where a shared folder
 * allows it. Reading turns either form back into a path and hands it to setURL, which loads at
 * once; parseEnd then loads again when the elements are done. The relative form depends on the
 * stream being an XML stream, because its URL supplies the project's folder.
 */
#include <Letterloom/TXFileLoadingGenerator.h>

#include <Letterloom/detail/TXTextFileDecoder.h>

#include <Talvex/Document/QVObjCDocument.h>

#include <kernwell/KWHexDigits.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t kTxflPathURLTag = 1;
constexpr std::uint32_t kTxflRelativeURLTag = 2;

} // namespace

// parseElement recognises its own elements by the address of this table, so reading and writing
// must share the one object. The null row ends it.
const KWScope TXFileLoadingGeneratorScope[] = {
    {"pathURL", kTxflPathURLTag, 0},
    {"relativeURL", kTxflRelativeURLTag, 0},
    {nullptr, 0, 0},
};

namespace {

// Keeps empty pieces: "/a/b" gives "", "a" and "b", so an absolute path starts with an empty
// component. Even an empty path gives one piece, which keeps size() - 1 in relativePath from
// wrapping.
std::vector<std::string> txflSplit(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = path.find('/', at);
        parts.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos)
            return parts;
        at = slash + 1;
    }
}

// The project file a stream reads or writes, when it is one.
std::string txflProjectPath(const KWSerializerWriteStream& stream)
{
    // Any other kind of stream yields an empty path, and writeBody then falls back to the absolute
    // URL.
    const auto* xml = dynamic_cast<const KWXMLWriteStream*>(&stream);
    return xml ? xml->getURL().getPath().toUTF8() : std::string();
}

std::string txflProjectPath(const KWSerializerReadStream& stream)
{
    // Any other kind of stream yields an empty path, and parseElement then ignores a relative
    // element.
    const auto* xml = dynamic_cast<const KWXMLReadStream*>(&stream);
    return xml ? xml->getURL().getPath().toUTF8() : std::string();
}

} // namespace

TXFileLoadingGenerator::TXFileLoadingGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : TXTextGenerator(factory, name, objectID)
{
}

TXFileLoadingGenerator::TXFileLoadingGenerator(const TXFileLoadingGenerator& source, std::uint32_t copyFlags)
    : TXTextGenerator(source, copyFlags), _modificationTime(source._modificationTime)
{
    if (!source._url.getFilename().empty())
        _url = source._url;
}

TXFileLoadingGenerator::~TXFileLoadingGenerator() = default;

bool TXFileLoadingGenerator::setURL(const KWURL& url)
{
    if (url.getFilename().empty())
        return false;
    _url = url;
    loadFile();
    // True means that the location was accepted, not that the file could be read.
    return true;
}

KWURL TXFileLoadingGenerator::getURL() const { return _url; }

// --- Paths and URLs -------------------------------------------------------------------------------

std::string TXFileLoadingGenerator::relativePath(const std::string& projectPath, const std::string& filePath)
{
    const std::vector<std::string> project = txflSplit(projectPath);
    const std::vector<std::string> file = txflSplit(filePath);
    // Only the project's folders can be shared (not its own name).
    const std::size_t limit = std::min(project.size() - 1, file.size());
    std::size_t d = 0;
    while (d < limit && project[d] == file[d])
        ++d;
    // Two absolute paths share at least the empty first component, so d == 1 there means only the
    // root is common and the result is empty. Paths that start with a name need just that one in
    // common. The last test refuses a file path that is itself one of the project's folders.
    if (!(d >= 2 || (d == 1 && !project[0].empty())) || d >= file.size())
        return {};
    std::string relative;
    // One "../" for each project folder below the shared ones; the + 1 leaves out the project's
    // own name. For "/a/b/p" and "/a/c/t.txt", d is 2 and there are four project components, so
    // one step up is written and the result is "../c/t.txt".
    for (std::size_t i = 0; i + d + 1 < project.size(); ++i)
        relative += "../";
    for (std::size_t i = d; i < file.size(); ++i) {
        if (i > d)
            relative += '/';
        relative += file[i];
    }
    return relative;
}

std::string TXFileLoadingGenerator::escapePath(const std::string& path)
{
    return QVObjCDocument::fileURLStringForPath(path).substr(std::string_view("file://").size());
}

std::string TXFileLoadingGenerator::fileURLString(const std::string& path)
{
    return QVObjCDocument::fileURLStringForPath(path);
}

std::string TXFileLoadingGenerator::pathFromURLString(const std::string& text)
{
    std::string rest = text;
    if (rest.rfind("file://localhost/", 0) == 0)
        rest = rest.substr(16);
    else if (rest.rfind("file://", 0) == 0)
        rest = rest.substr(7);
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // An escape needs two characters after the "%": in "a%2", i is 1 and 1 + 2 reaches the
        // size 3, so the text is refused.
        if (i + 2 >= rest.size())
            return {};
        const int high = KWHex::decode_hex_digit(rest[i + 1]);
        const int low = KWHex::decode_hex_digit(rest[i + 2]);
        if (high < 0 || low < 0)
            return {};
        // "%20" gives 2 * 16 + 0 = 32, a space. Skipping two here and one in the loop passes the
        // whole escape.
        path += char(high * 16 + low);
        i += 2;
    }
    // "%00" decodes to a NUL, at which C calls such as stat would cut the path short.
    if (path.find('\0') != std::string::npos)
        return {};
    return path;
}

// --- Files ----------------------------------------------------------------------------------------

std::optional<std::int64_t> TXFileLoadingGenerator::modificationTime(const std::string& path)
{
    struct stat info{};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool TXFileLoadingGenerator::readTextFile(const std::string& path, KWString& text)
{
    std::string bytes;
    std::string reason;
    if (!TXTextFileDecoder::readFile(path, bytes, &reason)) {
        // A file that exists but is no regular file or too large is refused:
        // say so once, as it would otherwise show nothing without a word.
        struct stat info{};
        // A missing file, or a regular one within the size limit that still fails to read, stays
        // silent.
        const bool exists = ::stat(path.c_str(), &info) == 0;
        if (exists && (!S_ISREG(info.st_mode) || std::uint64_t(info.st_size) > TXTextFileDecoder::kMaxFileBytes)) {
            static std::mutex mutex;
            // Shared by all generators in the process, hence the mutex; insert reports true only
            // the first time a path is added.
            static std::set<std::string> named;
            std::lock_guard<std::mutex> lock(mutex);
            if (named.insert(path).second)
                std::fprintf(stderr, "plexa: the text file \"%s\" is not read: %s\n", path.c_str(), reason.c_str());
        }
        return false;
    }
    text = TXTextFileDecoder::decode(bytes);
    return true;
}

// --- Project file ---------------------------------------------------------------------------------

void TXFileLoadingGenerator::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    stream.pushScope(TXFileLoadingGeneratorScope);
    const std::string filePath = _url.getPath().toUTF8();
    const std::string projectPath = txflProjectPath(stream);
    const std::string relative =
        projectPath.empty() || filePath.empty() ? std::string() : relativePath(projectPath, filePath);
    if (!relative.empty()) {
        stream.startElement(kTxflRelativeURLTag);
        stream.writeValue(KWString(escapePath(relative)));
        stream.endElement();
    } else if (!filePath.empty()) {
        stream.startElement(kTxflPathURLTag);
        stream.writeValue(KWString(fileURLString(filePath)));
        stream.endElement();
    }
    // The scope is popped before the base class writes, so that its tags are not looked up in this
    // table.
    stream.popScope();
    TXTextGenerator::writeBody(stream, flag1, flag2, flag3);
}

bool TXFileLoadingGenerator::parseBegin(KWSerializerReadStream& stream)
{
    TXTextGenerator::parseBegin(stream);
    stream.pushScope(TXFileLoadingGeneratorScope);
    return true;
}

bool TXFileLoadingGenerator::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    TXTextGenerator::parseElement(stream, element);
    // Tag numbers mean something only within their table; another class's tag 1 or 2 must not be
    // taken for a location.
    if (element.getScopeTable() != TXFileLoadingGeneratorScope)
        return true;
    KWString text;
    if (element.getTag() == kTxflPathURLTag) {
        if (stream.getAsString(element, text)) {
            const std::string path = pathFromURLString(text.toUTF8());
            // A malformed URL decodes to an empty path and leaves the location as it was.
            if (!path.empty())
                setURL(KWURL(KWString(path)));
        }
    } else if (element.getTag() == kTxflRelativeURLTag && !_loaded) {
        // Reached only while nothing is loaded, so a "pathURL" that loaded earlier wins. A
        // "pathURL" that comes later replaces the relative location, as its branch has no such
        // test.
        const std::string projectPath = txflProjectPath(stream);
        if (!projectPath.empty() && stream.getAsString(element, text)) {
            const std::string relative = pathFromURLString(text.toUTF8());
            if (!relative.empty()) {
                const std::filesystem::path folder = std::filesystem::path(projectPath).parent_path();
                // Project "/a/b/p" with "../c/t.txt" gives "/a/b/../c/t.txt", normalised to
                // "/a/c/t.txt". This works on the text alone and does not follow symbolic links.
                const std::filesystem::path resolved = (folder / relative).lexically_normal();
                setURL(KWURL(KWString(std::filesystem::absolute(resolved).string())));
            }
        }
    }
    return true;
}

bool TXFileLoadingGenerator::parseEnd(KWSerializerReadStream& stream)
{
    // Runs even when no location was read, so a subclass's loadFile must cope with an empty URL.
    loadFile();
    return TXTextGenerator::parseEnd(stream);
}
