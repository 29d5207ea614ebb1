// What the project-file benchmarks share: the engine without interface, an
// in-memory byte stream, the element tree of written bytes as plain
// elements, and the bare write and read of the same bytes that the
// engine's own forms are measured against.
//
// Header-only; each benchmark is its own program.

#pragma once

#include <bench/support/BuiltInClass.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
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
#include <paramlink/QVFactories.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace projectbench {

class MemoryByteStream : public KWByteStream {
public:
    void write(const void* data, std::size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    void close() override {}
    std::string bytes;
};

using benchsupport::classOf;

/// The engine without interface, preferences in a scratch folder named
/// after `folderPrefix`.
struct Engine {
    explicit Engine(const char* folderPrefix)
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&interaction);
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(folderPrefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()))
            folder = pattern;
        defaults = std::make_unique<rt::UserDefaults>(folder);
        preferences = std::make_unique<QVPreferenceManager>(*defaults);
        QVPreferenceManager::_instance = preferences.get();
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
    }
    /// The one engine of the program, made on the first call.
    static Engine& get(const char* folderPrefix)
    {
        static Engine engine(folderPrefix);
        return engine;
    }
    rt::ScriptedInteraction interaction;
    std::string folder;
    std::unique_ptr<rt::UserDefaults> defaults;
    std::unique_ptr<QVPreferenceManager> preferences;
    QVApplication app;
};

/// What `write` puts into an in-memory XML stream.
template<class Write>
std::string writtenBytes(Write write)
{
    MemoryByteStream out;
    KWXMLWriteStream stream(out, 5, 10);
    write(stream);
    return out.bytes;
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

/// The element tree of `bytes`.
inline Tree readTree(const std::string& bytes)
{
    Tree made;
    std::vector<std::unique_ptr<Capture>> pool;
    Capture top(made.vocabulary, made.roots, pool);
    KWXMLReadStream stream(bytes.data(), bytes.size());
    stream.pushHandler(&top);
    stream.parse();
    made.vocabulary.build();
    return made;
}

inline void writeElement(KWXMLWriteStream& stream, const Element& element)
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

/// The engine's write: `write` fills a fresh in-memory XML stream each
/// iteration; `expectedSize` is what to reserve.
template<class Write>
void measureWrite(benchmark::State& state, std::size_t expectedSize, Write write)
{
    MemoryByteStream out;
    out.bytes.reserve(expectedSize);
    for (auto _ : state) {
        out.bytes.clear();
        KWXMLWriteStream stream(out, 5, 10);
        write(stream);
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.bytes.size()));
}

/// The bare write: the same element tree, as plain elements with their
/// attributes and values, written by the same XML stream.
inline void measureBareWrite(benchmark::State& state, const Tree& tree, std::size_t expectedSize)
{
    MemoryByteStream out;
    out.bytes.reserve(expectedSize);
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

/// The engine's read: an empty document reads `bytes`; `read` does it and
/// says whether it read all, else the run fails with `failure`. Making the
/// empty document and destroying it afterwards are left out of the time.
template<class Read>
void measureDocumentRead(benchmark::State& state, const std::string& bytes, const char* failure, Read read)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<QVDocument>(false);
        state.ResumeTiming();
        KWXMLReadStream stream(bytes.data(), bytes.size());
        if (!read(*document, stream))
            state.SkipWithError(failure);
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

/// The bare read: the XML read stream hands every element of `bytes` to a
/// handler that takes nothing from it.
inline void measureBareRead(benchmark::State& state, const std::string& bytes)
{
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

} // namespace projectbench
