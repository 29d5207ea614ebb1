/*
 * Exercises the reading of XML through a stack of handlers. A test builds a stream over memory or
 * a file, pushes a root handler and calls parse; the stream then calls parseBegin, parseElement
 * and parseEnd, and a handler may push another one for the element it has just received. Scope
 * tables turn names into numbers and leave together with the handler that pushed them. Many tests
 * compare a shared log of these calls with the expected text; others cover value parsing, round
 * trips through the writer, limits, error lines, files and counting.
 */
#include <kernwell/KWException.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeText.h>

#include "KWSerialTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kwserialtest;

namespace {

std::string fixture(const char* name)
{
    const char* root = std::getenv("PLEXA_SOURCE_DIR");
    const std::filesystem::path base = root ? std::filesystem::path(root) / "tests"
                                            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    return (base / "data" / "kernwell" / name).string();
}

KWXMLReadStream memoryStream(const std::string& xml)
{
    return KWXMLReadStream(xml.data(), xml.size());
}

// ---- The round-trip model: every value and attribute type -----------------

struct Sample {
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    bool flag = false;
    double dbl = 0;
    float flt = 0;
    CMTime time = kCMTimeInvalid;
    KWString text;

    // These fields travel as attributes of the sample element, those above as the text of child
    // elements. Their names equal the attribute codes below, so s.aText is the value and a bare
    // aText is the code.
    KWString aText;
    std::uint32_t aU32 = 0;
    std::int32_t aI32 = 0;
    double aDbl = 0;
    float aFlt = 0;
    CMTime aTime = kCMTimeInvalid;
    KWUUID aUUID;
    std::uint64_t aWord = 0;
    bool aBool = false;
};

// Tags of the elements named by kListScope. They differ from one another because one handler tells
// its elements apart by tag alone.
enum : std::uint32_t { kSamples = 10, kSample = 11 };
enum : std::uint32_t { kI32 = 1, kU32, kU64, kFlag, kDbl, kFlt, kTime, kText };
// Attribute codes start at 1 because 0 in the third column of a scope entry marks an element.
enum : std::uint32_t { aText = 1, aU32, aI32, aDbl, aFlt, aTime, aUUID, aWord, aBool };

// Each entry is a name, an element tag and an attribute code. With a code of 0 the entry names the
// element itself, otherwise an attribute of the element with that tag. The entry with the null
// name ends the table.
const KWScope kListScope[] = {
    {"samples", kSamples, 0}, {"sample", kSample, 0}, {"text", kSample, aText}, {"u32", kSample, aU32},
    {"i32", kSample, aI32},   {"dbl", kSample, aDbl}, {"flt", kSample, aFlt},   {"time", kSample, aTime},
    {"uuid", kSample, aUUID}, {"word", kSample, aWord}, {"flag", kSample, aBool}, {nullptr, 0, 0},
};

// Names the children of a sample. Some names, such as "i32", are also attributes in the table
// above; the two do not clash, as there they carry a non-zero code.
const KWScope kSampleScope[] = {
    {"i32", kI32, 0}, {"u32", kU32, 0}, {"u64", kU64, 0},   {"flag", kFlag, 0}, {"dbl", kDbl, 0},
    {"flt", kFlt, 0}, {"time", kTime, 0}, {"text", kText, 0}, {nullptr, 0, 0},
};

// Writes the samples as one document and returns its text. The fixed arguments and the fixed order
// of fields make the output repeatable, which the round-trip test relies on when it compares two
// writings byte for byte.
std::string writeSamples(const std::vector<Sample>& samples)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, 5, 10);
    stream.pushScope(kListScope);
    stream.startElement(kSamples);
    for (const Sample& s : samples) {
        stream.startElement(kSample);
        // Attributes come before the scope change and before the first child: their codes are
        // found in kListScope, and XML has room for them only in the start tag.
        stream.writeAttribute(aText, s.aText);
        stream.writeAttribute(aU32, s.aU32);
        stream.writeAttribute(aI32, s.aI32);
        stream.writeAttribute(aDbl, s.aDbl);
        stream.writeAttribute(aFlt, s.aFlt);
        stream.writeAttribute(aTime, s.aTime);
        stream.writeAttribute(aUUID, s.aUUID);
        stream.writeAttribute(aWord, s.aWord);
        stream.writeAttribute(aBool, s.aBool);
        stream.pushScope(kSampleScope);
        // The generic lambda lets the type of each field choose the writeValue overload, so every
        // value type passes through its own writer.
        const auto element = [&](std::uint32_t tag, const auto& value) {
            stream.startElement(tag);
            stream.writeValue(value);
            stream.endElement();
        };
        element(kI32, s.i32);
        element(kU32, s.u32);
        element(kU64, s.u64);
        element(kFlag, s.flag);
        element(kDbl, s.dbl);
        element(kFlt, s.flt);
        element(kTime, s.time);
        element(kText, s.text);
        // Popped before the element ends, so that the next sample is named by kListScope again.
        stream.popScope();
        stream.endElement();
    }
    stream.endElement();
    stream.close();
    return out.str();
}

// Reads one "sample" element: created for it, ends with it and deletes
// itself, as object readers do.
class SampleReader : public KWSerializer {
public:
    // The element is copied into the reader, so its attributes can still be read in parseBegin,
    // after the caller's parseElement has returned.
    SampleReader(std::vector<Sample>& out, const KWStreamElement& element) : _out(out), _element(element) {}

    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}

    bool parseBegin(KWSerializerReadStream& stream) override
    {
        stream.pushScope(kSampleScope);
        Sample& s = _sample;
        bool ok = stream.getAttributeAsString(_element, aText, s.aText);
        // The getter stands to the left of && so that it runs even when an earlier one failed; the
        // other way round, the first failure would skip the attributes after it.
        ok = stream.getAttributeAsUInt32(_element, aU32, s.aU32) && ok;
        ok = stream.getAttributeAsInt32(_element, aI32, s.aI32) && ok;
        ok = stream.getAttributeAsDouble(_element, aDbl, s.aDbl) && ok;
        ok = stream.getAttributeAsFloat(_element, aFlt, s.aFlt) && ok;
        ok = stream.getAttributeAsCMTime(_element, aTime, s.aTime) && ok;
        ok = stream.getAttributeAsUInt64(_element, aWord, s.aWord) && ok;
        ok = stream.getAttributeAsBool(_element, aBool, s.aBool) && ok;
        // Unlike the other getters this one answers a pointer, which is null when the attribute is
        // absent or is not an identifier.
        const std::unique_ptr<KWUUID> id = stream.getAttributeAsUUID(_element, aUUID);
        if (id)
            s.aUUID = *id;
        return ok && id != nullptr;
    }

    // Picks the getter by the tag from kSampleScope. A getter that fails, or a tag not listed,
    // answers false, and that abandons the whole reading.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        Sample& s = _sample;
        switch (element.getTag()) {
        case kI32: return stream.getAsInt32(element, s.i32);
        case kU32: return stream.getAsUInt32(element, s.u32);
        case kU64: return stream.getAsUInt64(element, s.u64);
        case kFlag: return stream.getAsBool(element, s.flag);
        case kDbl: return stream.getAsDouble(element, s.dbl);
        case kFlt: return stream.getAsFloat(element, s.flt);
        case kTime: return stream.getAsCMTime(element, s.time);
        case kText: return stream.getAsString(element, s.text);
        default: return false;
        }
    }

    // The sample reaches the shared list only here, so one whose reading was abandoned is never
    // added.
    bool parseEnd(KWSerializerReadStream&) override
    {
        _out.push_back(_sample);
        // The reader must have been created with new, and no member may be touched after this
        // line.
        delete this;
        return true;
    }

    // Strings keep their spaces.
    bool readSignificantWhiteSpace() override { return true; }

