#include "ShapeTestSupport.h"

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVCurve.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace qvshapethreads_test {

// Render threads validate and query one animated shape at eight times
// while the main thread edits its points and their tangents and switches
// "Shape Closed". Each reader holds the shape's lock while it reads a
// returned outline.
TEST(QVShapeThreads, readersAndAnEditorShareOneShape)
{
    shapetest::OwnedShape shape;
    shapetest::addPoints(shape, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    QVCurve* animation = shape.getCurve()->getVertex(2).x->getValueChannel()->getCurve();
    animation->setKeyframe(CMTimeMake(0, 1), 100);
    animation->setKeyframe(CMTimeMake(8, 1), 300);

    std::atomic<int> finiteFailures{0};
    std::atomic<long> queries{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            for (int round = 0; round < 60; ++round) {
                for (int k = 0; k < 8; ++k) {
                    QVShapeRenderState state(CMTimeMake(k, 1));
                    state.alternateSet = (r % 2) == 1;
                    std::lock_guard<KWRecursiveMutex> lock(shape.getLock());
                    QVShapeRenderParams& p = shape.getCurrentRenderParams(state);
                    shape.validateChannels(state, p, false, true);
                    const QVShapeReparametrizedContour* c = shape.getReparametrizedContour(state, p);
                    for (std::size_t i = 0; i < c->size(); ++i) {
                        if (!std::isfinite(c->xs[i]) || !std::isfinite(c->ys[i]))
                            finiteFailures.fetch_add(1);
                    }
                    double x = 0, y = 0;
                    shape.getReparametrizedPointOnContour(state, 0.25 * k, &x, &y, nullptr, nullptr, true, nullptr,
                                                          false);
                    shape.getRenderContourWithRoundness(state, p, nullptr);
                    queries.fetch_add(1);
                }
            }
        });
    }
    // The editor: a bounded number of edits while the readers make theirs.
    for (int edit = 0; edit < 200; ++edit) {
        const QVVertex2D v = shape.getCurve()->getVertex(0);
        shape.setVertexValue(v, kCMTimeZero, edit % 7, edit % 5);
        if (edit % 10 == 0) {
            shape.getClosedChannel()->setValue(kCMTimeZero, (edit / 10) % 2);
            shape.syncCurveClosed();
        }
        if (edit % 5 == 0) {
            // Handle drags of a selection, free and in angle steps.
            std::vector<QVShapeOnScreenSelection> all;
            shape.selectAllControlPoints(all);
            shape.setTangentsSelected({all[1], all[3]}, kCMTimeZero, 100 + edit % 9, edit % 4, false);
            shape.setTangents45Selected({all[2]}, kCMTimeZero, 110, 100 + edit % 11, true, true, 45);
        }
        if (edit % 25 == 0) {
            const QVVertex2D added = shape.addVertex(kCMTimeZero, 50, -20);
            shape.deleteVertex(added);
        }
    }
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(finiteFailures.load(), 0);
    // Every reader makes all its queries, however the threads interleave.
    EXPECT_EQ(queries.load(), 4 * 60 * 8);
    EXPECT_EQ(shape.getCurve()->getNumberOfVertices(), 4u);
}

} // namespace qvshapethreads_test
