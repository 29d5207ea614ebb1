/*
 * Pushes XML bytes through an expat parser and forwards elements and text to an Events object,
 * whose return value decides whether scanning goes on. feed() takes consecutive pieces of the
 * input, the last one flagged; once it returns false, later calls do too. The cause is then read
 * from refusedDocumentType() and stoppedByEvent(); with neither set, the input was malformed or
 * the parser failed.
 */
#include <kernwell/KWXMLScanner.h>

#include "KWExpatGuards.h"

#include <algorithm>

namespace {

// Input goes to expat in pieces: its length argument is an int.
constexpr std::size_t kScanPiece = 256 * 1024;

} // namespace

struct KWXMLScanner::Impl {
    Impl(KWXMLScanner& owner, Events& events, const char* encoding)
        : owner(owner), events(events), expat(XML_ParserCreate(encoding))
    {
        // The failure is kept as a null parser, which feed() and the position getters test for.
        if (expat == nullptr)
            return;
        XML_SetUserData(expat, this);
        XML_SetElementHandler(expat, &Impl::onStart, &Impl::onEnd);
        XML_SetCharacterDataHandler(expat, &Impl::onText);
        XML_SetStartDoctypeDeclHandler(expat, &Impl::onDoctype);
        kwGuardXMLParser(expat);
    }
    ~Impl()
    {
        if (expat != nullptr)
            XML_ParserFree(expat);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // The parser may still report an event after a stop (the end of an
    // empty element stopped at its start): none reaches the reader.
    bool over() const { return stopped || refused; }
    void stopIf(bool goOn)
    {
        // This abort cannot be resumed: XML_Parse returns an error and feed() ends the scan for
        // good.
        if (!goOn) {
            stopped = true;
            XML_StopParser(expat, XML_FALSE);
        }
    }
    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto* self = static_cast<Impl*>(data);
        if (self->over())
            return;
        self->stopIf(self->events.elementStarted(self->owner, name, attributes));
    }
    static void XMLCALL onEnd(void* data, const XML_Char* name)
    {
        auto* self = static_cast<Impl*>(data);
        if (self->over())
            return;
        self->stopIf(self->events.elementEnded(self->owner, name));
    }
    // expat may split one run of text over several calls, so a reader has to join the parts.
    static void XMLCALL onText(void* data, const XML_Char* text, int length)
    {
        auto* self = static_cast<Impl*>(data);
        if (self->over())
            return;
        if (length > 0)
            self->stopIf(self->events.textRead(self->owner, std::string_view(text, static_cast<std::size_t>(length))));
    }
    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        auto* self = static_cast<Impl*>(data);
        self->refused = true;
        XML_StopParser(self->expat, XML_FALSE);
    }

    KWXMLScanner& owner;
    Events& events;
    XML_Parser expat;
    bool ended = false;
    bool stopped = false;
    bool refused = false;
};

KWXMLScanner::KWXMLScanner(Events& events, const char* encoding) : _impl(std::make_unique<Impl>(*this, events, encoding))
{
}

KWXMLScanner::~KWXMLScanner() = default;

bool KWXMLScanner::feed(const char* bytes, std::size_t size, bool last)
{
    Impl& s = *_impl;
    if (s.ended || s.expat == nullptr) {
        s.ended = true;
        return false;
    }
    std::size_t offset = 0;
    // The body runs once even for size 0, so an empty last call still lets expat check that the
    // document is complete.
    do {
        const std::size_t piece = std::min(kScanPiece, size - offset);
        // Only the piece that reaches the end of the caller's last buffer is final: 600000 bytes
        // go as 262144, 262144 and 75712, and just the third is flagged.
        const bool final = last && offset + piece == size;
        if (XML_Parse(s.expat, bytes + offset, static_cast<int>(piece), final ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            s.ended = true;
            return false;
        }
        offset += piece;
    } while (offset < size);
    return true;
}

bool KWXMLScanner::refusedDocumentType() const { return _impl->refused; }

bool KWXMLScanner::stoppedByEvent() const { return _impl->stopped; }

std::uint64_t KWXMLScanner::eventOffset() const
{
    // expat reports -1 when it has no position; that becomes 0, which is also the offset of the
    // first byte.
    const XML_Index at = _impl->expat ? XML_GetCurrentByteIndex(_impl->expat) : -1;
    return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

std::size_t KWXMLScanner::eventLength() const
{
    const int count = _impl->expat ? XML_GetCurrentByteCount(_impl->expat) : 0;
    return count < 0 ? 0 : static_cast<std::size_t>(count);
}

std::uint64_t KWXMLScanner::line() const { return _impl->expat ? XML_GetCurrentLineNumber(_impl->expat) : 0; }