private:
    // Refers to the document reader's list, which must therefore outlive this reader.
    std::vector<Sample>& _out;
    KWStreamElement _element;
    Sample _sample;
};

// Receives the root and its samples. Unlike SampleReader it does not delete itself, since the test
// owns it as a local and looks at its results after parse.
class SampleDocumentReader : public KWSerializer {
public:
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        stream.pushScope(kListScope);
        return true;
    }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // The root element arrives here too, with the tag kSamples, and is simply accepted; a
        // sample gets a new reader that frees itself in its parseEnd.
        if (element.getTag() == kSample)
            stream.pushHandler(new SampleReader(samples, element));
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override
    {
        ended = true;
        return true;
    }

    std::vector<Sample> samples;
    bool ended = false;
};

// Compares the fields one by one instead of the times as such, because invalid, indefinite and
// infinite times have to come back with the same value, timescale and flags. The epoch is expected
// to be 0 even where the original had 3.
void expectSameTime(const CMTime& a, const CMTime& b, const char* what)
{
    EXPECT_EQ(a.value, b.value) << what;
    EXPECT_EQ(a.timescale, b.timescale) << what;
    EXPECT_EQ(a.flags, b.flags) << what;
    EXPECT_EQ(b.epoch, 0) << what; // never saved
}

// Parses the text with the given root handler and returns its log, one call per line, followed by
// the error message if the parse failed. Child handlers show up only if they write to the same log
// as the document handler.
std::string parseLog(const std::string& xml, Recorder& document, bool* parsed = nullptr)
{
    KWXMLReadStream stream = memoryStream(xml);
    stream.pushHandler(&document);
    const bool ok = stream.parse();
    // Tests that look only at the log pass no pointer here; a failure still shows in the returned
    // text.
    if (parsed)
        *parsed = ok;
    std::string text;
    for (const std::string& line : *document.log)
        text += line + "\n";
    if (!ok)
        text += "failed: " + stream.errorMessage().toUTF8() + "\n";
    return text;
}

// The number behind each piece is its line in the document. Error messages and getLineNumber are
// checked against these lines, so adding or moving one changes several expectations.
const char* const kNodeDocument =
    "<qvml version=\"5.10\">\n"         // 1
    "\t<description>d</description>\n"  // 2
    "\t<scene>\n"                       // 3
    "\t\t<layer name=\"L\" id=\"1\">\n" // 4
    "\t\t\t<flags>3</flags>\n"          // 5
    "\t\t\t<mystery/>\n"                // 6
    "\t\t</layer>\n"                    // 7
    "\t\t<behavior/>\n"                 // 8
    "\t</scene>\n"                      // 9
    "\t<behavior/>\n"                   // 10
    "</qvml>\n";

// A document reader that gives the scene to a reader of its own, which
// reads with the node scope.
struct NodeDocumentReaders {
    // Both recorders write to this one log, so the order of calls across the two readers is
    // visible.
    std::vector<std::string> log;
    Recorder document{"D", &log};
    Recorder scene{"S", &log};

    NodeDocumentReaders()
    {
        document.onBegin = [](KWSerializerReadStream& s) {
            s.pushScope(kDocumentScope);
            return true;
        };
        // The lambda keeps a pointer to this object, so the object must stay where it was
        // constructed and not be copied. Tag 60 is the scene in kDocumentScope.
        document.onElement = [this](KWSerializerReadStream& s, KWStreamElement& e) {
            if (e.getTag() == 60)
                s.pushHandler(&scene);
            return true;
        };
        scene.onBegin = [](KWSerializerReadStream& s) {
            s.pushScope(kNodeReadScope);
            return true;
        };
    }
};

} // namespace

