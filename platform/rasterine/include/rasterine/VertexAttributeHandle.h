#pragma once

// Where a per-vertex array of floats goes when geometry is drawn from client
// arrays: the texture coordinates of one texture unit, or one generic vertex
// attribute of the current program.

#include <rasterine/RasterineExport.h>

namespace Rasterine {

class GL;

class RS_EXPORT VertexAttributeHandle {
public:
    /// The texture coordinates of texture unit `unit` (0 for GL_TEXTURE0).
    static VertexAttributeHandle textureCoordinates(unsigned unit) { return VertexAttributeHandle(false, unit); }
    /// The generic vertex attribute `index`.
    static VertexAttributeHandle generic(unsigned index) { return VertexAttributeHandle(true, index); }

    bool isGeneric() const { return _generic; }
    unsigned index() const { return _index; }

    /// Enables the array and points it at `data`: `size` floats a vertex,
    /// tightly packed. The client-active texture unit is left at unit 0.
    void enable(const GL& gl, int size, const float* data) const;
    /// Disables the array again.
    void disable(const GL& gl) const;

private:
    VertexAttributeHandle(bool generic, unsigned index) : _generic(generic), _index(index) {}

    bool _generic;
    unsigned _index;
};

} // namespace Rasterine
