// Opening and saving a project of 1,000 layers with 20,000 animated
// channels, against the serialiser streams alone on the same bytes:
// - DocumentSave: the document writes the whole project file (display
//   version, factory table, its rows and the scene) into an in-memory XML
//   stream, as saving does without the file;
// - BareWrite: the same element tree, as plain elements with their
//   attributes and values, written by the same XML stream;
// - DocumentOpen: an empty document reads the project file from memory
//   (every row, the scene, its nodes, channels and keys); making the empty
//   document and destroying it afterwards are left out of the time;
// - BareRead: the XML read stream hands every element of the same bytes to
//   a handler that takes nothing from it.
// Goal: each document form at least half the MB/s of its bare form
// (bytes_per_second of the same run).
//
// The project: 1,000 root layers, each with 20 of its channels animated by
// three keys of random times and values (65,536 and more random numbers
// in all, so that nothing is learnt between layers).
//
// Measured (RelWithDebInfo, 8 shared cores under a load of 15 to 20, one
// run, 13.7 MB of XML): DocumentSave 94 MB/s against BareWrite 91 MB/s
// (1.04, goal met); DocumentOpen 8.6 MB/s against BareRead 65 MB/s (0.13,
// goal not met: making each layer's channel tree and reading 60,000 keys
// into it costs most; the scene's own read benchmark shows the same
// shape).

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <kernwell/KWByteStream.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <paramlink/QVFactories.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kLayers = 1000;
constexpr int kAnimatedPerLayer = 20;

class MemoryByteStream : public KWByteStream {
public:
    void write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    void close() override {}
    std::string bytes;
};

KWUUID classOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return KWUUID();
}

/// The engine without interface, preferences in a scratch folder.
struct Engine {
    Engine()
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&interaction);
        std::string pattern = (std::filesystem::temp_directory_path() / "qvdocument-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            folder = pattern;
        defaults = std::make_unique<rt::UserDefaults>(folder);
        preferences = std::make_unique<QVPreferenceManager>(*defaults);
        QVPreferenceManager::_instance = preferences.get();
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
    }
    static Engine& get()
    {
        static Engine engine;
        return engine;
    }
    rt::ScriptedInteraction interaction;
    std::string folder;
    std::unique_ptr<rt::UserDefaults> defaults;
    std::unique_ptr<QVPreferenceManager> preferences;
    QVApplication app;
};

/// The document with the project, built once.
QVDocument& projectDocument()
{
    static std::unique_ptr<QVDocument> document = [] {
        Engine::get();
        auto made = std::make_unique<QVDocument>(false);
        QVScene& scene = *made->getScene();
        std::mt19937 random(7);
        std::uniform_real_distribution<double> value(-960.0, 960.0);
        std::uniform_int_distribution<std::int64_t> frame(1, 899);
        const KWUUID layerClass = classOf("QVLayer_Factory");
        std::size_t animated = 0;
        for (int n = 0; n < kLayers; ++n) {
            QVSceneNode* node = theApp->createSceneNode(layerClass, KWString("Layer"), 0);
            int keyed = 0;
            for (QVChannelBase* base : node->getRootChannel()->getAllDescendantsFlattened()) {
                auto* channel = dynamic_cast<QVChannel*>(base);
                if (!channel || !channel->isKeyframable() || channel->isLocked(true))
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const CMTime t = CMTimeMake(k == 0 ? 0 : frame(random), 30);
                    channel->addKeypointAt(t);
                    channel->setValueAndIgnoreRecordOption(t, value(random));
                }
                if (channel->isAnimated() && ++keyed == kAnimatedPerLayer)
                    break;
            }
            animated += std::size_t(keyed);
            scene.addRootNode(node);
        }
        if (animated != std::size_t(kLayers) * kAnimatedPerLayer)
            std::fprintf(stderr, "only %zu channels could be animated\n", animated);
        return made;
    }();
    return *document;
}

/// The whole project file, as saving writes it.
void writeProject(QVDocument& document, KWXMLWriteStream& stream)
{
    document.writeTo(stream);
    stream.close();
}

const std::string& projectBytes()
{
    static const std::string bytes = [] {
        MemoryByteStream out;
        KWXMLWriteStream stream(out, 5, 10);
        writeProject(projectDocument(), stream);
        return out.bytes;
    }();
    return bytes;
}

/// An element tree as read, for the bare write.
struct Element {
    std::uint32_t tag = 0;
    std::vector<std::pair<std::uint32_t, std::string>> attributes;
    std::string text;
    std::vector<Element> children;
};

/// Names of the tree: tags and attribute codes in order of first
/// appearance, as a scope table.
struct Vocabulary {
    std::map<std::string, std::uint32_t> tags;
    std::map<std::pair<std::uint32_t, std::string>, std::uint32_t> codes;
    std::vector<KWScope> table;

