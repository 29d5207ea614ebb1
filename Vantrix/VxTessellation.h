#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector4.h>

#include <cstdint>
#include <vector>

class NBGLNode;

/// One entry of a recorded tessellation: the GL primitive that starts here
/// (0 when the entry continues the current one) and a homogeneous point.
struct VxTessellationInstruction {
    std::int32_t type = 0;
    KWVector4<double> point{0.0, 0.0, 0.0, 0.0};
};

/// Records the primitives a polygon tessellator reports and replays them
/// into immediate-mode OpenGL or into a drawing node.
class VX_EXPORT VxTessellation {
public:
    /// Tessellator callbacks: `data` is the VxTessellation.
    static void s_begin(unsigned type, void* data);
    static void s_vertex3dv(const double* xyz, void* data);

    /// Starts a primitive of the given GL type.
    void begin(unsigned type);
    /// Adds the point (x, y, z, 1) to the current primitive; a vertex before
    /// any begin is a broken tessellator and stops the process.
    void vertex3dv(const double* xyz);

    /// Replays into immediate-mode OpenGL on the current context, each point
    /// first taken through `toLocal` when given.
    void execute(const KWMatrix44Tmpl<double>* toLocal = nullptr) const;
    /// Replays into the node (points divided by their w).
    void execute(NBGLNode& node) const;

    std::vector<VxTessellationInstruction> instructions;
    /// The entry the next vertex fills; -1 before the first begin.
    std::int32_t current = -1;

private:
    void grow(std::size_t count);
};
