// Reads any bytes as an XML document through KWXMLReadStream and the handler
// stack of KWSerializerReadStream: scopes with a catch-all, every typed
// getter of values and attributes, nested handlers, and the skip, stop and
// abort controls, chosen by element name.

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>

#include <cmtime/CMTime.h>

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Parses the bytes with a KWXMLReadStream whose handler stack starts with one Reader.
// Reader::parseBegin pushes two scopes that map names to the tags and attribute ids below, and
// Reader::parseElement passes the element to readEverything before acting on its tag. Some tags
// push a further Reader, which goes into the vector owned by the entry function. Apart from the
// final check that the parse result agrees with the error message, the values read are dropped.
enum : std::uint32_t { kAny = 1, kItem, kSkip, kStop, kAbort, kNested, kKeepSpace };
// Ids start at 1 because 0 fills the third column of scope rows that name no attribute.
enum : std::uint32_t { aString = 1, aInt32, aUInt32, aUInt64, aBool, aFloat, aDouble, aTime, aUUID };

// Attribute names are given both to named elements and to the catch-all, so
// that typed attribute reading runs on every element.
const KWScope kDocumentScope[] = {
    {"item", kItem, 0},       {"skip", kSkip, 0},       {"stop", kStop, 0},         {"abort", kAbort, 0},
    {"nested", kNested, 0},   {"space", kKeepSpace, 0}, {"s", kItem, aString},      {"i", kItem, aInt32},
    {"u", kItem, aUInt32},    {"w", kItem, aUInt64},    {"b", kItem, aBool},        {"f", kItem, aFloat},
    {"d", kItem, aDouble},    {"t", kItem, aTime},      {"id", kItem, aUUID},       {nullptr, 0, 0},
};

// Uses the same attribute ids as the named scope, so readEverything can ask for them whichever row
// gave the element its tag.
const KWScope kCatchAllScope[] = {
    {"*", kAny, 0},        {"s", kAny, aString}, {"i", kAny, aInt32}, {"u", kAny, aUInt32}, {"w", kAny, aUInt64},
    {"b", kAny, aBool},    {"f", kAny, aFloat},  {"d", kAny, aDouble}, {"t", kAny, aTime},  {"id", kAny, aUUID},
    {"version", kAny, 0},  {nullptr, 0, 0},
};

// Asks for each type whatever the text is, so a getter meeting a value it can't convert is an
// ordinary case and its result is ignored.
void readEverything(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    KWString text;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    bool flag = false;
    float f = 0;
    double d = 0;
    CMTime time = kCMTimeInvalid;
    element.getAsString(text);
    element.getAsInt32(i32);
    element.getAsUInt32(u32);
    element.getAsUInt64(u64);
    element.getAsBool(flag);
    element.getAsFloat(f);
    element.getAsDouble(d);
    element.getAsCMTime(time);
    // String and time are read again through the stream, a separate entry point from the element's
    // own getters.
    stream.getAsString(element, text);
    stream.getAsCMTime(element, time);

    stream.getAttributeAsString(element, aString, text);
    stream.getAttributeAsInt32(element, aInt32, i32);
    stream.getAttributeAsUInt32(element, aUInt32, u32);
    stream.getAttributeAsUInt64(element, aUInt64, u64);
    stream.getAttributeAsBool(element, aBool, flag);
    stream.getAttributeAsFloat(element, aFloat, f);
    stream.getAttributeAsDouble(element, aDouble, d);
    stream.getAttributeAsCMTime(element, aTime, time);
    stream.getAttributeAsUUID(element, aUUID);
    stream.findAttribute(element, aString);
    // The names come from the element itself, so these lookups are for names it does carry,
    // including repeated or unlisted ones.
    for (std::size_t i = 0; i < element.getAttributeCount(); ++i)
        element.findAttribute(element.getAttributeName(i));
    text.toUTF8();
}

// One reader per element it is pushed for; the document's reader owns them.
class Reader : public KWSerializer {
public:
    Reader(std::vector<std::unique_ptr<Reader>>& all, bool keepSpace) : _all(all), _keepSpace(keepSpace) {}

    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool readSignificantWhiteSpace() override { return _keepSpace; }

    bool parseBegin(KWSerializerReadStream& stream) override
    {
        // The catch-all goes in first, which leaves the named scope on top of it.
        stream.pushScope(kCatchAllScope);
        stream.pushScope(kDocumentScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }

    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // Reading comes before the switch, so elements that skip, stop or abort are read in full
        // too.
        readEverything(stream, element);
        switch (element.getTag()) {
        case kSkip: stream.skip(); break;
        case kStop: stream.stop(); break;
        case kAbort: stream.abort(); break;
        case kNested:
        case kKeepSpace:
            // Growing the vector moves only the unique_ptrs, not the Readers, so the raw pointers
            // already given to the stream, and this object itself, stay valid. "space" gives a
            // Reader that keeps white space, "nested" one that doesn't.
            _all.push_back(std::make_unique<Reader>(_all, element.getTag() == kKeepSpace));
            stream.pushHandler(_all.back().get());
            break;
        default: break;
        }
        // An element named "refuse" makes its reader give up, as a reader
        // that finds damage does.
        return element.getName() != "refuse";
    }

private:
    // Refers to the vector that also owns this Reader, so it must outlive every Reader.
    std::vector<std::unique_ptr<Reader>>& _all;
    bool _keepSpace;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Declared before the stream and therefore destroyed after it, so the handlers outlive the
    // stream that points to them.
    std::vector<std::unique_ptr<Reader>> readers;
    readers.push_back(std::make_unique<Reader>(readers, false));
    KWXMLReadStream stream(size ? data : nullptr, size);
    KWSerializerReadStream::Limits limits;
    // Bounds what one input can cost: 64 levels deep and 65536 bytes a value.
    limits.maxDepth = 64;
    limits.maxValueBytes = 1 << 16;
    stream.setLimits(limits);
    stream.pushHandler(readers.front().get());
    const bool ok = stream.parse();
    // Fails both ways: on success with a message and on failure without one.
    plexafuzz::check(ok == stream.errorMessage().empty(), "a reading fails exactly when it gives a reason");
    stream.getMajorVersion();
    stream.getMinorVersion();
    return 0;
}
