// Drawing what the text tool shows over a 2,000-character paragraph layer
// against drawing its glyph boxes with bare GL, in the same program.
//
// An 800 x 600 canvas viewer of an offscreen window holds a paragraph text
// layer of 2,000 random letters and spaces (DejaVu Sans 12, a 760 x 560
// box) with the text tool current, the whole text selected and the box's
// rulers on. Each iteration draws, into the viewer's framebuffer and up to
// glFinish:
//
// - Tool: the tool (the selection's highlight and the caret) and the rulers
//    overlay, each through the kit's drawing entry as the canvas calls it.
// - Bare: the 2,000 glyph boxes as one immediate-mode quad list in view
//    pixels, computed once beforehand.
//
// Goal: (1) within 1.5x of (2).

#include <Letterloom/UI/TXRulersOverlay.h>
#include <Letterloom/UI/TXTextTool.h>
#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactories.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace GLe = Rasterine::GLenums;

constexpr int kCharacters = 2000;

struct Fixture {
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 800, 600)};
    QVApplication app{nullptr};
    std::unique_ptr<QVDocument> document;
    std::shared_ptr<QVGLViewer> viewer;
    std::shared_ptr<TXTextTool> tool;
    TXRulersOverlay* rulers = nullptr;
    std::vector<double> boxes;  // x0, y0, x1, y1 per glyph, view pixels

    Fixture()
    {
        rt::MainLoop::install(&loop);
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        TXRegisterTextFramework(*app.factories);
        theApp = &app;
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextToolComponents();
        document = std::make_unique<QVDocument>(false);
        app.setCurrentDoc(document.get());
        std::mt19937 random(2000);
        const std::u16string alphabet = u"abcdefghijklmnopqrstuvwxyz     ";
        std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
        std::u16string text;
        for (int i = 0; i < kCharacters; ++i)
            text += alphabet[letter(random)];
        TXTextInput* layer = TXTextInput::create(KWString("Text"), 0);
        document->getScene()->addRootNode(layer);
        layer->setLayoutMethod(TXTextLayout::kLayoutParagraph);
        layer->unlockMargins();
        layer->setParagraphBounds(KWRect<double>(-380, -280, 760, 560));
        layer->setText(kCMTimeZero, KWString(text));
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->getStyleList().front()->setSize(12.0);
        layer->didFinishInitializing(false);
        if (auto* show = dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(TXTextLayout::kShowRulersID)))
            show->setValue(kCMTimeZero, 1.0);
        layer->doLayout(QVRenderState(kCMTimeZero));
        document->getScene()->selectObject(layer, false, false);

        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(document.get());
        viewer->setViewerState(document->getViewerState(0));
        window.contentView()->addSubview(viewer);
        (void)ui::offscreen::renderToImage(window);  // the view's context and framebuffer
        auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(TXTextTool::kClassID);
        tool = std::dynamic_pointer_cast<TXTextTool>(viewer->makeTool(component, nullptr));
        viewer->setCurrentTool(tool, false);
        tool->doubleClick(layer);  // edits the layer, all of it selected
        std::vector<HKOnScreenControl*> controls;
        tool->updateOnScreenControls(controls);
        for (HKOnScreenControl* c : controls)
            if (auto* r = dynamic_cast<TXRulersOverlay*>(c))
                rulers = r;

        // The bare road's boxes: each glyph's quad in view pixels.
        KWMatrix44Tmpl<double> worldToView;
        viewer->getWorldToView(worldToView);
        QVRenderState local(kCMTimeZero);
        local.setLocalOnly(true);
        QVRenderParams params(local);
        std::vector<QVQuad3D> quads;
        layer->getRangeRegions(TXSelectionRange{0, static_cast<std::uint32_t>(kCharacters)}, params, quads, true);
        for (const QVQuad3D& q : quads) {
            const KWVector3<double>& a = q.points[0];
            const KWVector3<double>& c = q.points[2];
            boxes.insert(boxes.end(), {worldToView[0][0] * a.x + worldToView[0][3], worldToView[1][1] * a.y + worldToView[1][3],
                                       worldToView[0][0] * c.x + worldToView[0][3], worldToView[1][1] * c.y + worldToView[1][3]});
        }
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture();
    return *f;
}

bool bindViewer(benchmark::State& state, Fixture& f)
{
    if (!f.viewer->makeCurrent()) {
        state.SkipWithError("no GL context for the viewer");
        return false;
    }
    Rasterine::GL gl;
    gl.bindFramebuffer(GLe::kFramebuffer, f.viewer->framebuffer());
    gl.matrixMode(GLe::kProjection);
    gl.loadIdentity();
    gl.ortho(0, 800, 0, 600, -1000, 1000);
    gl.matrixMode(GLe::kModelview);
    gl.loadIdentity();
    return true;
}

void BM_BareGlyphBoxes(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!bindViewer(state, f))
        return;
    Rasterine::GL gl;
    for (auto _ : state) {
        gl.color4f(0.45f, 0.6f, 0.95f, 0.5f);
        gl.begin(0x0007);
        for (std::size_t i = 0; i + 3 < f.boxes.size(); i += 4) {
            gl.vertex2d(f.boxes[i], f.boxes[i + 1]);
            gl.vertex2d(f.boxes[i + 2], f.boxes[i + 1]);
            gl.vertex2d(f.boxes[i + 2], f.boxes[i + 3]);
            gl.vertex2d(f.boxes[i], f.boxes[i + 3]);
        }
        gl.end();
        gl.finish();
    }
    state.counters["glyphs"] = static_cast<double>(f.boxes.size() / 4);
    Rasterine::Context::clearCurrent();
}

void BM_ToolSelectionCaretAndRulers(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!bindViewer(state, f) || !f.rulers)
        return;
    Rasterine::GL gl;
    for (auto _ : state) {
        f.tool->renderWithDrawProperties(nullptr);
        f.rulers->renderWithDrawProperties(nullptr);
        gl.finish();
    }
    Rasterine::Context::clearCurrent();
}

} // namespace

BENCHMARK(BM_BareGlyphBoxes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToolSelectionCaretAndRulers)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
