#include <kernwell/KWXMLReadStream.h>

#include <kernwell/KWException.h>
#include <kernwell/KWRegularFile.h>
#include <kernwell/KWString.h>

#include "KWExpatGuards.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Input goes to expat in pieces: its length argument is an int, and a
// piece of this size keeps its copies in the cache.
constexpr std::size_t kChunkSize = 256 * 1024;

} // namespace

// The expat parser and the glue between its callbacks and the handler
// stack. Callbacks must not let an exception unwind through expat (plain C),
// so each catches it, stops the parser and keeps it for parse to rethrow.
struct KWXMLReadStream::Parser {
    explicit Parser(KWXMLReadStream& stream) : stream(stream), expat(XML_ParserCreate(nullptr))
    {
        if (expat == nullptr)
            KW_THROW(KWOutOfMemoryException, "cannot create an XML parser");
        XML_SetUserData(expat, this);
        XML_SetElementHandler(expat, &Parser::onStart, &Parser::onEnd);
        XML_SetCharacterDataHandler(expat, &Parser::onText);
        // Project files have no document type. Refusing any declaration
        // takes internal and external entities (and their expansion
        // attacks) off the table; no external-entity handler is set either.
        XML_SetStartDoctypeDeclHandler(expat, &Parser::onDoctype);
        kwGuardXMLParser(expat);
    }
    ~Parser() { XML_ParserFree(expat); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    std::uint64_t line() const { return XML_GetCurrentLineNumber(expat); }

    void halt() { XML_StopParser(expat, XML_FALSE); }

    template <class F>
    void guarded(F&& event)
    {
        try {
            if (!event())
                halt();
        } catch (...) {
            error = std::current_exception();
            stream.fail("a reader raised an exception", line());
            halt();
        }
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto* self = static_cast<Parser*>(data);
        self->guarded([&] { return self->stream.elementStarted(name, attributes, self->line()); });
        self->textWanted = self->stream.wantsText();
    }

    static void XMLCALL onEnd(void* data, const XML_Char*)
    {
        auto* self = static_cast<Parser*>(data);
        self->guarded([&] { return self->stream.elementEnded(self->line()); });
        // The element that is open again had its first child: its value is
        // complete.
        self->textWanted = false;
    }

    static void XMLCALL onText(void* data, const XML_Char* text, int length)
    {
        auto* self = static_cast<Parser*>(data);
        // Text outside values (the indentation between elements, mostly)
        // belongs to nothing.
        if (!self->textWanted)
            return;
        self->guarded([&] { return self->stream.textRead(text, static_cast<std::size_t>(length)); });
    }

    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        auto* self = static_cast<Parser*>(data);
        self->stream.fail("document type declarations are not accepted", self->line());
        self->halt();
    }