// Writes three samples, reads them back and writes them again. The first holds the limits of each
// type, the second everyday values, the third the special numbers and times.
TEST(KWXMLReadStream, roundTripOfEveryValueAndAttributeType)
{
    const double inf = std::numeric_limits<double>::infinity();
    Sample extremes;
    extremes.i32 = std::numeric_limits<std::int32_t>::min();
    extremes.u32 = std::numeric_limits<std::uint32_t>::max();
    extremes.u64 = std::numeric_limits<std::uint64_t>::max();
    extremes.flag = true;
    extremes.dbl = std::numeric_limits<double>::max();
    extremes.flt = std::numeric_limits<float>::denorm_min();
    // The smallest 64-bit value is written as a difference because 9223372036854775808 without its
    // sign does not fit a signed literal. The epoch of 3 is there to show that it is lost.
    extremes.time = CMTime{-9223372036854775807 - 1, 2147483647, kCMTimeFlags_Valid | kCMTimeFlags_HasBeenRounded, 3};
    // XML readers turn a literal carriage return into a line feed, so this text survives only if
    // the writer emits it as a character reference. Leading and trailing spaces need a reader that
    // keeps white space.
    extremes.text = KWString("  spaced, <&> \"quoted\" 'x'\ttab\nline\rreturn  ");
    // A literal tab or line break inside an attribute is read as a space, so these too must be
    // written as references.
    extremes.aText = KWString("\t\"<&>'\n\r ");
    extremes.aU32 = std::numeric_limits<std::uint32_t>::max();
    extremes.aI32 = std::numeric_limits<std::int32_t>::min();
    // Negative zero equals zero under ==, so only a comparison of bits can show whether the sign
    // survived.
    extremes.aDbl = -0.0;
    extremes.aFlt = -std::numeric_limits<float>::max();
    extremes.aTime = kCMTimeNegativeInfinity;
    extremes.aUUID = KWUUID(0xFFFFFFFF, 0, 0x80C10003, 0x93670732);
    // Needs all 64 bits: a double has 53 bits of precision, so passing through one would lose the
    // final 1.
    extremes.aWord = 0x8000000000000001ull;
    extremes.aBool = true;

    Sample ordinary;
    ordinary.i32 = 1920;
    ordinary.u32 = 1080;
    // Equals 3 * 2^32 + 2, so cutting it to 32 bits would leave 2.
    ordinary.u64 = 12884901890ull;
    // The sum is 0.30000000000000004, not 0.3; it comes back intact only if 17 significant digits
    // are written.
    ordinary.dbl = 0.1 + 0.2;
    ordinary.flt = 0.1f;
    ordinary.time = CMTime{1001, 30000, kCMTimeFlags_Valid, 0};
    // Holds UTF-8 sequences of two, three and four bytes.
    ordinary.text = KWString("caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAC");
    ordinary.aText = KWString("Layer 1");
    ordinary.aDbl = 0.9090909090909091;
    ordinary.aFlt = 1.0f / 3.0f;
    ordinary.aTime = CMTime{5, 30, kCMTimeFlags_Valid, 0};
    ordinary.aUUID = KWUUID(0x03F65194, 0x01B211D7, 0x80C10003, 0x93670732);

    Sample special;
    special.dbl = std::numeric_limits<double>::quiet_NaN();
    special.flt = -std::numeric_limits<float>::infinity();
    special.time = kCMTimeIndefinite;
    special.aDbl = inf;
    special.aFlt = std::numeric_limits<float>::min();
    special.aTime = kCMTimeInvalid;
    special.aUUID = KWUUID(1, 2, 3, 4);

    const std::vector<Sample> samples = {extremes, ordinary, special};
    const std::string xml = writeSamples(samples);

    SampleDocumentReader reader;
    KWXMLReadStream stream = memoryStream(xml);
    stream.pushHandler(&reader);
    ASSERT_TRUE(stream.parse()) << stream.errorMessage().toUTF8();
    EXPECT_TRUE(reader.ended);
    // Stops the test here on a mismatch, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(reader.samples.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        const Sample& a = samples[i];
        const Sample& b = reader.samples[i];
        EXPECT_EQ(a.i32, b.i32);
        EXPECT_EQ(a.u32, b.u32);
        EXPECT_EQ(a.u64, b.u64);
        EXPECT_EQ(a.flag, b.flag);
        // Bits are compared because NaN is not equal to itself and -0.0 is equal to 0.0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a.dbl), std::bit_cast<std::uint64_t>(b.dbl));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a.flt), std::bit_cast<std::uint32_t>(b.flt));
        expectSameTime(a.time, b.time, "time");
        EXPECT_EQ(a.text, b.text) << b.text.toUTF8();
        EXPECT_EQ(a.aText, b.aText) << b.aText.toUTF8();
        EXPECT_EQ(a.aU32, b.aU32);
        EXPECT_EQ(a.aI32, b.aI32);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a.aDbl), std::bit_cast<std::uint64_t>(b.aDbl));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a.aFlt), std::bit_cast<std::uint32_t>(b.aFlt));
        expectSameTime(a.aTime, b.aTime, "attribute time");
        EXPECT_EQ(a.aUUID, b.aUUID);
        EXPECT_EQ(a.aWord, b.aWord);
        EXPECT_EQ(a.aBool, b.aBool);
    }
    // What was read writes the same bytes again.
    EXPECT_EQ(writeSamples(reader.samples), xml);
}

TEST(KWXMLReadStream, handlersReceiveChildrenAndEndWithTheirElement)
{
    // The document reader gets everything down to the scene, then the scene's reader gets all
    // descendants, not only direct children: flags and mystery lie inside layer, which has no
    // reader of its own. Once the scene closes, the document reader carries on.
    NodeDocumentReaders readers;
    EXPECT_EQ(parseLog(kNodeDocument, readers.document),
        "D begin\n"
        "D qvml 91\n"
        "D description 93\n"
        "D scene 60\n"
        "S begin\n"
        // Nobody names "layer" here; its children go to the same reader.
        "S layer ?\n"
        "S flags 200\n"
        "S mystery ?\n"
        "S behavior 69\n"
        "S end\n"
        // The node scope left with the scene's reader.
        "D behavior ?\n"
        "D end\n");
    // The root is element 0 of its reader, so description is element 1; in the scene's reader
    // layer is 0 and flags is 1.
    EXPECT_EQ(readers.document.elements[1].getText(), "d");
    EXPECT_EQ(readers.document.elements[1].getLineNumber(), 2u);
    EXPECT_EQ(readers.scene.elements[1].getText(), "3");
}

TEST(KWXMLReadStream, theCatchAllNamesOnlyTheElementsOfItsOwnReader)
{
    // The catch-all in kRootScope gives 200 to names it does not list, here scenenode and
    // customThing. The node scope uses 200 for flags, so a catch-all that leaked into the node
    // would make mystery look like flags.
    const std::string xml =
        "<qvml version=\"5.10\">\n"
        "\t<description>x</description>\n"
        "\t<scenenode factoryID=\"7\" name=\"N\" id=\"12\">\n"
        "\t\t<flags>1</flags>\n"
        "\t\t<mystery/>\n"
        "\t</scenenode>\n"
        "\t<customThing factoryID=\"9\"/>\n"
        "\t<layer id=\"3\"/>\n"
        "</qvml>\n";
    std::vector<std::string> log;
    Recorder probe("P", &log);
    Recorder node("N", &log);
    std::uint32_t factoryIDs[2] = {0, 0};
    probe.onBegin = [](KWSerializerReadStream& s) {
        s.pushScope(kRootScope);
        return true;
    };
    probe.onElement = [&](KWSerializerReadStream& s, KWStreamElement& e) {
        if (e.getTag() == 200) {
            // Both elements carry the tag 200, so only the name tells them apart. The attribute is
            // read by its code 113 although the element matched through the catch-all.
            s.getAttributeAsUInt32(e, 113, factoryIDs[e.getName() == "scenenode" ? 0 : 1]);
            if (e.getName() == "scenenode")
                s.pushHandler(&node);
        }
        return true;
    };
    node.onBegin = [](KWSerializerReadStream& s) {
        s.pushScope(kNodeReadScope);
        return true;
    };
    EXPECT_EQ(parseLog(xml, probe),
        "P begin\n"
        "P qvml 91\n"
        "P description 20\n"
        "P scenenode 200\n"
        "N begin\n"
        "N flags 200\n"
        // Not the root scope's "*": inside the node 200 means "flags".
        "N mystery ?\n"
        "N end\n"
        "P customThing 200\n"
        "P layer 61\n"
        "P end\n");
    EXPECT_EQ(factoryIDs[0], 7u);
    EXPECT_EQ(factoryIDs[1], 9u);
}

TEST(KWXMLReadStream, theInnermostScopeNamesFirst)
{
    struct Case {
        const KWScope* outer;
        const KWScope* inner;
        std::uint32_t tag;
    };
    // Both tables name description, one as 93 and the other as 20. Pushing them in either order
    // shows that the latest push decides, not the table itself.
    const Case cases[] = {
        {kRootScope, kDocumentScope, 93},
        {kDocumentScope, kRootScope, 20},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        Recorder reader("R", &log);
        reader.onBegin = [&](KWSerializerReadStream& s) {
            s.pushScope(c.outer);
            s.pushScope(c.inner);
            return true;
        };
        parseLog("<qvml><description/></qvml>", reader);
        ASSERT_EQ(reader.elements.size(), 2u);
        EXPECT_EQ(reader.elements[1].getTag(), c.tag);
    }
}

