/*
 * Pulls a small set of element texts out of an XML document, on disk or in memory, and stops as
 * soon as the scene settings close. parse() resets the state and feeds the bytes in chunks to a
 * KWXMLScanner; the scanner calls Callbacks, which keeps its place in the reader's own fields
 * (depth, current key, whether text is wanted) and fills _settings. A callback that returns false
 * halts the feed, so parse() reads the flags to tell a wanted stop from a failure.
 */
#include <Talvex/Library/TBXMLHelper.h>

#include <kernwell/KWXMLScanner.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace {

constexpr std::size_t kTBReadChunk = 64 * 1024;

bool tbIsBlank(std::string_view text)
{
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
            return false;
    return true;
}

} // namespace

struct TBXMLHelper::Callbacks : KWXMLScanner::Events {
    explicit Callbacks(TBXMLHelper& reader) : r(reader) {}
    TBXMLHelper& r;

    bool elementStarted(KWXMLScanner&, const char* name, const char* const*) override
    {
        // _depth counts the elements already open, so 256 may nest and the next one stops the
        // scan.
        if (r._depth >= kMaxDepth) {
            r._overLimit = true;
            return false;
        }
        // Done before the names below are matched, so a tag that switches collecting on does not
        // itself become a key; "description" sets its own.
        if (r._interested)
            r._key = name;
        if (std::strcmp(name, "sceneSettings") == 0) {
            r._interested = true;
            r._inSceneSettings = true;
        } else if (std::strcmp(name, "description") == 0 && r._depth == 1) {
            r._interested = true;
            r._key = "description";
        } else if (std::strcmp(name, "template") == 0) {
            r._interested = true;
        }
        ++r._depth;
        return true;
    }

    bool elementEnded(KWXMLScanner&, const char* name) override
    {
        const bool sceneSettings = std::strcmp(name, "sceneSettings") == 0;
        if (sceneSettings) {
            r._interested = false;
            r._inSceneSettings = false;
        } else if (std::strcmp(name, "description") == 0 && r._depth == 2) {
            // The depth still counts this element here: a child of the root starts at 1 and ends
            // at 2.
            r._interested = false;
        } else if (std::strcmp(name, "template") == 0 && !r._inSceneSettings) {
            // The template's own values end with it: elements between it and
            // the scene settings are not collected.
            r._interested = false;
        }
        --r._depth;
        if (sceneSettings) {
            r._successfullyEndedParsing = true;
            return false;
        }
        return true;
    }

    bool textRead(KWXMLScanner&, std::string_view text) override
    {
        if (!r._interested || tbIsBlank(text) || r._key.empty())
            return true;
        if (r._collectedBytes + text.size() > kMaxCollectedBytes) {
            r._overLimit = true;
            return false;
        }
        r._collectedBytes += text.size();
        // Appended, since the text of one element can arrive in pieces: "19" and then "20" under
        // width give "1920".
        r._settings[r._key].append(text);
        r._hasSettings = true;
        return true;
    }
};

TBXMLHelper::TBXMLHelper(std::string path) : _path(std::move(path)) {}

TBXMLHelper TBXMLHelper::fromData(std::string xml)
{
    TBXMLHelper reader;
    reader._data = std::move(xml);
    reader._fromMemory = true;
    return reader;
}

bool TBXMLHelper::parse()
{
    _settings.clear();
    _hasSettings = false;
    _interested = false;
    _inSceneSettings = false;
    _successfullyEndedParsing = false;
    _overLimit = false;
    _key.clear();
    _depth = 0;
    _collectedBytes = 0;

    Callbacks callbacks(*this);
    KWXMLScanner scanner(callbacks);
    auto feed = [&](const char* bytes, std::size_t size, bool last) { return scanner.feed(bytes, size, last); };

    bool fedAll = true;
    if (_fromMemory) {
        std::size_t offset = 0;
        // Runs once even for empty data, so the scanner still gets a last chunk. 150000 bytes go
        // in as 65536, 65536 and 18928.
        do {
            const std::size_t size = std::min(kTBReadChunk, _data.size() - offset);
            const bool last = offset + size == _data.size();
            if (!feed(_data.data() + offset, size, last)) {
                fedAll = false;
                break;
            }
            offset += size;
        } while (offset < _data.size());
    } else {
        std::FILE* file = std::fopen(_path.c_str(), "rb");
        if (file == nullptr)
            return false;
        std::unique_ptr<char[]> buffer(new char[kTBReadChunk]);
        for (;;) {
            const std::size_t size = std::fread(buffer.get(), 1, kTBReadChunk, file);
            // A file of exactly 131072 bytes takes two full reads and then an empty one, which is
            // the last.
            const bool last = size < kTBReadChunk;
            // A read error also gives a short count; without this test it would pass for the end
            // of the file.
            if (std::ferror(file)) {
                fedAll = false;
                break;
            }
            if (!feed(buffer.get(), size, last)) {
                fedAll = false;
                break;
            }
            if (last)
                break;
        }
        std::fclose(file);
    }
    // A document type is refused as an oversized header is.
    if (_overLimit || scanner.refusedDocumentType()) {
        // A refused or oversized header keeps nothing of what it held.
        _settings.clear();
        _hasSettings = false;
        return false;
    }
    // Tested before fedAll, which is false here as well because the callback ended the feed.
    if (_successfullyEndedParsing)
        return true;
    return fedAll;
}
