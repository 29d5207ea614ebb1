// Writing and reading the scene element of a 2,000-node scene, against the
// serialiser streams alone on the same bytes:
// - SceneWrite: the scene writes itself (factory marking, the factory table,
//   every node's element) into an in-memory XML stream;
// - BareWrite: the same element tree, as plain elements with their
//   attributes and values, written by the same XML stream;
// - SceneRead: an empty document reads the file (nodes, channels,
//   behaviours made and registered); making the document and destroying it
//   afterwards are left out of the time;
// - BareRead: the XML read stream hands every element of the same bytes to
//   a handler that takes nothing from it.
// Goal: each scene form at least half the MB/s of its bare form
// (bytes_per_second of the same run).
//
// The scene: 2,000 root nodes (layers, cameras and lights in turn), each
// with its transform channels set to random values and two behaviours, one
// of them the built-in one.
//
// Measured (RelWithDebInfo, 8 shared cores under load; medians of three
// runs, 5.5 MB of XML): SceneWrite 113 MB/s against BareWrite 185 MB/s
// (0.61, goal met). SceneRead was 0.23 to 0.30 of BareRead while the
// factories' copies of their prototypes cloned the channel tree up to four
// times (the root's deep copy thrown away, the properties folder's copy of
// the transform folder replaced, the transform folder's copy emptied); with
// each channel cloned once, and folders told apart without casts, it is
// 0.37 to 0.42 (42 against 106 MB/s on a quieter machine; goal 0.5 not met
// yet). Instructions per read (callgrind): 1.60 G before, 1.07 G after; what is left is mostly the streams' own
// element handling, the channels' reading and the dependency pass made for
// each node as it is created and again for the whole scene at the end.
// Registering the nodes once per node, as reading first did, made it
// quadratic (5 MB/s).

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>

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
#include <paramlink/QVFactories.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kNodes = 2000;

class MemoryByteStream : public KWByteStream {
public:
    void write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    void close() override {}
    std::string bytes;
};

const char* const kFactories[] = {"QVLayer_Factory", "QVCamera_Factory", "QVLight_Factory"};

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
        std::string pattern = (std::filesystem::temp_directory_path() / "qvscenefile-bench-XXXXXX").string();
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

/// The document with the scene, built once.
QVDocument& sceneDocument()
{
    static std::unique_ptr<QVDocument> document = [] {
        Engine::get();
        auto made = std::make_unique<QVDocument>(false);
        QVScene& scene = *made->getScene();
        std::mt19937 random(7);
        std::uniform_real_distribution<double> coordinate(-960.0, 960.0);
        const KWUUID pathClass = classOf("QVMotionPathBehavior_Factory");
        for (int n = 0; n < kNodes; ++n) {
            const char* factory = kFactories[n % 3];
            QVSceneNode* node = theApp->createSceneNode(classOf(factory), KWString("Node"), 0);
            if (auto* transform = dynamic_cast<QVTransformNode*>(node)) {
                transform->setTranslation(coordinate(random), coordinate(random), coordinate(random), kCMTimeZero);
                transform->setRotation(coordinate(random), kCMTimeZero);
            }
            if (QVBehavior* behavior = theApp->createBehavior(pathClass, KWString("Path"), 0))
                node->insertBehaviorBefore(behavior, nullptr);
            scene.addRootNode(node);
        }
        return made;
    }();
    return *document;
}

/// The scene written as a project file, with its factory table.
void writeScene(QVDocument& document, KWXMLWriteStream& stream)
{
    KWSerializer& scene = *document.getScene();
    QVFactories::getInstance().clearNeedsSaving();
    scene.markFactoriesForSerialization(stream, false);
    stream.pushScope(QVDocumentScope);
    QVFactories::getInstance().saveFactories(stream);
    scene.writeHeader(stream, true);
    scene.writeBody(stream, true, true, false);
    stream.endElement();
    stream.popScope();
    stream.close();
}

const std::string& sceneBytes()
{
    static const std::string bytes = [] {
        MemoryByteStream out;
        KWXMLWriteStream stream(out, 5, 10);
        writeScene(sceneDocument(), stream);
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

const Tree& sceneTree()
{
    static const Tree tree = [] {
        Tree made;
        std::vector<std::unique_ptr<Capture>> pool;
        Capture top(made.vocabulary, made.roots, pool);
        KWXMLReadStream stream(sceneBytes().data(), sceneBytes().size());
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

void SceneWrite(benchmark::State& state)
{
    QVDocument& document = sceneDocument();
    MemoryByteStream out;
    out.bytes.reserve(sceneBytes().size());
    for (auto _ : state) {
        out.bytes.clear();
        KWXMLWriteStream stream(out, 5, 10);
        writeScene(document, stream);
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.bytes.size()));
}

void BareWrite(benchmark::State& state)
{
    const Tree& tree = sceneTree();
    MemoryByteStream out;
    out.bytes.reserve(sceneBytes().size());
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

void SceneRead(benchmark::State& state)
{
    const std::string& bytes = sceneBytes();
    for (auto _ : state) {
        // The empty document before and the destruction after are not the
        // reading's.
        state.PauseTiming();
        auto document = std::make_unique<QVDocument>(false);
        state.ResumeTiming();
        KWXMLReadStream stream(bytes.data(), bytes.size());
        if (!document->readFrom(stream) || document->getScene()->getRootNodes().size() != kNodes + 1)
            state.SkipWithError("the scene did not read");
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BareRead(benchmark::State& state)
{
    const std::string& bytes = sceneBytes();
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

BENCHMARK(SceneWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BareWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BareRead)->Unit(benchmark::kMillisecond);
