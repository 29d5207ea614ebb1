/*
 * Draws the box and ellipse previews straight into GL while a shape is being dragged. Each band
 * enters the tool's plane through beginBand, which leaves a pushed model-view matrix that the band
 * itself must pop at its end. Both ask bandFillColour whether to fill, and keep their colour and
 * state changes inside a pushAttrib and popAttrib pair.
 */
#include <Talvex/Viewer/Tools/detail/QVShapeToolDrawing.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVShapeTool.h>
#include <kernwell/KWAlgorithm.h>
#include <kernwell/KWColor.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <cmath>

namespace GLenums = Rasterine::GLenums;

namespace {

constexpr unsigned kBandCurrentBit = Rasterine::GLenums::kCurrentBit;
constexpr unsigned kBandPolygonBit = Rasterine::GLenums::kPolygonBit;
constexpr unsigned kBandColorBufferBit = Rasterine::GLenums::kColorBufferBit;

QVOSCColor bandColor(const ui::Color& c)
{
    return QVOSCColor{static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                      static_cast<float>(c.alpha)};
}

/// The fill colour of new shapes as the display shows it; false when the
/// tool fills nothing.
bool bandFillColour(QVShapeTool& tool, float rgb[3])
{
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    // On false, rgb is left unwritten, so callers may read it only after a true result.
    if (tool.isMask() || !preferences || !preferences->getIsRotoshapeFillEnabled())
        return false;
    KWColor colour;
    preferences->getRotoshapeFillColor(colour);
    // Only a QVGLViewer can convert the colour for its display; with any other host the preference
    // colour is used as it is.
    if (auto* viewer = dynamic_cast<QVGLViewer*>(tool.hostDelegate()))
        colour = viewer->correctColorForDisplay(colour);
    rgb[0] = colour.getRed();
    rgb[1] = colour.getGreen();
    rgb[2] = colour.getBlue();
    return true;
}

/// Pushes the model-view matrix with the tool's local-plane transform.
void beginBand(Rasterine::GL& gl, QVShapeTool& tool)
{
    // pushMatrix acts on the stack of the current matrix mode, so the mode has to be set first.
    gl.matrixMode(GLenums::kModelview);
    gl.pushMatrix();
    tool.setViewMatrix(tool.worldToViewMatrix(), tool.hostDelegate() ? tool.hostDelegate()->renderState() : nullptr);
}

} // namespace

std::vector<KWVector2<float>> QVShapeToolDrawing::ellipseBandPoints(const KWVector2<double>& centre, double rx,
                                                                    double ry, double curvature)
{
    std::vector<KWVector2<float>> points;
    const double step = M_PI / 180.0;
    // The repeated subtraction gathers rounding error, so the last angle may land just above or
    // just below zero and the list may hold 361 or 360 points. Callers that need a closed outline
    // must add the closing point themselves, as drawEllipseBand does.
    for (double angle = 2 * M_PI; angle >= 0; angle -= step) {
        const KWVector2<double> p = KWAlgorithm::superEllipse(angle, rx, ry, curvature);
        points.emplace_back(static_cast<float>(centre.x + p.x), static_cast<float>(centre.y + p.y));
    }
    return points;
}

