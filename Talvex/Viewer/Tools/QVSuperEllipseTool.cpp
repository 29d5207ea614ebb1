/*
 * Previews a dragged box as a superellipse and writes the resulting ellipse into the shape node.
 * While a drag is under way, draw passes two opposite corners to the shared band drawing;
 * createShape turns the same corners into an origin, radii and curvature. Both ask
 * getDefaultCurvature, so a subclass that overrides it changes preview and result together.
 */
#include <Talvex/Viewer/Tools/QVSuperEllipseTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/Viewer/Tools/detail/QVShapeToolDrawing.h>
#include <Contourkit/QVShape.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>

#include <algorithm>
#include <cmath>

const KWUUID QVSuperEllipseTool::kSuperEllipseOSCClassID{0xF4A636EFu, 0x9B72469Du, 0xB001B7E0u, 0x81D8070Du};

QVSuperEllipseTool::QVSuperEllipseTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                       QVChannelBase* channel)
    : QVShapeTool(host, view, object, channel)
{
    _pUndoString = QVLocalizedString(KWString("Undo Add Super Ellipse"));
}

QVSuperEllipseTool::~QVSuperEllipseTool() = default;

void QVSuperEllipseTool::draw()
{
    if (!isDrawing()) {
        QVShapeTool::draw();
        return;
    }
    QVShapeToolDrawing::drawEllipseBand(*this, _topLeft, _bottomRight, getDefaultCurvature(),
                                        ContextSpecificAdditions::qvCircleToolOutlineColor());
}

void QVSuperEllipseTool::createShape(const CMTime& t)
{
    if (!_roto)
        return;
    const double x0 = _topLeft.x, y0 = _topLeft.y, x1 = _topRight.x, y1 = _bottomLeft.y;
    // The drag may run in any direction, so the low corner and half extents are sorted out first:
    // x from 300 to 100 gives lowX 100, hx 100 and an origin x of 200.
    const double lowX = std::min(x0, x1), lowY = std::min(y0, y1);
    const double hx = std::abs(x1 - x0) * 0.5, hy = std::abs(y1 - y0) * 0.5;
    // A box 200 wide gets a radius of 99, not 100; a box with no extent keeps 0 instead of going
    // to -1.
    const double rx = hx > 0 ? hx - 1 : hx;
    const double ry = hy > 0 ? hy - 1 : hy;
    QVShape& shape = _roto->getShape();
    shape.setInterpolation(QVShape::kEllipse);
    shape.getInterpolationChannel()->setDefaultValue(QVShape::kEllipse);
    QVChannel2D* size = shape.getEllipseRadiusChannel();
    size->setValue(t, rx, ry, false);
    size->setDefaultValue(rx, ry);
    shape.setOrigin(lowX + hx, lowY + hy);
    const double c = getDefaultCurvature();
    shape.setEllipseCurvature(t, c);
    shape.getEllipseCurvatureChannel()->setDefaultValue(c);
    _roto->closeCurve();
    _roto->setDirty(true, true);
}
