// Crossing queries of an outline path against straight and quadratic
// queries, with the two touchings at joints that do not count.

#include "ShapeTestOutlines.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace shapetest;

TEST(QVQuadraticPath, LineQueries)
{
    std::unique_ptr<QVQuadraticPath> sq(square(0, 0, 1));
    struct Case {
        const char* what;
        V2 a, b;
        bool crosses;
    };
    const Case cases[] = {
        {"through the square", {-1, 0.5f}, {2, 0.5f}, true},
        {"outside", {2, 2}, {3, 3}, false},
        {"from the last point to the first", {0, 0}, {0, 0}, false},
        {"parallel to an edge, beside it", {-1, -1}, {2, -1}, false},
        {"ending on an edge", {0.5f, -1}, {0.5f, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sq->intersectsWithLine(c.a, c.b), c.crosses) << c.what;

    // Two segments (0,0)→(1,0)→(1,1): a query from the last point to the
    // first segment's start reports neither joint; reversed, both count.
    QVQuadraticPath open;
    open.append(QVQuadraticSegment::line({0, 0}, {1, 0}));
    open.append(QVQuadraticSegment::line({1, 0}, {1, 1}));
    EXPECT_FALSE(open.intersectsWithLine({1, 1}, {0, 0}));
    EXPECT_TRUE(open.intersectsWithLine({0, 0}, {1, 1}));
    EXPECT_FALSE(QVQuadraticPath().intersectsWithLine({0, 0}, {1, 1}));
}

TEST(QVQuadraticPath, QuadraticSegmentsAndQueries)
{
    // A lens: a line along the bottom and an arch over it.
    std::unique_ptr<QVQuadraticPath> lens(makePath({0, 0}, {lineTo(2, 0), quadTo(1, 2, 0, 0)}));
    EXPECT_TRUE(lens->intersectsWithLine({1, -1}, {1, 3}));   // through line and arch
    EXPECT_TRUE(lens->intersectsWithLine({1, 0.5f}, {1, 3})); // the arch only
    EXPECT_FALSE(lens->intersectsWithLine({1, 0.2f}, {1, 0.8f}));
    EXPECT_FALSE(lens->intersectsWithLine({3, 3}, {4, 4}));

    // Quadratic queries: across the bottom line, across the arch, inside.
    EXPECT_TRUE(lens->intersectsWithQuadratic({0.5f, -1}, {1, 2}, {1.5f, -1}));
    EXPECT_TRUE(lens->intersectsWithQuadratic({0.2f, 0.3f}, {1, 3}, {1.8f, 0.3f}));
    EXPECT_FALSE(lens->intersectsWithQuadratic({0.5f, 0.2f}, {1, 0.4f}, {1.5f, 0.2f}));
}

} // namespace