// Readers look names up in indexes of the tables; they must answer what a
// scan of the table answers: the first entry that fits, and no entry for a
// name that only shares its beginning and end with one.
const KWScope kLookalikeScope[] = {
    {"root", 1, 0},
    {"dup", 2, 0},
    {"dup", 3, 0},                      // a second element entry of the same name: never used
    {"a", 2, 7},
    {"b", 2, 7},                        // the same tag and code again: "a" names the attribute
    {"", 2, 8},                         // an attribute with an empty name
    {"longname-one-of-two", 4, 0},
    {"longname-two-of-two", 5, 0},      // same length, same first and last eight bytes
    {"longname-one-of-two", 4, 1},
    {nullptr, 0, 0},
};

TEST(KWXMLReadStream, indexedScopesAnswerAsTheTableScanDoes)
{
    std::vector<std::string> log;
    Recorder reader("R", &log);
    reader.onBegin = [](KWSerializerReadStream& s) {
        s.pushScope(kLookalikeScope);
        return true;
    };
    std::vector<std::string> found;
    reader.onElement = [&](KWSerializerReadStream& s, KWStreamElement& e) {
        // A code means something only together with the tag of its element: code 1 belongs to tag
        // 4, so only longname-one-of-two answers it, and 7 belongs to tag 2. A null pointer means
        // no such attribute and is logged as "-".
        for (std::uint32_t code : {1u, 7u, 8u}) {
            const std::string* text = s.findAttribute(e, code);
            found.push_back(e.getName() + " " + std::to_string(code) + " " + (text ? *text : "-"));
        }
        return true;
    };
    parseLog("<root><dup a=\"first\" b=\"second\"/><longname-two-of-two/>"
             "<longname-one-of-two longname-one-of-two=\"x\"/><longname-one-of-twp/></root>",
             reader);
    // The last name differs from a listed one in its final letter alone and must stay unknown.
    // Both dup entries fit the second element, and the first entry gives it the tag 2.
    EXPECT_EQ(log, (std::vector<std::string>{"R begin", "R root 1", "R dup 2", "R longname-two-of-two 5",
                                             "R longname-one-of-two 4", "R longname-one-of-twp ?", "R end"}));
    EXPECT_EQ(found, (std::vector<std::string>{
                         "root 1 -", "root 7 -", "root 8 -",
                         "dup 1 -", "dup 7 first", "dup 8 -",
                         "longname-two-of-two 1 -", "longname-two-of-two 7 -", "longname-two-of-two 8 -",
                         "longname-one-of-two 1 x", "longname-one-of-two 7 -", "longname-one-of-two 8 -",
                         "longname-one-of-twp 1 -", "longname-one-of-twp 7 -", "longname-one-of-twp 8 -",
                     }));

    // A copy of an element finds its attributes through the tables as well,
    // after the reading is over.
    KWXMLReadStream other = memoryStream("<root/>");
    // Stops the test here if elements are missing, since the next line indexes the list.
    ASSERT_EQ(reader.elements.size(), 5u);
    // The other stream has had no scope pushed, so the answer has to come from what the copied
    // element carries.
    const KWStreamElement copy = reader.elements[1];
    const std::string* text = other.findAttribute(copy, 7);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, "first");
}

// Siblings of one name are named by the scopes pushed when each comes, and
// the catch-all applies only to the elements of the reader that pushed it.
TEST(KWXMLReadStream, siblingsOfOneNameFollowTheScopesPushedBetweenThem)
{
    // The tables are static so that lambdas without captures can use them, and so that they are
    // still there whenever the stream looks a name up.
    static const KWScope outer[] = {{"root", 1, 0}, {"x", 2, 0}, {nullptr, 0, 0}};
    static const KWScope inner[] = {{"x", 3, 0}, {nullptr, 0, 0}};
    static const KWScope any[] = {{"*", 4, 0}, {nullptr, 0, 0}};
    std::vector<std::string> log;
    Recorder reader("R", &log);
    Recorder child("C", &log);
    reader.onBegin = [](KWSerializerReadStream& s) {
        s.pushScope(outer);
        return true;
    };
    child.onBegin = [](KWSerializerReadStream& s) {
        s.pushScope(any);
        return true;
    };
    // The first x gets 2 from outer and pushes inner, so the second gets 3 and pops it again. The
    // third is back to 2 and pushes the child, whose catch-all names its two y children 4. The
    // fourth x has no reader of its own, so its y is unknown, as are the two behind it.
    int seen = 0;
    reader.onElement = [&](KWSerializerReadStream& s, KWStreamElement& e) {
        if (e.getName() != "x")
            return true;
        ++seen;
        if (seen == 1)
            s.pushScope(inner);
        else if (seen == 2)
            s.popScope();
        else if (seen == 3)
            s.pushHandler(&child);
        return true;
    };
    EXPECT_EQ(parseLog("<root><x/><x/><x><y/><y/></x><x><y/></x><y/><y/></root>", reader),
              "R begin\nR root 1\nR x 2\nR x 3\nR x 2\nC begin\nC y 4\nC y 4\nC end\nR x 2\nR y ?\nR y ?\n"
              "R y ?\nR end\n");
}

TEST(KWXMLReadStream, skipStopAndAbort)
{
    struct Case {
        const char* what;
        // Applied by the scene's reader to the element with this name.
        const char* at;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*control)(KWSerializerReadStream&);
        bool parsed;
        const char* log;
    };
    // skip leaves out the children of layer and goes on with its sibling behavior. stop leaves out
    // everything that follows, but the open readers still get their end and parse succeeds. abort
    // gives no reader its end, and parse fails with the line and name of the current element.
    const Case cases[] = {
        {"skip", "layer", [](KWSerializerReadStream& s) { s.skip(); }, true,
         "D begin\nD qvml 91\nD description 93\nD scene 60\nS begin\nS layer ?\n"
         "S behavior 69\nS end\nD behavior ?\nD end\n"},
        {"stop", "flags", [](KWSerializerReadStream& s) { s.stop(); }, true,
         "D begin\nD qvml 91\nD description 93\nD scene 60\nS begin\nS layer ?\nS flags 200\n"
         "S end\nD end\n"},
        {"abort", "flags", [](KWSerializerReadStream& s) { s.abort(); }, false,
         "D begin\nD qvml 91\nD description 93\nD scene 60\nS begin\nS layer ?\nS flags 200\n"
         "failed: XML data, line 5: the reading was abandoned at element \"flags\"\n"},
    };
    for (const Case& c : cases) {
        NodeDocumentReaders readers;
        readers.scene.onElement = [&](KWSerializerReadStream& s, KWStreamElement& e) {
            if (e.getName() == c.at)
                c.control(s);
            return true;
        };
        // Starts as the opposite of the expected answer, so the check fails if parseLog never sets
        // it.
        bool parsed = !c.parsed;
        EXPECT_EQ(parseLog(kNodeDocument, readers.document, &parsed), c.log) << c.what;
        EXPECT_EQ(parsed, c.parsed) << c.what;
    }
}

