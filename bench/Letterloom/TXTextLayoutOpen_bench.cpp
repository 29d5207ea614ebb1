// Opening a project of 200 text layers, against the bare XML read of the
// same bytes (the open benchmark's baseline):
// - TextDocumentOpen: an empty document reads the project file from memory:
//   every text layer's margins, paragraphs with their tab stops, styles,
//   runs and kernings, its channels, and the completion of each layer in
//   its scene (indices, paragraph ranges, the whole string selected);
// - TextBareRead: the XML read stream hands every element of the same bytes
//   to a handler that takes nothing from it.
// Goal: TextDocumentOpen at least half the MB/s of TextBareRead
// (bytes_per_second of the same run).
// Measured with whole styles in the file, on a shared machine under load:
// 16.4 against 41.7 MB/s, 0.39 of the baseline (0.26 before styles wrote
// their channels, which read faster per byte than the layer's own work).
// The rest is spread thin: allocation and copies of channel trees, UTF-8 to
// UTF-16 conversions, the scene's identifier and dependency bookkeeping for
// every style and material, and font lookups of each style's name.
//
// The project: 200 root text layers, each with a random string of 6 to 12
// lines of 20 to 60 characters (letters, digits, spaces and tabs), one to
// three tab stops of random position and type per paragraph, and 10 random
// kernings.

#include "ProjectBenchKit.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

using namespace projectbench;

constexpr int kLayers = 200;

QVDocument& textDocument()
{
    static std::unique_ptr<QVDocument> document = [] {
        Engine::get("text-open-bench");
        TXRegisterTextFramework(QVFactories::getInstance());
        auto made = std::make_unique<QVDocument>(false);
        QVScene& scene = *made->getScene();
        std::mt19937 random(11);
        const std::u16string alphabet = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \t";
        std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
        std::uniform_int_distribution<int> lines(6, 12), width(20, 60), tabs(1, 3), tabType(0, 3);
        std::uniform_real_distribution<double> position(0.0, 800.0), kerning(-5.0, 5.0);
        for (int n = 0; n < kLayers; ++n) {
            TXTextLayout* layer = TXTextLayout::create(KWString("Text"), 0);
            std::u16string text;
            for (int l = lines(random); l > 0; --l) {
                for (int c = width(random); c > 0; --c)
                    text += alphabet[letter(random)];
                text += u'\n';
            }
            layer->setString(KWString(text), false);
            layer->updateDisplayStringAndAffectedState(kCMTimeZero);
            for (const auto& paragraph : layer->getParagraphStyles())
                for (int t = tabs(random); t > 0; --t)
                    paragraph->insertTab(position(random), static_cast<TXTabType>(tabType(random)));
            std::uniform_int_distribution<std::int64_t> at(0, static_cast<std::int64_t>(text.size()) - 1);
            for (int k = 0; k < 10; ++k)
                layer->setKerningAtCharOffset(kerning(random), at(random));
            scene.addRootNode(layer);
        }
        return made;
    }();
    return *document;
}

const std::string& textBytes()
{
    static const std::string bytes = writtenBytes([](KWXMLWriteStream& stream) {
        textDocument().writeTo(stream);
        stream.close();
    });
    return bytes;
}

void TextDocumentOpen(benchmark::State& state)
{
    measureDocumentRead(state, textBytes(), "the project did not read",
                        [](QVDocument& document, KWXMLReadStream& stream) {
                            return document.readFrom(stream) && document.getScene()->getRootNodes().size() >= kLayers;
                        });
}

void TextBareRead(benchmark::State& state) { measureBareRead(state, textBytes()); }

} // namespace

BENCHMARK(TextDocumentOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(TextBareRead)->Unit(benchmark::kMillisecond);
