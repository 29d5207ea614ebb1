// Throughput of the serialiser's XML streams on a project-like document of
// 10,000 elements (objects with attributes, typed values, nested folders),
// generated in memory:
// - XMLWrite: our writer, scopes resolving every tag, into a memory buffer;
// - XMLRead: our reader, from memory, through the handler stack, with a
//   reader per object that takes every value and attribute typed;
// - ExpatOnly: expat parsing the same bytes with empty callbacks, fed in the
//   same pieces, which is the floor under XMLRead.
// Compare XMLRead with ExpatOnly in the same run (bytes_per_second).

#include <kernwell/KWByteStream.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWString.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <cmtime/CMTime.h>

#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// All three benchmarks work on one document, which writeDocument produces from fixed numbers.
// XMLWrite runs it in the timed loop; document() runs it once and keeps the bytes for XMLRead and
// ExpatOnly. In XMLRead a SceneReader sits at the bottom of the handler stack and hands each scene
// node to its NodeReader, which adds up what it decodes. kBenchScope ties the numbers in the two
// enums to the names in the text, and both writing and reading push it before they meet an
// element.
enum : std::uint32_t { kScene = 60, kNode = 62, kParameter = 110, kWidth = 2, kOpacity = 3, kStart = 4, kLabel = 5 };
// Attribute numbers live apart from element numbers: aName and kParameter are both 110.
enum : std::uint32_t { aName = 110, aID = 111, aFlags = 112, aFactory = 113, aValue = 114 };

// A row with 0 last names an element; otherwise it names an attribute of the element in the
// middle. That is why name and id stand twice, once for a node and once for a parameter. The row
// with a null name ends the table.
const KWScope kBenchScope[] = {
    {"scene", kScene, 0},
    {"scenenode", kNode, 0},     {"factoryID", kNode, aFactory}, {"name", kNode, aName}, {"id", kNode, aID},
    {"parameter", kParameter, 0}, {"name", kParameter, aName},  {"id", kParameter, aID},
    {"flags", kParameter, aFlags}, {"value", kParameter, aValue},
    {"width", kWidth, 0},        {"opacity", kOpacity, 0},      {"start", kStart, 0}, {"label", kLabel, 0},
    {nullptr, 0, 0},
};

// 1 scene + 500 nodes of 20 elements each (the node, 4 values, a folder
// holding 7 parameters with a value each) = 10,001 elements.
constexpr int kNodes = 500;

// Collects the output in a string. close does nothing, so the bytes can still be read after the
// write stream is closed.
class MemoryByteStream : public KWByteStream {
public:
    void write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    void close() override {}
    std::string bytes;
};

// Each startElement has its endElement, and an element's attributes come before its value and
// children. The stream is closed at the end, so callers make a new one for every document.
void writeDocument(KWXMLWriteStream& stream)
{
    stream.pushScope(kBenchScope);
    stream.startElement(kScene);
    for (int n = 0; n < kNodes; ++n) {
        stream.startElement(kNode);
        stream.writeAttribute(aFactory, std::uint32_t(n % 7 + 1));
        // The ampersand here, and the angle brackets in the label, must be escaped in XML, so
        // escaping is part of what is measured.
        stream.writeAttribute(aName, KWString("Layer & Group"));
        stream.writeAttribute(aID, std::uint32_t(10000 + n));
        stream.startElement(kWidth);
        stream.writeValue(std::int32_t(1920 + n));
        stream.endElement();
        stream.startElement(kOpacity);
        stream.writeValue(0.75 + n * 1e-4);
        stream.endElement();
        stream.startElement(kStart);
        stream.writeValue(CMTime{1001LL * n, 30000, kCMTimeFlags_Valid, 0});
        stream.endElement();
        stream.startElement(kLabel);
        stream.writeValue(KWString("Lower third <title>"));
        stream.endElement();
        // The folder: a parameter with no value attribute that holds the seven others.
        stream.startElement(kParameter);
        stream.writeAttribute(aName, KWString("Properties"));
        stream.writeAttribute(aID, std::uint32_t(1));
        stream.writeAttribute(aFlags, std::uint64_t(0x1000A));
        for (int p = 0; p < 7; ++p) {
            stream.startElement(kParameter);
            stream.writeAttribute(aName, KWString("Position"));
            stream.writeAttribute(aID, std::uint32_t(p + 2));
            stream.writeAttribute(aFlags, std::uint64_t(0x10002));
            stream.writeAttribute(aValue, 0.5 * p);
            stream.startElement(kWidth);
            stream.writeValue(std::uint32_t(p));
            stream.endElement();
            stream.endElement();
        }
        stream.endElement();
        stream.endElement();
    }
    stream.endElement();
    stream.popScope();
    stream.close();
}