TEST(KWXMLReadStream, aSkippedElementStillEndsItsReader)
{
    NodeDocumentReaders readers;
    // Here the reader is pushed first and the element skipped afterwards. The reader still gets
    // its begin and its end, with no element between them, so one that frees itself in parseEnd is
    // not left behind.
    readers.document.onElement = [&](KWSerializerReadStream& s, KWStreamElement& e) {
        if (e.getTag() == 60) {
            s.pushHandler(&readers.scene);
            s.skip();
        }
        return true;
    };
    EXPECT_EQ(parseLog(kNodeDocument, readers.document),
        "D begin\nD qvml 91\nD description 93\nD scene 60\nS begin\nS end\nD behavior ?\nD end\n");
}

TEST(KWXMLReadStream, aReaderPushedForAnElementWithoutChildrenEndsAtOnce)
{
    std::vector<std::string> log;
    Recorder document("D", &log);
    document.onBegin = [](KWSerializerReadStream& s) {
        s.pushScope(kDocumentScope);
        return true;
    };
    // An empty template must give "T begin" directly followed by "T end". The second template
    // shows that theme is known only while the template's scope is in force: the same name outside
    // it is logged as unknown.
    document.onElement = [&](KWSerializerReadStream& s, KWStreamElement& e) {
        if (e.getTag() == 21) {
            // Made for the element and deleted by its own parseEnd.
            auto* reader = new Recorder("T", &log);
            reader->onBegin = [](KWSerializerReadStream& rs) {
                rs.pushScope(kTemplateScope);
                return true;
            };
            reader->onEnd = [reader](KWSerializerReadStream&) {
                delete reader;
                return true;
            };
            s.pushHandler(reader);
        }
        return true;
    };
    EXPECT_EQ(parseLog("<qvml><template/><template><theme>x</theme></template><theme/></qvml>", document),
        "D begin\nD qvml 91\nD template 21\nT begin\nT end\nD template 21\nT begin\nT theme 35\nT end\n"
        "D theme ?\nD end\n");
}

TEST(KWXMLReadStream, aReaderAnsweringFalseAbandonsTheReading)
{
    struct Case {
        const char* what;
        void (*setup)(NodeDocumentReaders&);
        const char* message;
        std::uint64_t line;
    };
    const Case cases[] = {
        {"parseElement",
         [](NodeDocumentReaders& r) {
             r.scene.onElement = [](KWSerializerReadStream&, KWStreamElement& e) { return e.getName() != "mystery"; };
         },
         "XML data, line 6: the reader refused element \"mystery\"", 6},
        {"parseBegin", [](NodeDocumentReaders& r) { r.scene.onBegin = [](KWSerializerReadStream&) { return false; }; },
         "XML data, line 3: the reader of element \"scene\" refused to begin", 3},
        {"parseEnd", [](NodeDocumentReaders& r) { r.scene.onEnd = [](KWSerializerReadStream&) { return false; }; },
         "XML data, line 3: the reader of element \"scene\" refused to end", 3},
    };
    for (const Case& c : cases) {
        NodeDocumentReaders readers;
        c.setup(readers);
        KWXMLReadStream stream = memoryStream(kNodeDocument);
        stream.pushHandler(&readers.document);
        EXPECT_FALSE(stream.parse()) << c.what;
        EXPECT_EQ(stream.errorMessage().toUTF8(), c.message) << c.what;
        EXPECT_EQ(stream.errorLine(), c.line) << c.what;
        // What failed is never finished as if it were complete.
        EXPECT_NE(readers.log.back(), "D end") << c.what;
    }
}

TEST(KWXMLReadStream, anExceptionFromAReaderLeavesParse)
{
    NodeDocumentReaders readers;
    readers.scene.onElement = [](KWSerializerReadStream&, KWStreamElement&) -> bool {
        throw KWIllegalArgumentException("bad layer");
    };
    KWXMLReadStream stream = memoryStream(kNodeDocument);
    stream.pushHandler(&readers.document);
    EXPECT_THROW(stream.parse(), KWIllegalArgumentException);
    EXPECT_EQ(stream.errorMessage().toUTF8(), "XML data, line 5: a reader raised an exception");
    // The failed parse has used up the stream, so a second call answers false with a message of
    // its own and does not run the readers again.
    EXPECT_FALSE(stream.parse());
    EXPECT_EQ(stream.errorMessage().toUTF8(), "XML data: the stream can be read only once");
}

TEST(KWXMLReadStream, versionsComeFromTheRootsVersionAttribute)
{
    struct Case {
        const char* root;
        int major;
        int minor;
    };
    // Both numbers must be there and nothing else: "5", "5.x" and "5.10.1" all give 0 and 0. A
    // missing or unusable version does not fail the parse, and the name of the root does not
    // matter.
    const Case cases[] = {
        {"<qvml version=\"5.10\"/>", 5, 10},
        {"<qvml version=\"4.0\"/>", 4, 0},
        {"<xmeml version=\"2.1\"/>", 2, 1},
        {"<qvml/>", 0, 0},
        {"<qvml version=\"5\"/>", 0, 0},
        {"<qvml version=\"5.x\"/>", 0, 0},
        {"<qvml version=\"5.10.1\"/>", 0, 0},
    };
    for (const Case& c : cases) {
        KWXMLReadStream stream = memoryStream(c.root);
        EXPECT_TRUE(stream.parse()) << c.root;
        EXPECT_EQ(stream.getMajorVersion(), c.major) << c.root;
        EXPECT_EQ(stream.getMinorVersion(), c.minor) << c.root;
    }

    int major = -1;
    int minor = -1;
    // A space around the whole text is accepted, one inside it is not. The refused call must leave
    // major at -1.
    EXPECT_FALSE(KWSerializerReadStream::parseVersion("5. 10", major, minor));
    EXPECT_EQ(major, -1);
    EXPECT_TRUE(KWSerializerReadStream::parseVersion(" 5.11 ", major, minor));
    EXPECT_EQ(major, 5);
    EXPECT_EQ(minor, 11);

    KWXMLReadStream stream = memoryStream("<qvml version=\"5.10\"/>");
    EXPECT_FALSE(stream.hasTimeScale());
    // The time scale and version can also be set from outside, without any parse.
    stream.setTimeScale(CMTime{1, 30, kCMTimeFlags_Valid, 0});
    stream.setVersion(3, 1);
    EXPECT_TRUE(stream.hasTimeScale());
    EXPECT_EQ(stream.getTimeScale().timescale, 30);
    EXPECT_EQ(stream.getMajorVersion(), 3);
}