void QVShapeToolDrawing::drawRectangleBand(QVShapeTool& tool, double left, double top, double right, double bottom,
                                           const std::vector<KWVector2<double>>& polygon, const ui::Color& colour)
{
    Rasterine::GL gl;
    beginBand(gl, tool);
    gl.pushAttrib(kBandPolygonBit | kBandCurrentBit);
    float rgb[3];
    if (bandFillColour(tool, rgb)) {
        gl.color4f(rgb[0], rgb[1], rgb[2], 1.0f);
        // GL fills this primitive reliably only when it is convex, so the polygon passed in has to
        // be convex.
        gl.begin(GLenums::kPolygon);
        if (!polygon.empty()) {
            for (const KWVector2<double>& p : polygon)
                gl.vertex2d(p.x, p.y);
        } else {
            gl.vertex2d(left, top);
            gl.vertex2d(right, top);
            gl.vertex2d(right, bottom);
            gl.vertex2d(left, bottom);
        }
        gl.end();
    }
    gl.popAttrib();
    const QVOSCColor line = bandColor(colour);
    // Starting at 1 skips an empty polygon and joins neighbours only: four points give three
    // segments. The outline closes only if the caller repeats the first point at the end.
    for (std::size_t i = 1; i < polygon.size(); ++i)
        QVGLSmoothLine(polygon[i - 1].x, polygon[i - 1].y, polygon[i].x, polygon[i].y, line);
    QVGLSmoothLine(left, top, right, top, line);
    QVGLSmoothLine(right, top, right, bottom, line);
    QVGLSmoothLine(right, bottom, left, bottom, line);
    QVGLSmoothLine(left, bottom, left, top, line);
    // The mode is set again so that the pop takes beginBand's matrix even if the drawing in
    // between selected another stack.
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
}

void QVShapeToolDrawing::drawEllipseBand(QVShapeTool& tool, const KWVector2<double>& tl, const KWVector2<double>& br,
                                         double curvature, const ui::Color& colour)
{
    Rasterine::GL gl;
    beginBand(gl, tool);
    const QVOSCColor line = bandColor(colour);
    QVGLSmoothLine(tl.x, tl.y, br.x, tl.y, line);
    QVGLSmoothLine(br.x, tl.y, br.x, br.y, line);
    QVGLSmoothLine(br.x, br.y, tl.x, br.y, line);
    QVGLSmoothLine(tl.x, br.y, tl.x, tl.y, line);
    gl.pushAttrib(kBandPolygonBit | kBandCurrentBit | kBandColorBufferBit);
    // Signed half extents find the centre whichever way the box was dragged: corners (300, 50) and
    // (100, 150) give centre (200, 100) with rx -100 and ry 50.
    const KWVector2<double> centre(tl.x + (br.x - tl.x) * 0.5, tl.y + (br.y - tl.y) * 0.5);
    const double rx = (br.x - tl.x) * 0.5, ry = (br.y - tl.y) * 0.5;
    const std::vector<KWVector2<float>> points = ellipseBandPoints(centre, rx, ry, curvature);
    // Same angle, radii and rounding as the first point of the list, so the fan and the line strip
    // end exactly where they began.
    const KWVector2<double> closing = KWAlgorithm::superEllipse(2 * M_PI, rx, ry, curvature);
    const float cx = static_cast<float>(centre.x + closing.x), cy = static_cast<float>(centre.y + closing.y);
    float rgb[3];
    if (bandFillColour(tool, rgb)) {
        gl.color4f(rgb[0], rgb[1], rgb[2], 1.0f);
        // A fan from the centre also fills a pinched, non-convex outline, provided each outline
        // point can be reached from the centre in a straight line.
        gl.begin(GLenums::kTriangleFan);
        gl.vertex2f(static_cast<float>(centre.x), static_cast<float>(centre.y));
        for (const KWVector2<float>& p : points)
            gl.vertex2f(p.x, p.y);
        gl.vertex2f(cx, cy);
        gl.end();
    }
    // The outline colour is see-through: it blends over the canvas, which
    // draws its tools with blending off (the opaque fill needs none).
    gl.enable(GLenums::kBlend);
    gl.blendFunc(GLenums::kSrcAlpha, GLenums::kOneMinusSrcAlpha);
    gl.color4f(line.r, line.g, line.b, line.a);
    gl.begin(GLenums::kLineStrip);
    for (const KWVector2<float>& p : points)
        gl.vertex2f(p.x, p.y);
    gl.vertex2f(cx, cy);
    gl.end();
    // The colour-buffer bit in the mask makes this restore the blend switch and function as well,
    // so blending does not leak into what the canvas draws next.
    gl.popAttrib();
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
}