// Copies the bytes out once writeDocument has closed the stream. Later calls return the same
// string.
const std::string& document()
{
    static const std::string bytes = [] {
        MemoryByteStream out;
        KWXMLWriteStream stream(out, 5, 10);
        writeDocument(stream);
        return out.bytes;
    }();
    return bytes;
}

// Reads a node: every value and attribute, typed.
class NodeReader : public KWSerializer {
public:
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream&) override { return true; }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    // Decodes by tag and adds to sum, so that the decoded values have a use. A tag outside the
    // cases is accepted and ignored.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        switch (element.getTag()) {
        case kWidth: {
            // Written signed under a node and unsigned, 0 to 6, under a parameter; both fit an
            // int32.
            std::int32_t v = 0;
            stream.getAsInt32(element, v);
            sum += v;
            break;
        }
        case kOpacity: {
            double v = 0;
            stream.getAsDouble(element, v);
            sum += v;
            break;
        }
        case kStart: {
            CMTime t = kCMTimeInvalid;
            stream.getAsCMTime(element, t);
            sum += static_cast<double>(t.value);
            break;
        }
        case kLabel: {
            KWString text;
            stream.getAsString(element, text);
            sum += static_cast<double>(text.size());
            break;
        }
        case kParameter: {
            std::uint32_t id = 0;
            std::uint64_t flags = 0;
            double value = 0;
            KWString name;
            stream.getAttributeAsUInt32(element, aID, id);
            stream.getAttributeAsUInt64(element, aFlags, flags);
            stream.getAttributeAsDouble(element, aValue, value);
            stream.getAttributeAsString(element, aName, name);
            sum += id + value;
            break;
        }
        default:
            break;
        }
        return true;
    }
    double sum = 0;
};

class SceneReader : public KWSerializer {
public:
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    // The scope has to be there before the first element, since parseElement compares the numbers
    // it yields.
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        stream.pushScope(kBenchScope);
        return true;
    }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        if (element.getTag() == kNode) {
            std::uint32_t id = 0;
            KWString name;
            stream.getAttributeAsUInt32(element, aID, id);
            stream.getAttributeAsString(element, aName, name);
            ++nodes;
            // No handler is popped here. Were node to stay on top, the next scene node would reach
            // NodeReader and nodes would stop at 1, which the check in XMLRead would catch.
            stream.pushHandler(&node);
        }
        return true;
    }
    NodeReader node;
    int nodes = 0;
};

void XMLWrite(benchmark::State& state)
{
    MemoryByteStream out;
    // Room for the whole document, which clear keeps, so the string does not grow inside the timed
    // loop.
    out.bytes.reserve(document().size());
    for (auto _ : state) {
        out.bytes.clear();
        KWXMLWriteStream stream(out, 5, 10);
        writeDocument(stream);
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.bytes.size()));
    state.counters["elements"] = 1 + kNodes * 20;
}

void XMLRead(benchmark::State& state)
{
    const std::string& bytes = document();
    for (auto _ : state) {
        KWXMLReadStream stream(bytes.data(), bytes.size());
        SceneReader reader;
        stream.pushHandler(&reader);
        // The count of nodes guards against a parse that succeeds but delivers too little.
        if (!stream.parse() || reader.nodes != kNodes)
            state.SkipWithError("the document did not read");
        benchmark::DoNotOptimize(reader.node.sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// With callbacks set, even empty ones, expat still has to prepare names, attributes and text for
// them.
void XMLCALL emptyStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL emptyEnd(void*, const XML_Char*) {}
void XMLCALL emptyText(void*, const XML_Char*, int) {}

void ExpatOnly(benchmark::State& state)
{
    const std::string& bytes = document();
    constexpr std::size_t kChunk = 256 * 1024; // as the reader feeds it
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, emptyStart, emptyEnd);
        XML_SetCharacterDataHandler(parser, emptyText);
        std::size_t offset = 0;
        bool ok = true;
        do {
            const std::size_t size = std::min(kChunk, bytes.size() - offset);
            // Tells expat that no more input follows, so that a document cut short is an error.
            // 600,000 bytes would go in as 262,144, 262,144 and 75,712, with last true on the
            // third.
            const bool last = offset + size == bytes.size();
            ok = XML_Parse(parser, bytes.data() + offset, static_cast<int>(size), last) == XML_STATUS_OK;
            offset += size;
        } while (ok && offset < bytes.size());
        if (!ok)
            state.SkipWithError("expat failed");
        // Reached after a failure too, as SkipWithError does not leave the loop body.
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK(XMLWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(XMLRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ExpatOnly)->Unit(benchmark::kMillisecond);