    // Hands a piece of input to expat; false once the reading is over.
    bool feed(const char* bytes, std::size_t size, bool last)
    {
        if (XML_Parse(expat, bytes, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK)
            return stream.isReading();
        reportSyntaxError();
        return false;
    }

    bool feedBuffer(std::size_t size, bool last)
    {
        if (XML_ParseBuffer(expat, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK)
            return stream.isReading();
        reportSyntaxError();
        return false;
    }

    void reportSyntaxError()
    {
        const XML_Error code = XML_GetErrorCode(expat);
        // An abort is ours: the failure (or stop) is already recorded.
        if (code == XML_ERROR_ABORTED)
            return;
        const char* text = XML_ErrorString(code);
        stream.fail(KWString(text ? text : "unreadable XML"), XML_GetErrorLineNumber(expat));
    }

    KWXMLReadStream& stream;
    XML_Parser expat;
    std::exception_ptr error;
    // Whether text read now belongs to an element's value (see wantsText).
    bool textWanted = false;
};

KWXMLReadStream::KWXMLReadStream(const KWURL& url) : _url(url)
{
    setSourceName(url.getPath());
}

KWXMLReadStream::KWXMLReadStream(const void* data, std::size_t size) : _fromMemory(true)
{
    if (data == nullptr && size != 0)
        throw_KWNullPointerException(false);
    if (size != 0)
        _data.assign(static_cast<const char*>(data), size);
}

KWXMLReadStream::~KWXMLReadStream() = default;

bool KWXMLReadStream::parse()
{
    if (!startReading())
        return finishReading();
    Parser parser(*this);
    const bool complete = _fromMemory ? feedMemory(parser) : feedFile(parser);
    if (parser.error)
        std::rethrow_exception(parser.error);
    if (complete)
        documentEnded();
    return finishReading();
}

namespace {

struct ElementCounter {
    XML_Parser expat = nullptr;
    std::initializer_list<std::string_view> names;
    std::uint64_t most = 0;
    KWXMLReadStream::ElementCount result;

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**)
    {
        auto* self = static_cast<ElementCounter*>(data);
        const std::string_view element(name);
        if (std::find(self->names.begin(), self->names.end(), element) == self->names.end())
            return;
        if (++self->result.count > self->most) {
            self->result.lineBeyond = XML_GetCurrentLineNumber(self->expat);
            XML_StopParser(self->expat, XML_FALSE);
        }
    }
    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        // Refused by the reading itself; nothing of it is counted.
        XML_StopParser(static_cast<ElementCounter*>(data)->expat, XML_FALSE);
    }
    // False once the count is over (past the bound, stopped or malformed).
    bool feed(const char* bytes, std::size_t size, bool last)
    {
        return XML_Parse(expat, bytes, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
    }
};

} // namespace

KWXMLReadStream::ElementCount KWXMLReadStream::countElements(std::initializer_list<std::string_view> names,
                                                             std::uint64_t most, std::size_t minimumBytes)
{
    ElementCounter counter;
    counter.names = names;
    counter.most = most;
    const auto tooSmall = [&](std::uint64_t bytes) {
        return minimumBytes != 0 && bytes / minimumBytes <= most;
    };
    if (_fromMemory && tooSmall(_data.size()))
        return counter.result;
    std::unique_ptr<KWRegularFile> file;
    if (!_fromMemory) {
        file = std::make_unique<KWRegularFile>(_url.getPath().toUTF8());
        if (!file->isOpen() || tooSmall(file->size()))
            return counter.result;
    }
    counter.expat = XML_ParserCreate(nullptr);
    if (counter.expat == nullptr)
        return counter.result;
    XML_SetUserData(counter.expat, &counter);
    XML_SetStartElementHandler(counter.expat, &ElementCounter::onStart);
    XML_SetStartDoctypeDeclHandler(counter.expat, &ElementCounter::onDoctype);
    kwGuardXMLParser(counter.expat);
    if (_fromMemory) {
        for (std::size_t offset = 0; offset < _data.size();) {
            const std::size_t size = std::min(kChunkSize, _data.size() - offset);
            if (!counter.feed(_data.data() + offset, size, offset + size == _data.size()))
                break;
            offset += size;
        }
    } else {
        std::vector<char> buffer(kChunkSize);
        for (;;) {
            ssize_t count;
            do {
                count = ::read(file->descriptor(), buffer.data(), buffer.size());
            } while (count < 0 && errno == EINTR);
            if (count < 0 || !counter.feed(buffer.data(), static_cast<std::size_t>(count), count == 0) || count == 0)
                break;
        }
    }
    XML_ParserFree(counter.expat);
    return counter.result;
}

bool KWXMLReadStream::feedMemory(Parser& parser)
{
    std::size_t offset = 0;
    do {
        const std::size_t size = std::min(kChunkSize, _data.size() - offset);
        const bool last = offset + size == _data.size();
        if (!parser.feed(_data.data() + offset, size, last))
            return false;
        offset += size;
    } while (offset < _data.size());
    return true;
}

bool KWXMLReadStream::feedFile(Parser& parser)
{
    const std::string path = _url.getPath().toUTF8();
    // Opened without blocking and checked: a pipe, device or socket with a
    // project's name is refused at once instead of waiting for a writer.
    KWRegularFile file(path);
    if (!file.isOpen()) {
        fail(KWString::ssprintf("cannot open the file (%s)", file.reason().c_str()), 0);
        return false;
    }
    const int fd = file.descriptor();
    bool reading = true;
    while (reading) {
        void* buffer = XML_GetBuffer(parser.expat, static_cast<int>(kChunkSize));
        if (buffer == nullptr) {
            fail("out of memory while reading", parser.line());
            reading = false;
            break;
        }
        ssize_t count;
        do {
            count = ::read(fd, buffer, kChunkSize);
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            fail(KWString::ssprintf("cannot read the file (%s)", std::strerror(errno)), 0);
            reading = false;
            break;
        }
        const bool last = count == 0;
        if (!parser.feedBuffer(static_cast<std::size_t>(count), last)) {
            reading = false;
            break;
        }
        if (last)
            break;
    }
    return reading;
}
