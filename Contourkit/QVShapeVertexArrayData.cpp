// Handing a shape's vertex lists to a drawing node.
#include <Contourkit/QVShape.h>
#include <Contourkit/QVShapeVertexArrayData.h>

#include <nimbrel/nodes/NBGLNode.h>

#include <algorithm>
#include <limits>

void QVShape::drawVertexArrayList(NBGLNode* node, const QVShapeVertexArrayData& data)
{
    if (!node)
        return;
    // The node keeps copies of the arrays; its vertex and coordinate arrays
    // are always in use once given, so there is no state to switch off
    // after the draws.
    auto count = [](const NBArray<NBVec4f>& a) {
        return static_cast<int>(std::min<std::size_t>(a.GetCount(), std::numeric_limits<int>::max()));
    };
    static_assert(sizeof(NBVec4f) == 4 * sizeof(float), "four packed floats per entry");
    node->nbglEnableClientState(NBGLNode::kVertexArray);
    node->nbglEnableClientState(NBGLNode::kTexCoordArray);
    node->nbglTexCoordArray(4, reinterpret_cast<const float*>(data.texCoords.GetData()), count(data.texCoords));
    node->nbglVertexArray(4, reinterpret_cast<const float*>(data.vertices.GetData()), count(data.vertices));
    for (const QVShapeVertexArrayElem& e : data.elements)
        node->nbglDrawArrays(static_cast<int>(e.mode), e.first, e.count);
}