namespace {

// The elements under the root of xml, as its reader received them.
std::vector<KWStreamElement> elementsOf(const std::string& xml, bool keepWhiteSpace = true)
{
    std::vector<std::string> log;
    Recorder reader("R", &log);
    reader.keepWhiteSpace = keepWhiteSpace;
    KWXMLReadStream stream = memoryStream(xml);
    stream.pushHandler(&reader);
    EXPECT_TRUE(stream.parse()) << stream.errorMessage().toUTF8();
    // The root is the first element its reader receives; without it, index 0 is the first element
    // inside the root.
    reader.elements.erase(reader.elements.begin());
    return reader.elements;
}

// Puts the text between tags as it stands, so it must not contain characters that XML treats as
// markup.
KWStreamElement valueElement(const std::string& text)
{
    return elementsOf("<qvml><v>" + text + "</v></qvml>").at(0);
}

} // namespace

TEST(KWXMLReadStream, valueGettersAreStrictAndLeaveTheOutputOnFailure)
{
    // The expected value is a double for every type. All 32-bit integers fit it exactly; the
    // largest 64-bit value rounds to 2^64, but the value read is converted in the same way, so the
    // two still agree.
    struct Case {
        const char* text;
        const char* type;
        bool ok;
        double expected;
    };
    const Case cases[] = {
        {"42", "int32", true, 42},
        {" -7\n", "int32", true, -7},
        {"-2147483648", "int32", true, -2147483648.0},
        {"2147483648", "int32", false, 0},
        {"12abc", "int32", false, 0},
        {"+5", "int32", false, 0},
        {"", "int32", false, 0},
        {"0x10", "int32", false, 0},
        {"1.0", "int32", false, 0},
        {"4294967295", "uint32", true, 4294967295.0},
        {"-1", "uint32", false, 0},
        {"4294967296", "uint32", false, 0},
        {"18446744073709551615", "uint64", true, 18446744073709551615.0},
        {"18446744073709551616", "uint64", false, 0},
        {"0.1", "double", true, 0.1},
        {"-inf", "double", true, -std::numeric_limits<double>::infinity()},
        {"1e400", "double", false, 0},
        {"1.5x", "double", false, 0},
        {"1 2", "double", false, 0},
        {"3.4028235e+38", "float", true, 3.4028235e+38f},
        {"1e39", "float", false, 0},
        {"1", "bool", true, 1},
        {"false", "bool", true, 0},
        {"yes", "bool", false, 0},
        {"2", "bool", false, 0},
    };
    for (const Case& c : cases) {
        const KWStreamElement e = valueElement(c.text);
        const std::string type = c.type;
        bool ok = false;
        double got = 0;
        if (type == "int32") {
            // Each output starts at 99, and a failed getter must leave it so, which the last
            // comparison in the loop checks.
            std::int32_t v = 99;
            ok = e.getAsInt32(v);
            got = v;
        } else if (type == "uint32") {
            std::uint32_t v = 99;
            ok = e.getAsUInt32(v);
            got = v;
        } else if (type == "uint64") {
            std::uint64_t v = 99;
            ok = e.getAsUInt64(v);
            got = static_cast<double>(v);
        } else if (type == "double") {
            double v = 99;
            ok = e.getAsDouble(v);
            got = v;
        } else if (type == "float") {
            float v = 99;
            ok = e.getAsFloat(v);
            got = v;
        } else {
            // A bool cannot hold 99, so it starts as true. After an expected failure an untouched
            // true is turned into 99, and a changed value into -1, which no failing case expects.
            bool v = true;
            ok = e.getAsBool(v);
            got = c.ok ? v : (v ? 99 : -1);
        }
        EXPECT_EQ(ok, c.ok) << c.type << " '" << c.text << "'";
        EXPECT_EQ(got, c.ok ? c.expected : 99) << c.type << " '" << c.text << "'";
    }

    // Times: the reader answers as the time text parser does, for the
    // writer's own form and everything near it.
    const char* const times[] = {
        "1001 30000 1 0", "-5 600 1 0", "0 1 1 0", "5 600 1 7", "5 600 1 -7", "12 600 3 0", "12 600 5 0",
        "0 0 0 0", "0 0 17 0", "5 0 1 0", "5 -600 1 0", "1  2 1 0", " 1 2 1 0", "1 2 1 0 ", "1\t2 1 0",
        "1 2 1", "1 2 1 0 0", "1 2 1 0x", "+1 2 1 0", "1 2 -1 0", "1 2 64 0", "99999999999999999999 2 1 0",
        "1 4294967296 1 0", "5/30", "5 / 30", "", "-", "1 2 1 -",
        "9223372036854775807 1 1 0", "-9223372036854775808 1 1 0", "9223372036854775808 1 1 0",
        "-9223372036854775809 1 1 0", "1 2147483647 1 0", "1 2147483648 1 0", "1 2 4294967295 0", "-0 5 1 0",
        "007 030 1 00", "1 2 1 9223372036854775808", "1 -2147483648 1 0", "1 2 1 --1",
    };
    for (const char* text : times) {
        // Both results start with the same filler, so any field that only one of the two parsers
        // writes shows up in the memory comparison, also when the text is refused.
        CMTime viaReader = {42, 42, 42, 42};
        CMTime viaParser = {42, 42, 42, 42};
        EXPECT_EQ(valueElement(text).getAsCMTime(viaReader), KW_CMTimeFromText(text, viaParser)) << "'" << text << "'";
        EXPECT_EQ(std::memcmp(&viaReader, &viaParser, sizeof(CMTime)), 0) << "'" << text << "'";
    }

    CMTime time = kCMTimeZero;
    EXPECT_TRUE(valueElement("1001 30000 1 0").getAsCMTime(time));
    EXPECT_EQ(time.value, 1001);
    // The short form "5/30" is read as well as the writer's four numbers.
    EXPECT_TRUE(valueElement("5/30").getAsCMTime(time));
    EXPECT_EQ(time.timescale, 30);
    // After the refusal the timescale is still 30 from the call before, so the failed read left it
    // alone.
    EXPECT_FALSE(valueElement("1 2").getAsCMTime(time));
    EXPECT_EQ(time.timescale, 30);
}

TEST(KWXMLReadStream, valuesKeepAllTheirTextAndNothingAfterTheFirstChild)
{
    // Text in pieces (comments, character data sections, references) makes
    // one value; text after the first child and between elements is no one's.
    const std::string xml =
        "<qvml>\n  <a>one<!-- c -->two<![CDATA[<3>]]>&amp;four</a>\n  <b>x<i/>y<j>z</j>w</b>tail\n</qvml>";
    const std::vector<KWStreamElement> elements = elementsOf(xml, true);
    // The elements come in document order as a, b, i, j. The value of b ends at its first child,
    // so y, w and the text behind b belong to nobody.
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].getText(), "onetwo<3>&four");
    EXPECT_EQ(elements[1].getText(), "x");
    EXPECT_EQ(elements[2].getText(), "");
    EXPECT_EQ(elements[3].getText(), "z");
}

