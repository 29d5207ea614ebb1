// Shapes on different threads tessellate at once; the triangle identifiers
// they draw from the one process-wide counter never collide.

#include "ShapeTestOutlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace shapetest;

TEST(QVVectorShapeThreads, EightShapesAtOnceDrawUniqueIdentifiers)
{
    constexpr int kThreads = 8;
    std::vector<std::set<std::uint32_t>> ids(kThreads);
    std::vector<std::size_t> counts(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([i, &ids, &counts] {
            QVVectorShape shape;
            // A different outline on every thread.
            switch (i % 3) {
            case 0: addO(shape, float(i), 0, 1 + 0.1f * i); break;
            case 1: addS(shape, 0, float(i), 1 + 0.1f * i); break;
            default: addLoop(shape, float(i), float(i)); break;
            }
            for (int round = 0; round < 3; ++round) {
                QVVectorShape extra;
                addO(extra, float(round), float(i), 0.5f);
                extra.tesselate();
                for (const PTTriangle* t : extra.triangles())
                    ids[i].insert(t->identifier);
            }
            shape.tesselate();
            for (const PTTriangle* t : shape.triangles())
                ids[i].insert(t->identifier);
            for (unsigned k = 0; k < shape.curveTriangles().count(); ++k)
                ids[i].insert(shape.curveTriangles()[k].identifier);
            counts[i] = shape.triangles().size();
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Copies of a curve triangle share its identifier within one shape;
    // between threads no identifier appears twice.
    std::set<std::uint32_t> all;
    std::size_t total = 0;
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_GT(counts[i], 0u);
        total += ids[i].size();
        all.insert(ids[i].begin(), ids[i].end());
    }
    EXPECT_EQ(all.size(), total);
}

} // namespace