    void build()
    {
        table.clear();
        for (const auto& [name, tag] : tags)
            table.push_back({name.c_str(), tag, 0});
        for (const auto& [key, code] : codes)
            table.push_back({key.second.c_str(), key.first, code});
        table.push_back({nullptr, 0, 0});
    }
};

class Capture : public KWSerializer {
public:
    Capture(Vocabulary& vocabulary, std::vector<Element>& into, std::vector<std::unique_ptr<Capture>>& pool)
        : _vocabulary(vocabulary), _into(into), _pool(pool)
    {
    }
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream&) override { return true; }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        Element kept;
        kept.tag = _vocabulary.tags.emplace(element.getName(), std::uint32_t(_vocabulary.tags.size() + 1)).first->second;
        for (std::size_t i = 0; i < element.getAttributeCount(); ++i) {
            const auto key = std::make_pair(kept.tag, element.getAttributeName(i));
            const std::uint32_t code =
                _vocabulary.codes.emplace(key, std::uint32_t(_vocabulary.codes.size() + 1)).first->second;
            kept.attributes.emplace_back(code, element.getAttributeText(i));
        }
        kept.text = element.getText();
        _into.push_back(std::move(kept));
        _pool.push_back(std::make_unique<Capture>(_vocabulary, _into.back().children, _pool));
        stream.pushHandler(_pool.back().get());
        return true;
    }

private:
    Vocabulary& _vocabulary;
    std::vector<Element>& _into;
    std::vector<std::unique_ptr<Capture>>& _pool;
};

struct Tree {
    Vocabulary vocabulary;
    std::vector<Element> roots;
};

const Tree& projectTree()
{
    static const Tree tree = [] {
        Tree made;
        std::vector<std::unique_ptr<Capture>> pool;
        Capture top(made.vocabulary, made.roots, pool);
        KWXMLReadStream stream(projectBytes().data(), projectBytes().size());
        stream.pushHandler(&top);
        stream.parse();
        made.vocabulary.build();
        return made;
    }();
    return tree;
}

void writeElement(KWXMLWriteStream& stream, const Element& element)
{
    stream.startElement(element.tag);
    for (const auto& [code, text] : element.attributes)
        stream.writeAttribute(code, text.c_str());
    if (!element.text.empty())
        stream.writeValue(element.text.c_str());
    for (const Element& child : element.children)
        writeElement(stream, child);
    stream.endElement();
}

/// Takes every element and reads nothing from it.
class Visitor : public KWSerializer {
public:
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    bool parseBegin(KWSerializerReadStream&) override { return true; }
    bool parseEnd(KWSerializerReadStream&) override { return true; }
    bool parseElement(KWSerializerReadStream&, KWStreamElement&) override
    {
        ++elements;
        return true;
    }
    std::uint64_t elements = 0;
};

void DocumentSave(benchmark::State& state)
{
    QVDocument& document = projectDocument();
    MemoryByteStream out;
    out.bytes.reserve(projectBytes().size());
    for (auto _ : state) {
        out.bytes.clear();
        KWXMLWriteStream stream(out, 5, 10);
        writeProject(document, stream);
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.bytes.size()));
}

void BareWrite(benchmark::State& state)
{
    const Tree& tree = projectTree();
    MemoryByteStream out;
    out.bytes.reserve(projectBytes().size());
    for (auto _ : state) {
        out.bytes.clear();
        KWXMLWriteStream stream(out, 5, 10);
        stream.pushScope(tree.vocabulary.table.data());
        // The stream writes the root itself: the root's children.
        for (const Element& element : tree.roots.front().children)
            writeElement(stream, element);
        stream.popScope();
        stream.close();
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.bytes.size()));
}

void DocumentOpen(benchmark::State& state)
{
    const std::string& bytes = projectBytes();
    for (auto _ : state) {
        // The empty document before and the destruction after are not the
        // reading's.
        state.PauseTiming();
        auto document = std::make_unique<QVDocument>(false);
        state.ResumeTiming();
        KWXMLReadStream stream(bytes.data(), bytes.size());
        if (!document->readFrom(stream) || document->getScene()->getRootNodes().size() < kLayers)
            state.SkipWithError("the project did not read");
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BareRead(benchmark::State& state)
{
    const std::string& bytes = projectBytes();
    for (auto _ : state) {
        KWXMLReadStream stream(bytes.data(), bytes.size());
        Visitor visitor;
        stream.pushHandler(&visitor);
        if (!stream.parse())
            state.SkipWithError("the bytes did not read");
        benchmark::DoNotOptimize(visitor.elements);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK(DocumentSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BareWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(DocumentOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BareRead)->Unit(benchmark::kMillisecond);