TEST(KWXMLReadStream, whiteSpaceOnlyValuesAreDroppedUnlessTheReaderKeepsThem)
{
    // Only values made up entirely of white space are dropped; " x " keeps its spaces in either
    // mode. In c the white space stands before the child d, so it counts as the value of c.
    const std::string xml = "<qvml><a>   </a><b> x </b><c>\n\t<d/>\n</c></qvml>";
    const std::vector<KWStreamElement> dropped = elementsOf(xml, false);
    EXPECT_EQ(dropped[0].getText(), "");
    EXPECT_EQ(dropped[1].getText(), " x ");
    EXPECT_EQ(dropped[2].getText(), "");
    const std::vector<KWStreamElement> kept = elementsOf(xml, true);
    EXPECT_EQ(kept[0].getText(), "   ");
    EXPECT_EQ(kept[2].getText(), "\n\t"); // the text before the first child
}

TEST(KWXMLReadStream, attributeGettersAnswerPresence)
{
    const std::string xml =
        "<qvml><layer name=\"L\" id=\"abc\"/><factory id=\"4\" uuid=\"03f65194-01b2-11d7-80c1-000393670732\"/>"
        "<factory uuid=\"not-an-id\"/></qvml>";
    std::vector<std::string> log;
    Recorder reader("R", &log);
    reader.onBegin = [](KWSerializerReadStream& s) {
        s.pushScope(kRootScope);
        return true;
    };
    std::vector<std::string> results;
    reader.onElement = [&](KWSerializerReadStream& s, KWStreamElement& e) {
        // The starting values 77 and "unchanged" appear in the results wherever a getter found
        // nothing it could use.
        std::uint32_t id = 77;
        KWString name("unchanged");
        bool flag = true;
        const bool hasID = s.getAttributeAsUInt32(e, 111, id);
        const bool hasName = s.getAttributeAsString(e, 110, name);
        // Code 113 is on none of these elements, so this getter answers no every time.
        const bool hasFlag = s.getAttributeAsBool(e, 113, flag);
        const std::unique_ptr<KWUUID> uuid = s.getAttributeAsUUID(e, 117);
        results.push_back(e.getName() + " id " + (hasID ? "yes" : "no") + " " + std::to_string(id) + ", name "
                          + (hasName ? "yes" : "no") + " " + name.toUTF8() + ", flag " + (hasFlag ? "yes" : "no")
                          + ", uuid " + (uuid ? uuid->getUTF8String() : "none"));
        return true;
    };
    parseLog(xml, reader);
    // The last factory has an identifier that cannot be parsed, and it gives the same null pointer
    // as a missing one. The valid one was written in small letters and comes back in capitals.
    EXPECT_EQ(results, (std::vector<std::string>{
        "qvml id no 77, name no unchanged, flag no, uuid none",
        // Present but not a number: the value is not taken.
        "layer id no 77, name yes L, flag no, uuid none",
        "factory id yes 4, name no unchanged, flag no, uuid 03F65194-01B2-11D7-80C1-000393670732",
        "factory id no 77, name no unchanged, flag no, uuid none",
    }));
}

