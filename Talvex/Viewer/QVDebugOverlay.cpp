/*
 * Plots the process's metrics as stacked strips across the viewer with fixed-function OpenGL. A
 * draw makes the label texture if there is none yet, takes the current metrics, divides the
 * viewer's pixel height among them, then draws each strip in two coordinate systems: the label in
 * view pixels, the plot in sample numbers and metric values. The strips and label texts of the
 * last draw stay in members, so they can be read back without looking at pixels.
 */
#include <Talvex/Viewer/QVDebugOverlay.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGridOverlay.h>

#include <handlewick/HKTextTexture.h>
#include <kernwell/KWMetric.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSDrawableTexture.h>

#include <cstdio>

QVDebugOverlay::QVDebugOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                               QVChannelBase* channel)
    : QVOverlay(host, view, object, channel)
{
    _textAttribs.color = ui::Color::white(1);
    _textAttribs.font.size = 32;
    _textAttribs.font.weight = 700;
}

QVDebugOverlay::~QVDebugOverlay() = default;

std::string QVDebugOverlay::labelText(const char* name, double minimum, double maximum)
{
    char text[512];
    // A null name prints as nothing, and a text longer than 511 characters is cut, still
    // terminated. %g keeps six significant digits, so 1234567 appears as 1.23457e+06.
    std::snprintf(text, sizeof text, "%s [%g, %g]", name ? name : "", minimum, maximum);
    return text;
}

void QVDebugOverlay::initializeGL()
{
    _textTexture = std::make_unique<RSDrawableTexture>(512, 256);
    _initializedGL = true;
}

void QVDebugOverlay::drawText(const char* name, double minimum, double maximum)
{
    const std::string text = labelText(name, minimum, maximum);
    // Recorded before the texture is tested, so there is one label per strip even when nothing can
    // be drawn.
    _lastLabels.push_back(text);
    if (!_textTexture)
        return;
    HKDrawStringIntoTexture(*_textTexture, text, _textAttribs);
    Rasterine::GL gl;
    gl.enable(Rasterine::GLenums::kBlend);
    // The source factor one takes the texture's colours as already multiplied by their alpha.
    gl.blendFunc(Rasterine::GLenums::kOne, Rasterine::GLenums::kOneMinusSrcAlpha);
    _textTexture->drawAtOrigin(0, 0);
}

std::vector<QVDebugOverlay::Strip> QVDebugOverlay::strips(int viewHeight, int n)
{
    std::vector<Strip> result;
    if (n <= 0)
        return result;
    // Integer division: 1000 pixels over 3 metrics give strips 333 high at y 0, 333 and 666, and
    // the top pixel row stays empty.
    const int h = viewHeight / n;
    for (int i = 0; i < n; ++i)
        result.push_back({i * h, h});
    return result;
}

void QVDebugOverlay::draw()
{
    if (!_initializedGL)
        initializeGL();
    _lastLabels.clear();
    QVGLViewer* viewer = QVOverlaySupport::viewerOf(_viewDelegate);
    int W = 0, H = 0;
    if (viewer) {
        const KWRect<double> b = viewer->getPixelBounds();
        W = static_cast<int>(b.width);
        H = static_cast<int>(b.height);
    }
    const std::vector<KWMetric::Info> metrics = KWMetric::getMetricsData();
    _lastStrips = strips(H, static_cast<int>(metrics.size()));
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.pushMatrix();
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.pushMatrix();
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        const KWMetric::Info& m = metrics[i];
        const Strip& strip = _lastStrips[i];
        // The samples kept, by sample number: the newest at the right edge.
        const double t = static_cast<double>(m.sampleCount);
        // The window is kHistory samples wide whatever the count, so a young metric fills in from
        // the right: with a history of 100 and 30 samples taken, t0 is -70.
        const double t0 = t - static_cast<double>(KWMetric::kHistory);
        // A metric that has not varied gets a range of 1 (5 to 5 becomes 5 to 6), because glOrtho
        // rejects a projection without height.
        const double lo = m.minimum, hi = m.maximum > m.minimum ? m.maximum : m.minimum + 1.0;
        // The label: 20 pixels from the left at the bottom of the strip.
        gl.matrixMode(Rasterine::GLenums::kProjection);
        gl.loadIdentity();
        gl.ortho(0, W, 0, H, -64, 64);
        gl.matrixMode(Rasterine::GLenums::kModelview);
        gl.loadIdentity();
        gl.translated(20, strip.y, 0);
        // Back to the whole view, since the previous strip's plot narrowed the viewport.
        gl.viewport(0, 0, W, H);
        drawText(m.name.c_str(), m.minimum, m.maximum);
        gl.matrixMode(Rasterine::GLenums::kProjection);
        gl.loadIdentity();
        gl.ortho(t0, t, lo, hi, -64, 64);
        gl.matrixMode(Rasterine::GLenums::kModelview);
        gl.loadIdentity();
        gl.viewport(0, strip.y, W, strip.height);
        gl.begin(Rasterine::GLenums::kLines);
        gl.color4f(1, 1, 1, 1);
        gl.vertex2d(t0, lo);
        gl.vertex2d(t, lo);
        gl.color4f(0.3f, 0.3f, 0.3f, 1);
        gl.vertex2d(t0, (lo + hi) / 2);
        gl.vertex2d(t, (lo + hi) / 2);
        gl.color4f(1, 1, 1, 1);
        gl.vertex2d(t0, hi);
        gl.vertex2d(t, hi);
        gl.end();
        if (m.samples.size() > 1) {
            gl.color4f(m.color[0], m.color[1], m.color[2], m.color[3]);
            gl.begin(Rasterine::GLenums::kLineStrip);
            // The last sample lands on t: with t = 30 and 10 samples, first is 20 and the points
            // run from 21 to 30.
            const double first = t - static_cast<double>(m.samples.size());
            for (std::size_t k = 0; k < m.samples.size(); ++k)
                gl.vertex2d(first + static_cast<double>(k) + 1.0, m.samples[k]);
            gl.end();
        }
    }
    // Each stack was pushed once before the loop; the mode has to be selected again before its
    // pop, or the wrong stack would be popped.
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.popMatrix();
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.popMatrix();
    gl.viewport(0, 0, W, H);
}

void QVDebugOverlay::mouseDown(const ui::Event&)
{
    if (QVGLViewer* viewer = QVOverlaySupport::viewerOf(_viewDelegate))
        viewer->postRedisplay();
}

void QVDebugOverlay::mouseDragged(const ui::Event& e) { mouseDown(e); }

void QVDebugOverlay::mouseUp(const ui::Event&) {}

QV_REGISTER_CANVAS_CLASS(QVDebugOverlay);
