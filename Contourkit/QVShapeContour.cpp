/*
 * Copies a sampled outline, appends samples to it and rebuilds its bounds; append leaves the
 * bounds alone, so recomputeBounds has to follow a run of appends before they are read.
 */
#include <Contourkit/QVShapeContour.h>

QVShapeContour::QVShapeContour() = default;

QVShapeContour::QVShapeContour(const CMTime& t) : time(t) {}

QVShapeContour::QVShapeContour(const QVShapeContour& other) = default;

QVShapeContour& QVShapeContour::operator=(const QVShapeContour& other)
{
    if (this == &other)
        return *this;
    time = other.time;
    bounds = other.bounds;
    matrix = other.matrix;
    paramSetSelector = other.paramSetSelector;
    convex = other.convex;
    selfIntersecting = other.selfIntersecting;
    counterClockwise = other.counterClockwise;
    params = other.params;
    xs = other.xs;
    ys = other.ys;
    points = other.points;
    return *this;
}

QVShapeContour::~QVShapeContour() = default;

void QVShapeContour::recomputeBounds()
{
    // The union below can only grow, so without this a contour that shrank would keep its former
    // box.
    bounds.setEmpty();
    for (std::size_t i = 0; i < xs.size(); ++i)
        bounds |= KWVector2<double>(xs[i], ys[i]);
}

void QVShapeContour::append(double parameter, double x, double y)
{
    params.push_back(parameter);
    xs.push_back(x);
    ys.push_back(y);
}