TEST(KWXMLReadStream, malformedAndHostileInputFailsWithTheLine)
{
    struct Case {
        const char* what;
        std::string xml;
        const char* message;
        std::uint64_t line;
    };
    std::string tooDeep = "<qvml>\n";
    for (int i = 0; i < 256; ++i)
        tooDeep += "<d>";
    // Lines count from 1, even for the empty text. Document types are refused where the
    // declaration starts, before the root is reached, so the entities in them are never expanded.
    const Case cases[] = {
        {"empty", "", "no element found", 1},
        {"mismatched", "<qvml>\n<a>\n</b>\n</qvml>", "mismatched tag", 3},
        {"truncated", "<qvml version=\"5.10\">\n\t<a>1</a>\n\t<b>", "no element found", 3},
        {"truncated in a tag", "<qvml>\n<a name=\"x", "unclosed token", 2},
        {"bad attribute", "<qvml>\n<a b=1/>\n</qvml>", "not well-formed (invalid token)", 2},
        {"invalid UTF-8", "<qvml>\n<a>\xC3\x28</a>\n</qvml>", "not well-formed (invalid token)", 2},
        {"junk after the root", "<qvml/>\n<qvml/>", "junk after document element", 2},
        {"undefined entity", "<qvml>\n<a>&lol;</a>\n</qvml>", "undefined entity", 2},
        {"internal entities",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE qvml [\n<!ENTITY a \"aaaaaaaaaa\">\n<!ENTITY b \"&a;&a;&a;&a;&a;\">\n]>\n"
         "<qvml>&b;</qvml>",
         "document type declarations are not accepted", 2},
        {"external entity",
         "<!DOCTYPE qvml SYSTEM \"file:///etc/passwd\">\n<qvml/>", "document type declarations are not accepted", 1},
        {"too deep", tooDeep + "</qvml>", "element \"d\" is nested more than 256 levels deep", 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        Recorder reader("R", &log);
        KWXMLReadStream stream = memoryStream(c.xml);
        stream.pushHandler(&reader);
        EXPECT_FALSE(stream.parse()) << c.what;
        EXPECT_EQ(stream.errorMessage().toUTF8(), std::string("XML data, line ") + std::to_string(c.line) + ": "
                                                      + c.message) << c.what;
        EXPECT_EQ(stream.errorLine(), c.line) << c.what;
        // A document that broke off must not look finished to its reader, whatever it had received
        // before.
        EXPECT_NE(log.back(), "R end") << c.what;
    }
}

TEST(KWXMLReadStream, limitsBoundValuesAttributesAndElements)
{
    struct Case {
        const char* what;
        std::string xml;
        const char* message; // empty: reads
    };
    // Exactly as long as maxValueBytes below, so one more letter passes the limit for values and
    // attributes alike.
    const std::string sixteen(16, 'x');
    const Case cases[] = {
        {"value at the limit", "<qvml><v>" + sixteen + "</v></qvml>", ""},
        {"value over the limit", "<qvml>\n<v>" + sixteen + "y</v></qvml>",
         "XML data, line 2: the value of element \"v\" is longer than 16 bytes"},
        {"attribute over the limit", "<qvml>\n<v a=\"" + sixteen + "y\"/></qvml>",
         "XML data, line 2: attribute \"a\" of element \"v\" is longer than 16 bytes"},
        {"elements at the limit", "<qvml><a/><b/></qvml>", ""},
        {"elements over the limit", "<qvml><a/><b/>\n<c/></qvml>", "XML data, line 2: the document has more than 3 elements"},
        {"depth at the limit", "<qvml><a><b><c/></b></a></qvml>", ""},
        {"depth over the limit", "<qvml><a><b><c>\n<d/></c></b></a></qvml>",
         "XML data, line 2: element \"d\" is nested more than 4 levels deep"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        Recorder reader("R", &log);
        KWXMLReadStream stream = memoryStream(c.xml);
        KWSerializerReadStream::Limits limits;
        limits.maxValueBytes = 16;
        // The element limit is 3 only for the cases whose label contains "elements", and 13 for
        // the others so that it does not interfere. Renaming a case can therefore change what it
        // tests.
        limits.maxElements = 3 + (std::string(c.what).find("elements") == std::string::npos ? 10 : 0);
        // The root counts as a level: qvml, a, b and c make 4, and d would be the fifth.
        limits.maxDepth = 4;
        stream.setLimits(limits);
        stream.pushHandler(&reader);
        const bool parsed = stream.parse();
        EXPECT_EQ(parsed, *c.message == '\0') << c.what;
        EXPECT_EQ(stream.errorMessage().toUTF8(), c.message) << c.what;
    }
}

TEST(KWXMLReadStream, readsAFileAndNamesItInErrors)
{
    const std::string path = fixture("sample-project.qvml");
    KWXMLReadStream stream{KWURL(KWString(path))};
    EXPECT_EQ(stream.getURL().getPath(), KWString(path));
    std::vector<std::string> log;
    Recorder probe("P", &log);
    probe.onBegin = [](KWSerializerReadStream& s) {
        s.pushScope(kRootScope);
        return true;
    };
    probe.onElement = [](KWSerializerReadStream& s, KWStreamElement& e) {
        // Skipping keeps the log to the upper levels of the file; otherwise this reader would
        // receive all the descendants as well.
        if (e.getTag() == 92 || e.getTag() == 200)
            s.skip(); // a factory's children, an object's body
        return true;
    };
    stream.pushHandler(&probe);
    ASSERT_TRUE(stream.parse()) << stream.errorMessage().toUTF8();
    EXPECT_EQ(stream.getMajorVersion(), 5);
    EXPECT_EQ(stream.getMinorVersion(), 10);
    std::string tags;
    // Collects name and tag of each element into one line, with "?" for names that no scope knows.
    for (const KWStreamElement& e : probe.elements)
        tags += e.getName() + "=" + (e.getTag() == KWStreamElement::kUnknownTag ? "?" : std::to_string(e.getTag())) + " ";
    EXPECT_EQ(tags, "qvml=91 displayversion=200 factory=92 factory=92 description=20 scene=60 "
                    "scenenode=200 layer=61 ");
    // Element 4 is the description, after the root, the display version and two factories.
    EXPECT_EQ(probe.elements[4].getText(), "A project written by hand");

    struct Case {
        std::string file;
        std::string message;
        std::uint64_t line;
    };
    // Errors name the file by its full path. A file that cannot be opened has no line, so the
    // message leaves it out and errorLine is 0.
    const Case cases[] = {
        {fixture("no-such-file.qvml"), fixture("no-such-file.qvml") + ": cannot open the file (No such file or directory)",
         0},
        {fixture("doctype-entities.qvml"),
         fixture("doctype-entities.qvml") + ", line 2: document type declarations are not accepted", 2},
        {fixture("truncated-project.qvml"), fixture("truncated-project.qvml") + ", line 11: no element found", 11},
    };
    for (const Case& c : cases) {
        KWXMLReadStream bad{KWURL(KWString(c.file))};
        EXPECT_FALSE(bad.parse()) << c.file;
        EXPECT_EQ(bad.errorMessage().toUTF8(), c.message);
        EXPECT_EQ(bad.errorLine(), c.line) << c.file;
    }
}

TEST(KWXMLReadStream, OnlyARegularFileIsReadAndAPipeIsRefusedWithoutWaitingForAWriter)
{
    // A project name on a named pipe used to wait for a writer for ever.
    std::string folder = (std::filesystem::temp_directory_path() / "kwxml-nonregular.XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so folder holds the real name
    // afterwards.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string pipe = folder + "/pipe.plxn";
    const std::string directory = folder + "/folder.plxn";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    // Opening a pipe for reading normally waits until some process opens it for writing, and
    // nobody does here. That parse returns at all is therefore part of the check.
    for (const std::string& path : {pipe, directory, std::string("/dev/null")}) {
        KWXMLReadStream bad{KWURL(KWString(path))};
        EXPECT_FALSE(bad.parse()) << path;
        EXPECT_EQ(bad.errorMessage().toUTF8(), path + ": cannot open the file (not a regular file)");
        EXPECT_EQ(bad.errorLine(), 0u) << path;
    }
    std::filesystem::remove_all(folder);
}

TEST(KWXMLReadStreamCount, TheElementsNamedAreCountedUpToTheOnePastTheBound)
{
    struct Case {
        const char* what;
        std::string xml;
        std::uint64_t most;
        std::size_t minimumBytes;
        // lineBeyond is the line of the first element past the bound, or 0 if the count never
        // passed it.
        std::uint64_t count, lineBeyond;
    };
    const std::string layers = "<scene>\n<layer/>\n<group>\n<layer/>\n</group>\n<other/>\n<layer/>\n</scene>\n";
    const Case cases[] = {
        {"within the bound", layers, 5, 0, 4, 0},
        {"at the bound", layers, 4, 0, 4, 0},
        {"past it: the count stops at the one past", layers, 2, 0, 3, 4},
        {"too short to hold more than the bound: not read", layers, 2, 100, 0, 0},
        {"malformed input ends the count where it is", "<scene>\n<layer/>\n<<layer/>\n<layer/>\n</scene>\n", 0, 0, 1,
         2},
        {"malformed before the bound", "<scene>\n<layer/>\n<</scene>\n<layer/>\n", 1, 0, 1, 0},
        {"a document type stops the count", "<!DOCTYPE scene>\n<scene>\n<layer/>\n<layer/>\n</scene>\n", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWXMLReadStream memory(c.xml.data(), c.xml.size());
        const KWXMLReadStream::ElementCount counted = memory.countElements({"layer", "group"}, c.most, c.minimumBytes);
        EXPECT_EQ(counted.count, c.count);
        EXPECT_EQ(counted.lineBeyond, c.lineBeyond);
        // The same from a file.
        const std::string path = (std::filesystem::temp_directory_path() / "kwxml-count.xml").string();
        {
            // Written in binary so the bytes match the text in memory, and closed before reading
            // so that everything has reached the file.
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fwrite(c.xml.data(), 1, c.xml.size(), file);
            std::fclose(file);
        }
        // A new stream reads the file from its start, and its answer must not depend on where the
        // text came from.
        KWXMLReadStream fromFile{KWURL(KWString(path))};
        const KWXMLReadStream::ElementCount read = fromFile.countElements({"layer", "group"}, c.most, c.minimumBytes);
        EXPECT_EQ(read.count, c.count);
        EXPECT_EQ(read.lineBeyond, c.lineBeyond);
        // Every case uses the same file name, so the file is removed at the end of each round.
        std::filesystem::remove(path);
    }
}
