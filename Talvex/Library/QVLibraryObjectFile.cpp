// Library object files: the content cache, and rewriting a description or a
// theme in place.
#include <Talvex/Library/QVFileSystemLibEntry.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWHexDigits.h>
#include <kernwell/KWXMLScanner.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVFactories.h>
#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/PropertyList.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The bundle's content cache, process-wide, loaded on first use.
struct XMLCache {
    // Set only after the file was read and parsed. A failed load leaves it false, so the next
    // lookup tries the file again.
    bool loaded = false;
    rt::PropertyList dictionary;
};

XMLCache& xmlCache()
{
    static XMLCache cache;
    return cache;
}

// Where the root's children of one name lie in a file, found by the XML
// scanner: byte ranges [begin, end) of each whole element, and the end of the
// root's opening tag.
struct ElementScan : KWXMLScanner::Events {
    std::string name;
    // Number of elements open at the moment: 0 before the root, 1 directly inside it.
    int depth = 0;
    bool sawRoot = false;
    std::size_t rootTagEnd = 0;
    // Start of the matching child that is now open; unset between matches.
    std::optional<std::size_t> openAt;
    std::size_t openLength = 0;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;

    bool elementStarted(KWXMLScanner& scanner, const char* element, const char* const*) override
    {
        const auto at = static_cast<std::size_t>(scanner.eventOffset());
        if (depth == 0) {
            sawRoot = true;
            rootTagEnd = at + scanner.eventLength();
        } else if (depth == 1 && name == element) {
            // Depth 1 limits the match to direct children of the root, so an element of the same
            // name deeper down is neither recorded nor removed.
            openAt = at;
            openLength = scanner.eventLength();
        }
        ++depth;
        return true;
    }

    bool elementEnded(KWXMLScanner& scanner, const char* element) override
    {
        // Lowered before the test, so a child's end sees the same depth 1 that its start saw.
        --depth;
        if (depth == 1 && openAt && name == element) {
            const auto at = static_cast<std::size_t>(scanner.eventOffset());
            const std::size_t count = scanner.eventLength();
            // An empty element "<x/>" reports its end with no bytes of its own.
            const std::size_t end = count == 0 ? *openAt + openLength : at + count;
            // The ranges are added in file order and do not overlap, which the removal from the
            // back relies on.
            ranges.emplace_back(*openAt, end);
            openAt.reset();
        }
        return true;
    }
};

} // namespace

// Fills the entry from the cache instead of parsing its own file. False means that no cached item
// was found and nothing in the entry was changed.
bool QVFileSystemLibEntry::lookupInXMLCache()
{
    if (!(_flags & kInAppBundle) || kAppBundleRootPath.empty())
        return false;
    XMLCache& cache = xmlCache();
    if (!cache.loaded) {
        std::string text;
        if (!rt::FileSystem::readFile(rt::FileSystem::join(kAppBundleRootPath, "LibraryCache.plist"), text))
            return false;
        rt::PropertyList value;
        if (!rt::PropertyList::readXML(text, value) || !value.isDictionary())
            return false;
        cache.dictionary = std::move(value);
        cache.loaded = true;
    }
    // The key is the path without a root, the same form that addtoXMLCache stores under.
    const auto relative = getAbsolutePath(false, 0);
    if (!relative)
        return false;
    const rt::PropertyList item = cache.dictionary.valueForKey(*relative);
    if (!item.isDictionary())
        return false;
    const rt::PropertyList desc = item.valueForKey("desc");
    // A missing or non-string value empties the field instead of leaving the earlier text.
    _description = desc.isString() ? desc.string() : std::string();
    const rt::PropertyList theme = item.valueForKey("theme");
    _theme = theme.isString() ? theme.string() : std::string();
    // The key's presence counts, not its value; the flag is set here but not cleared when the key
    // is absent.
    if (!item.valueForKey("isScene").isNull())
        setFlags(kDocumentFile);
    const rt::PropertyList type = item.valueForKey("type");
    if (type.isString()) {
        std::uint32_t words[4] = {};
        // A type that does not read as 128 bits leaves the factory ID as it was, and the lookup
        // still succeeds.
        if (KWHex::readWords128(type.string(), words))
            setFactoryID(KWUUID(words[0], words[1], words[2], words[3]));
    }
    return true;
}

void QVFileSystemLibEntry::addtoXMLCache()
{
    // The bundle is read-only: what a parsed bundle entry holds joins the
    // loaded dictionary in its own form, for as long as it stays loaded.
    if (!(_flags & kInAppBundle) || !(_flags & kXMLDataRead))
        return;
    XMLCache& cache = xmlCache();
    // Nothing is loaded here: until a lookup has loaded the dictionary there is nothing to join.
    if (!cache.loaded)
        return;
    const auto relative = getAbsolutePath(false, 0);
    if (!relative)
        return;
    // Uses the keys that lookupInXMLCache reads. Empty values are left out, since a missing key
    // reads back as empty.
    rt::PropertyList::Dictionary item;
    if (!_description.empty())
        item["desc"] = _description;
    if (!_theme.empty())
        item["theme"] = _theme;
    if (_flags & kDocumentFile)
        item["isScene"] = "1";
    const KWUUID& type = getFactoryID();
    if (!type.isNull()) {
        // Four words of eight digits plus the terminating zero make 33. The padding matters: 0x2a
        // must be written as "0000002a" for the words to be split again correctly.
        char hex[33];
        std::snprintf(hex, sizeof hex, "%08x%08x%08x%08x", type.w0, type.w1, type.w2, type.w3);
        item["type"] = std::string(hex);
    }
    // The whole dictionary is copied, changed and put back, so the cost of each addition grows
    // with the cache. An item already under this key is replaced as a whole.
    rt::PropertyList::Dictionary all = cache.dictionary.dictionary();
    all[*relative] = rt::PropertyList(std::move(item));
    cache.dictionary = rt::PropertyList(std::move(all));
}

