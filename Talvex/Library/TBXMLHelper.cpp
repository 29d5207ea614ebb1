// expat's DTD support gives the parameter-entity switch used below; the macro
// is set before the header, so this file stays out of the unity batches.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <Talvex/Library/TBXMLHelper.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr std::size_t kTBReadChunk = 64 * 1024;

bool tbIsBlank(const char* text, int length)
{
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
            return false;
    }
    return true;
}

struct TBParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

} // namespace

struct TBXMLHelper::Callbacks {
    TBXMLHelper* reader = nullptr;
    XML_Parser parser = nullptr;

    static void onStart(void* data, const XML_Char* name, const XML_Char** /*attributes*/)
    {
        auto& self = *static_cast<Callbacks*>(data);
        TBXMLHelper& r = *self.reader;
        if (r._depth >= kMaxDepth) {
            r._overLimit = true;
            XML_StopParser(self.parser, XML_FALSE);
            return;
        }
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
    }

    static void onEnd(void* data, const XML_Char* name)
    {
        auto& self = *static_cast<Callbacks*>(data);
        TBXMLHelper& r = *self.reader;
        const bool sceneSettings = std::strcmp(name, "sceneSettings") == 0;
        if (sceneSettings) {
            r._interested = false;
            r._inSceneSettings = false;
        } else if (std::strcmp(name, "description") == 0 && r._depth == 2) {
            r._interested = false;
        } else if (std::strcmp(name, "template") == 0 && !r._inSceneSettings) {
            // The template's own values end with it: elements between it and
            // the scene settings are not collected.
            r._interested = false;
        }
        --r._depth;
        if (sceneSettings) {
            r._successfullyEndedParsing = true;
            XML_StopParser(self.parser, XML_FALSE);
        }
    }

    static void onText(void* data, const XML_Char* text, int length)
    {
        auto& self = *static_cast<Callbacks*>(data);
        TBXMLHelper& r = *self.reader;
        if (!r._interested || length <= 0 || tbIsBlank(text, length) || r._key.empty())
            return;
        if (r._collectedBytes + std::size_t(length) > kMaxCollectedBytes) {
            r._overLimit = true;
            XML_StopParser(self.parser, XML_FALSE);
            return;
        }
        r._collectedBytes += std::size_t(length);
        r._settings[r._key].append(text, std::size_t(length));
        r._hasSettings = true;
    }

    static void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        auto& self = *static_cast<Callbacks*>(data);
        self.reader->_overLimit = true;
        XML_StopParser(self.parser, XML_FALSE);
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

    std::unique_ptr<XML_ParserStruct, TBParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser)
        return false;
    Callbacks callbacks{this, parser.get()};
    XML_SetUserData(parser.get(), &callbacks);
    XML_SetElementHandler(parser.get(), &Callbacks::onStart, &Callbacks::onEnd);
    XML_SetCharacterDataHandler(parser.get(), &Callbacks::onText);
    XML_SetStartDoctypeDeclHandler(parser.get(), &Callbacks::onDoctype);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    auto feed = [&](const char* bytes, std::size_t size, bool last) -> bool {
        const XML_Status status = XML_Parse(parser.get(), bytes, int(size), last ? XML_TRUE : XML_FALSE);
        return status == XML_STATUS_OK;
    };

    bool fedAll = true;
    if (_fromMemory) {
        std::size_t offset = 0;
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
            const bool last = size < kTBReadChunk;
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
    if (_overLimit) {
        // A refused or oversized header keeps nothing of what it held.
        _settings.clear();
        _hasSettings = false;
        return false;
    }
    if (_successfullyEndedParsing)
        return true;
    return fedAll;
}
