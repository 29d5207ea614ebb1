/*
 * Specialises the box-dragging shape tool for rectangles. The inherited mouse handling keeps the
 * four corners up to date; draw shows them as a rubber band during the drag, and createShape turns
 * them into size, centre and roundness on the pending shape when the drag ends. Both sort the
 * corners first, because a drag can run in any direction. The band and the final shape read the
 * same roundness preference.
 */
#include <Talvex/Viewer/Tools/QVRectTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/detail/QVShapeToolDrawing.h>
#include <Contourkit/QVShape.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint32.h>

#include <algorithm>
#include <cmath>

QV_REGISTER_CANVAS_CLASS(QVRectTool);

const KWUUID QVRectTool::kRectangleOSCClassID{0x65155018u, 0xA0B643ACu, 0xA3FCA8CDu, 0x7F737221u};

QVRectTool::QVRectTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel)
    : QVShapeTool(host, view, object, channel)
{
    _pUndoString = QVLocalizedString(KWString("Undo Add Rectangle"));
}

QVRectTool::~QVRectTool() = default;

KWUUID QVRectTool::getClassID() const { return KWUUID{0xE60B200Bu, 0x2F8011D8u, 0xA5F3000Au, 0x95A6EEFAu}; }
std::string QVRectTool::getName() const { return QVLocalizedString(KWString("Rectangle Tool Name")).toUTF8(); }
std::string QVRectTool::getTooltip() const { return QVLocalizedString(KWString("Rectangle Tool Tooltip")).toUTF8(); }

double QVRectTool::getDefaultRoundness() const
{
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    return preferences ? static_cast<double>(preferences->getRotoshapeRoundness()) : 0.0;
}

void QVRectTool::roundShape()
{
    if (!_roto)
        return;
    QVChannelUint32* roundness = _roto->getShape().getRoundnessChannel();
    roundness->setDefaultValue(getDefaultRoundness());
    roundness->reset();
}

void QVRectTool::smoothContour(std::vector<double>& x, std::vector<double>& y, int amount)
{
    // The window looks forward from each point and wraps, which treats the points as a closed
    // loop. With amount 1 each output is the mean of a point and its successor, so x values 0, 4,
    // 8 give 2, 6, 4 and then a repeated 2. Results go to separate vectors because later means
    // still need the unsmoothed inputs.
    const std::size_t n = x.size();
    if (n == 0) {
        x.clear();
        y.clear();
        return;
    }
    if (amount <= 0 || y.empty())
        return;
    const std::size_t window = 2 * static_cast<std::size_t>(amount);
    std::vector<double> ox(n), oy(n);
    for (std::size_t k = 0; k < n; ++k) {
        double sx = 0, sy = 0;
        for (std::size_t j = 0; j < window; ++j) {
            sx += x[(k + j) % n] / static_cast<double>(window);
            sy += y[(k + j) % y.size()] / static_cast<double>(window);
        }
        ox[k] = sx;
        oy[k] = sy;
    }
    ox.push_back(ox.front());
    oy.push_back(oy.front());
    x = std::move(ox);
    y = std::move(oy);
}

void QVRectTool::roundedBand(double left, double top, double right, double bottom, double roundness,
                             std::vector<double>& x, std::vector<double>& y)
{
    x.clear();
    y.clear();
    const double width = right - left;
    const double height = top - bottom;
    // Each side includes its starting corner and stops before its end, which the next side
    // supplies. A width of 10 gives offsets 0, 4 and 8. The bounds must be ordered, since a
    // negative width or height adds no points.
    for (int k = 0; k * 4.0 < width; ++k) {
        x.push_back(left + k * 4.0);
        y.push_back(top);
    }
    for (int k = 0; k * 4.0 < height; ++k) {
        x.push_back(right);
        y.push_back(top - k * 4.0);
    }
    for (int k = 0; k * 4.0 < width; ++k) {
        x.push_back(right - k * 4.0);
        y.push_back(bottom);
    }
    for (int k = 0; k * 4.0 < height; ++k) {
        x.push_back(left);
        y.push_back(bottom + k * 4.0);
    }
    // The cast truncates. A box 100 wide and 40 high with roundness 12 gives min(10, 25, 6) = 6,
    // so smoothContour averages 12 points at a time.
    const int amount = static_cast<int>(std::min({std::abs(height) * 0.25, std::abs(width) * 0.25, roundness * 0.5}));
    if (amount < 1) {
        // Too small to round: the plain box is drawn.
        x.clear();
        y.clear();
        return;
    }
    smoothContour(x, y, amount);
}

void QVRectTool::draw()
{
    if (!isDrawing()) {
        QVShapeTool::draw();
        return;
    }
    const double left = std::min(_topLeft.x, _bottomRight.x);
    const double right = std::max(_topLeft.x, _bottomRight.x);
    const double top = std::max(_topLeft.y, _bottomRight.y);
    const double bottom = std::min(_topLeft.y, _bottomRight.y);
    std::vector<double> xs, ys;
    const double roundness = getDefaultRoundness();
    // With zero roundness the polygon stays empty, as it does for a box too small to round.
    if (roundness > 0)
        roundedBand(left, top, right, bottom, roundness, xs, ys);
    std::vector<KWVector2<double>> polygon;
    for (std::size_t i = 0; i < xs.size(); ++i)
        polygon.emplace_back(xs[i], ys[i]);
    QVShapeToolDrawing::drawRectangleBand(*this, left, top, right, bottom, polygon,
                                          ContextSpecificAdditions::qvRectToolOutlineColor());
}

void QVRectTool::createShape(const CMTime& t)
{
    if (!_roto)
        return;
    // Two opposite corners are enough, as setCorners derives the others from them. For x from 50
    // to 10, lowX is 10 and w is 40, giving a stored width of 39 and a centre at x = 30. The size
    // is written both as the value at t and as the channel default.
    const double x0 = _topLeft.x, y0 = _topLeft.y, x1 = _topRight.x, y1 = _bottomLeft.y;
    const double lowX = std::min(x0, x1), lowY = std::min(y0, y1);
    const double w = std::abs(x1 - x0), h = std::abs(y1 - y0);
    QVShape& shape = _roto->getShape();
    shape.setInterpolation(QVShape::kRectangle);
    shape.getInterpolationChannel()->setDefaultValue(QVShape::kRectangle);
    const double sw = w > 0 ? w - 1 : w;
    const double sh = h > 0 ? h - 1 : h;
    QVChannel2D* size = shape.getEllipseRadiusChannel();
    size->setValue(t, sw, sh, false);
    size->setDefaultValue(sw, sh);
    shape.setOrigin(lowX + w * 0.5, lowY + h * 0.5);
    roundShape();
    _roto->closeCurve();
    _roto->setDirty(true, true);
}