// Writes no file. It drops the dictionary together with the items addtoXMLCache joined to it, and
// the next lookup reads the bundle's file again.
void QVFileSystemLibEntry::saveXMLCache()
{
    XMLCache& cache = xmlCache();
    cache.loaded = false;
    cache.dictionary = rt::PropertyList();
}

// Edits the bytes of the file instead of writing the document anew, so everything outside the
// named elements stays as it was. However many such children the root had, it has exactly one
// afterwards.
bool QVFileSystemLibEntry::rewriteXMLElement(const std::string& path, const std::string& elementName,
                                             const std::string& value)
{
    std::string bytes;
    if (!rt::FileSystem::readFile(path, bytes, 64u << 20))
        return false;
    ElementScan scan;
    scan.name = elementName;
    KWXMLScanner scanner(scan, "UTF-8");
    // The whole text is scanned before any change, so a file that does not parse is left
    // untouched.
    if (!scanner.feed(bytes.data(), bytes.size(), true) ||
        !scan.sawRoot)
        return false;

    // Remove the old elements with the indentation and line end around them,
    // from the back so that the earlier ranges stay valid.
    std::string out = bytes;
    std::size_t rootTagEnd = scan.rootTagEnd;
    for (auto it = scan.ranges.rbegin(); it != scan.ranges.rend(); ++it) {
        std::size_t begin = it->first, end = it->second;
        while (begin > 0 && (out[begin - 1] == '\t' || out[begin - 1] == ' '))
            --begin;
        // The line end goes only when the element began its line. In "<r>\n\t<d>x</d>\n</r>" the
        // range [5, 13) grows to [4, 14), which leaves "<r>\n</r>"; the insertion at 3 then gives
        // "<r>\n\t<d>y</d>\n</r>".
        if ((begin == 0 || out[begin - 1] == '\n') && end < out.size() && out[end] == '\n')
            ++end;
        out.erase(begin, end - begin);
        if (begin < rootTagEnd)
            rootTagEnd -= std::min(rootTagEnd - begin, end - begin);
    }
    // The new element right after the root's opening tag, as the writer lays
    // it out: on its own line, indented by a tab.
    const std::string element = "\n\t<" + elementName + ">" + KWXMLWriteStream::escape(KWString(value), false) +
                                "</" + elementName + ">";
    out.insert(rootTagEnd, element);
    struct stat st {};
    // The mode is handed on so that the rewritten file keeps its permission bits; 0644 serves when
    // they cannot be read.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    return static_cast<bool>(rt::FileSystem::writeFileAtomically(path, out, mode));
}

bool QVFileSystemLibEntry::modifyOrAddXMLTag(const std::string& tag, const std::string& value)
{
    // Needs at least one character between the brackets. "<theme>" has seven, and the five in the
    // middle are the element name.
    if (tag.size() < 3 || tag.front() != '<' || tag.back() != '>')
        return false;
    const auto path = getAbsolutePath(true);
    if (!path)
        return false;
    return rewriteXMLElement(*path, tag.substr(1, tag.size() - 2), value);
}

namespace {
void showWriteError(const char* key)
{
    rt::Alert alert;
    alert.message = QVLocalizedString(key).toUTF8();
    rt::Interaction::current().runAlert(alert);
}
} // namespace

bool QVFileSystemLibEntry::setDescription(const std::string& text, bool modifyFile)
{
    if (text == _description)
        return true;
    // The file is written before the field changes, so after a failure the entry still holds the
    // old text and the same call can be repeated. Without modifyFile, or for an entry that is not
    // XML, only memory changes.
    if (modifyFile && isXML() && !modifyOrAddXMLTag("<description>", text)) {
        showWriteError("Library Description Write Error");
        return false;
    }
    _description = text;
    return true;
}

bool QVFileSystemLibEntry::setTheme(const std::string& theme, bool modifyFile)
{
    // An unchanged theme returns before any file access.
    if (theme == _theme)
        return true;
    // Same order as in setDescription: the field follows only once the file was written.
    if (modifyFile && isXML() && !modifyOrAddXMLTag("<theme>", theme)) {
        showWriteError("Library Theme Write Error");
        return false;
    }
    _theme = theme;
    return true;
}

std::string QVFileSystemLibEntry::getXMLDescription(std::size_t line) const
{
    if (line == 0)
        return {};
    std::size_t start = 0;
    for (std::size_t n = 1; n < line; ++n) {
        const auto next = _description.find('\n', start);
        if (next == std::string::npos)
            return {};
        start = next + 1;
    }
    // Covers an empty description and the line after a final "\n", where start equals the size.
    if (start >= _description.size())
        return {};
    const auto end = _description.find('\n', start);
    return end == std::string::npos ? _description.substr(start) : _description.substr(start, end - start + 1);
}
