// Re-pointing the text inspector's three panes at 200 styles of 20 layers
// against pointing the same rows at the same channels through the kit
// directly, in the same program.
//
// 20 text layers of 40 random letters each carry 10 styles (runs of four
// characters); every layer's whole text is selected and one text inspector
// edits all 20, with its format, style and layout panes made. Each
// iteration:
//
// - Inspector: setAssociatedStyles with the 200 styles, forced (under the
//    layer's lock, each pane re-pointing its style rows: the first style
//    resets, the others are added).
// - Bare: for the same rows, repointChannel with the first style's channel
//    and addOrResetAssociatedChannel with each other style's, looked up
//    once beforehand.
//
// Goal: (1) within 1.3x of (2).

#include <Letterloom/UI/QVAutoTextFormatController.h>
#include <Letterloom/UI/QVAutoTextStyleController.h>
#include <Letterloom/UI/QVTextInspectorController.h>
#include <Letterloom/UI/TXUIComponentRegistration.h>
#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paramlink/QVFactories.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kLayers = 20;
constexpr int kStylesPerLayer = 10;

struct Fixture {
    rt::ManualLoop loop;
    QVApplication app{nullptr};
    std::unique_ptr<QVDocument> document;
    std::unique_ptr<QVYtViewCtlrDelegate> delegate;
    std::unique_ptr<QVTextInspectorController> inspector;
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    /// Every style row of the panes with its channel in each style.
    std::vector<std::pair<QVViewController*, std::vector<QVChannelBase*>>> rows;

    Fixture()
    {
        rt::MainLoop::install(&loop);
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        TXRegisterTextFramework(*app.factories);
        theApp = &app;
        TXRegisterTextInspectorComponents();
        document = std::make_unique<QVDocument>(false);
        app.setCurrentDoc(document.get());
        std::mt19937 random(127);
        std::uniform_int_distribution<int> letter('a', 'z');
        std::vector<QVSceneNode*> nodes;
        for (int l = 0; l < kLayers; ++l) {
            std::string text;
            for (int i = 0; i < 4 * kStylesPerLayer; ++i)
                text += static_cast<char>(letter(random));
            TXTextInput* layer = TXTextInput::create(KWString("Text " + std::to_string(l)), 0);
            document->getScene()->addRootNode(layer);
            layer->setText(kCMTimeZero, KWString(text));
            for (std::uint32_t s = 1; s < kStylesPerLayer; ++s)
                layer->splitStyleRunsInRange(KWRange{4 * s, 4});
            layer->setSelection(0, layer->getLength());
            nodes.push_back(layer);
        }
        delegate = std::make_unique<QVYtViewCtlrDelegate>(document->getScene());
        QVTextInspectorController::setLastPane(QVTextInspectorController::kFormatPane);
        inspector = QVTextInspectorController::initWithSceneNodes(nodes, delegate.get());
        inspector->showPane(QVTextInspectorController::kStylePane);
        inspector->showPane(QVTextInspectorController::kLayoutPane);
        styles = inspector->associatedStyles();
        for (QVAutoTextInspectorController* pane :
             {static_cast<QVAutoTextInspectorController*>(inspector->formatController()),
              static_cast<QVAutoTextInspectorController*>(inspector->styleController())})
            for (const auto& row : pane->styleRows()) {
                std::vector<QVChannelBase*> channels;
                for (const auto& style : styles)
                    channels.push_back(row.channel(*style));
                rows.emplace_back(row.controller, std::move(channels));
            }
    }
    ~Fixture()
    {
        inspector.reset();
        loop.runUntilIdle();
        app.setCurrentDoc(nullptr);
        document.reset();
        rt::MainLoop::install(nullptr);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_InspectorRepointsThePanes(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        f.inspector->setAssociatedStyles(f.styles, true);
    state.counters["styles"] = static_cast<double>(f.styles.size());
}

void BM_BareKitRepointing(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        for (auto& [row, channels] : f.rows) {
            row->repointChannel(channels.front(), true);
            for (std::size_t i = 1; i < channels.size(); ++i)
                row->addOrResetAssociatedChannel(channels[i], true, true, true);
        }
    state.counters["rows"] = static_cast<double>(f.rows.size());
}

BENCHMARK(BM_InspectorRepointsThePanes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareKitRepointing)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
