/*
 * Feeds float vertex data to a generic attribute or, for handles that are not generic, to the
 * texture coordinate array of unit _index.
 */
#include <rasterine/VertexAttributeHandle.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

namespace Rasterine {

using namespace GLenums;

void VertexAttributeHandle::enable(const GL& gl, int size, const float* data) const
{
    if (_generic) {
        gl.enableVertexAttribArray(_index);
        // Stride 0 means tightly packed: with size 2, vertices lie 8 bytes apart.
        gl.vertexAttribPointer(_index, size, kFloat, 0, 0, data);
        return;
    }
    gl.clientActiveTexture(kTexture0 + _index);
    gl.enableClientState(kTextureCoordArray);
    gl.texCoordPointer(size, kFloat, 0, data);
    // The client unit is sticky GL state, so unit 0 is selected again for later texture coordinate
    // calls.
    gl.clientActiveTexture(kTexture0);
}

void VertexAttributeHandle::disable(const GL& gl) const
{
    if (_generic) {
        gl.disableVertexAttribArray(_index);
        return;
    }
    gl.clientActiveTexture(kTexture0 + _index);
    gl.disableClientState(kTextureCoordArray);
    gl.clientActiveTexture(kTexture0);
}

} // namespace Rasterine
