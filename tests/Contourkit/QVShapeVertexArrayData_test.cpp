/*
 * Checks that a list of vertices with a table of elements is turned into primitives on a drawing
 * node. Each element names a mode, a first index and a count into shared vertex and coordinate
 * arrays, so elements can overlap. The cases compare the node's primitives with the source arrays
 * and cover empty, null and overlong input.
 */
#include <Contourkit/QVShape.h>
#include <Contourkit/QVShapeVertexArrayData.h>

#include <nimbrel/core/NBRef.h>
#include <nimbrel/nodes/NBGLNode.h>

#include <gtest/gtest.h>

namespace qvshapevertexarraydata_test {

// A strip of four vertices, then a fan of three sharing its last two,
// with edge-texture coordinates; the inside coordinate on the fan's centre.
void fill(QVShapeVertexArrayData& d)
{
    const float v[5][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 20}};
    const float s[5][2] = {{0, 0}, {0, 63}, {63, 0}, {63, 63}, {63, 63}};
    for (int i = 0; i < 5; ++i) {
        d.vertices.Append(NBVec4f{v[i][0], v[i][1], 0, 1});
        // Coordinates are appended in step with the vertices, because one index serves both
        // arrays.
        d.texCoords.Append(NBVec4f{s[i][0], s[i][1], 0, 1});
    }
    d.elements.push_back({NBGLNode::kTriangleStrip, 0, 4});
    // Starting at index 2 with a count of 3, the fan uses vertices 2, 3 and 4, the first two of
    // which also end the strip.
    d.elements.push_back({NBGLNode::kTriangleFan, 2, 3});
}

TEST(QVShapeVertexArrayData, drawsEveryElementInOrderWithItsCoordinates)
{
    NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
    QVShapeVertexArrayData data;
    fill(data);
    QVShape::drawVertexArrayList(node.get(), data);
    const std::vector<NBGLNode::Primitive>& primitives = node->GetPrimitives();
    ASSERT_EQ(primitives.size(), 2u);
    struct Row {
        int mode;
        int first, count;
    };
    const Row rows[] = {{NBGLNode::kTriangleStrip, 0, 4}, {NBGLNode::kTriangleFan, 2, 3}};
    for (std::size_t k = 0; k < 2; ++k) {
        const NBGLNode::Primitive& p = primitives[k];
        EXPECT_EQ(p.mode, rows[k].mode) << k;
        // A wrong count ends the test here, before the loop below could read past the primitive's
        // vertices.
        ASSERT_EQ(p.vertices.size(), std::size_t(rows[k].count)) << k;
        for (int i = 0; i < rows[k].count; ++i) {
            // The primitive's own indices start at 0, so the source index is shifted by first:
            // vertex 0 of the fan is vertex 2 of the list.
            const std::size_t src = std::size_t(rows[k].first + i);
            EXPECT_FLOAT_EQ(p.vertices[std::size_t(i)].x, data.vertices[src].x) << k << " " << i;
            EXPECT_FLOAT_EQ(p.vertices[std::size_t(i)].y, data.vertices[src].y) << k << " " << i;
            EXPECT_FLOAT_EQ(p.vertices[std::size_t(i)].s, data.texCoords[src].x) << k << " " << i;
            EXPECT_FLOAT_EQ(p.vertices[std::size_t(i)].t, data.texCoords[src].y) << k << " " << i;
        }
    }
}

TEST(QVShapeVertexArrayData, nothingToDraw)
{
    NBRef<NBGLNode> node = NBMakeRef<NBGLNode>();
    QVShape::drawVertexArrayList(node.get(), QVShapeVertexArrayData());
    EXPECT_TRUE(node->GetPrimitives().empty());
    QVShapeVertexArrayData d;
    fill(d);
    QVShape::drawVertexArrayList(nullptr, d); // no node: nothing happens
    // An element reaching past the list draws what there is.
    d.elements = {{NBGLNode::kTriangles, 2, 9}};
    // Nine vertices are asked for from index 2, but the list has five, so the count is cut to 5 -
    // 2 = 3. The calls before this one added nothing to the node, which makes this its only
    // primitive.
    QVShape::drawVertexArrayList(node.get(), d);
    ASSERT_EQ(node->GetPrimitives().size(), 1u);
    EXPECT_EQ(node->GetPrimitives()[0].vertices.size(), 3u);
}

} // namespace qvshapevertexarraydata_test
