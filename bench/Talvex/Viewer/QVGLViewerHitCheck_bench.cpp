// The canvas viewer's hit check over 100 onscreen controls against a bare
// loop of the same GL selection passes in the same program.
//
// An 800 x 600 viewer of an offscreen window (GL on the view's own context)
// holds 100 controls, each a 24 x 24 quad at a random place of the view
// named 1. Each iteration checks one of 1,000 random pointer positions
// (most hit nothing, so every control is tested):
//
// - Viewer: `hitCheck` with the current tool letting controls take the
//    mouse: the controls from the last, each through the kit's selection
//    pass (pick matrix, its draw, the 512-word buffer read back).
// - Bare: the same 100 quads, each in its own selection pass set up by
//    hand (pick matrix, ortho, select buffer, render mode, load name, quad,
//    render mode), stopping at the first hit as the viewer does.
//
// Goal: (1) within 1.2x of (2).

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <handlewick/HKOnScreenControl.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/PickRecorder.h>
#include <rasterine/GLConstants.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

constexpr int kControls = 100;
constexpr int kPoints = 1000;
constexpr double kSide = 24.0;

struct Quad {
    double x, y;
};

void drawQuad(Rasterine::GL& gl, const Quad& q)
{
    gl.begin(GLe::kQuads);
    gl.vertex2d(q.x, q.y);
    gl.vertex2d(q.x + kSide, q.y);
    gl.vertex2d(q.x + kSide, q.y + kSide);
    gl.vertex2d(q.x, q.y + kSide);
    gl.end();
}

class QuadControl : public HKOnScreenControl {
public:
    QuadControl(HKHostDelegate* host, HKViewDelegate* view, Quad q)
        : HKOnScreenControl(host, view, nullptr, nullptr), _q(q)
    {
    }
    void draw() override
    {
        Rasterine::GL gl;
        loadName(1);
        drawQuad(gl, _q);
    }

private:
    Quad _q;
};

class PassTool : public QVTool {
public:
    PassTool() : QVTool(nullptr, nullptr, nullptr, nullptr) {}
    KWUUID getClassID() const override { return KWUUID(7, 7, 7, 7); }
    void mouseMoved(const ui::Event&) override {}
};

struct Fixture {
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 800, 600)};
    QVDocument document{false};
    std::shared_ptr<QVGLViewer> viewer;
    std::vector<Quad> quads;
    std::vector<ui::Event> events;

    Fixture()
    {
        rt::MainLoop::install(&loop);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(&document);
        viewer->setViewerState(document.getViewerState(0));
        window.contentView()->addSubview(viewer);
        (void)ui::offscreen::renderToImage(window); // the view's context and framebuffer
        std::mt19937 random(82);
        std::uniform_real_distribution<double> px(0, 800 - kSide), py(0, 600 - kSide);
        for (int i = 0; i < kControls; ++i) {
            quads.push_back({px(random), py(random)});
            viewer->addOnScreenControl(std::make_unique<QuadControl>(viewer.get(), viewer.get(), quads.back()));
        }
        std::uniform_real_distribution<double> wx(0, 800), wy(0, 600);
        for (int i = 0; i < kPoints; ++i) {
            ui::Event e;
            e.type = ui::EventType::mouseMoved;
            e.locationInWindow = ui::Point{wx(random), wy(random)};
            events.push_back(e);
        }
        viewer->setCurrentTool(std::make_shared<PassTool>(), false);
    }
    ~Fixture()
    {
        viewer->removeFromSuperview();
        rt::MainLoop::install(nullptr);
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture();
    return *f;
}

void BM_ViewerHitCheck(benchmark::State& state)
{
    Fixture& f = fixture();
    std::size_t i = 0;
    long hits = 0;
    for (auto _ : state) {
        hits += f.viewer->hitCheck(f.events[i]) != 0;
        i = (i + 1) % f.events.size();
    }
    state.counters["hit"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_BareSelectionPasses(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.viewer->makeCurrent()) {
        state.SkipWithError("no GL context for the viewer");
        return;
    }
    Rasterine::GL gl;
    gl.bindFramebuffer(GLe::kFramebuffer, f.viewer->framebuffer());
    const int viewport[4] = {0, 0, 800, 600};
    std::vector<std::uint32_t> buffer(512);
    std::size_t i = 0;
    long hits = 0;
    for (auto _ : state) {
        const ui::Event& e = f.events[i];
        const double x = e.locationInWindow.x, y = 600 - e.locationInWindow.y;
        for (int k = kControls - 1; k >= 0; --k) {
            gl.matrixMode(GLe::kProjection);
            gl.pushMatrix();
            gl.loadIdentity();
            Rasterine::PickRecorder::pickMatrix(gl, x, y, 4, 4, viewport);
            gl.ortho(0, 800, 0, 600, -1000, 1000);
            gl.matrixMode(GLe::kModelview);
            gl.pushMatrix();
            gl.loadIdentity();
            gl.selectBuffer(512, buffer.data());
            gl.renderMode(GLe::kSelect);
            gl.initNames();
            gl.pushName(0);
            gl.loadName(1);
            drawQuad(gl, f.quads[static_cast<std::size_t>(k)]);
            const int n = gl.renderMode(GLe::kRender);
            gl.matrixMode(GLe::kProjection);
            gl.popMatrix();
            gl.matrixMode(GLe::kModelview);
            gl.popMatrix();
            if (n > 0) {
                ++hits;
                break;
            }
        }
        i = (i + 1) % f.events.size();
    }
    Rasterine::Context::clearCurrent();
    state.counters["hit"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_BareSelectionPasses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewerHitCheck)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
