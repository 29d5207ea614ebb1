/*
 * Turns tessellator callbacks into a flat list of entries, then replays that list as begin, vertex
 * and end calls. No end is recorded: the replay infers it from the next entry with a type, or from
 * the end of the list.
 */
#include <Vantrix/VxTessellation.h>

#include <nimbrel/nodes/NBGLNode.h>

#include <rasterine/GL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

void VxTessellation::s_begin(unsigned type, void* data) { static_cast<VxTessellation*>(data)->begin(type); }

void VxTessellation::s_vertex3dv(const double* xyz, void* data)
{
    static_cast<VxTessellation*>(data)->vertex3dv(xyz);
}

void VxTessellation::grow(std::size_t count)
{
    // The first begin reserves 3 entries; a vertex at index 3 that exceeds this reserves max(4, 2
    // * 3 + 3) = 9, so long outlines reallocate rarely.
    if (count > instructions.capacity())
        instructions.reserve(std::max(count, 2 * static_cast<std::size_t>(current < 0 ? 0 : current) + 3));
    instructions.resize(count);
}

void VxTessellation::begin(unsigned type)
{
    // Points at the entry about to be added, so the first vertex fills the entry that holds the
    // type; later vertices append entries of type 0.
    current = static_cast<std::int32_t>(instructions.size());
    grow(instructions.size() + 1);
    instructions[static_cast<std::size_t>(current)].type = static_cast<std::int32_t>(type);
}

void VxTessellation::vertex3dv(const double* xyz)
{
    if (current < 0) {
        std::fprintf(stderr, "VxTessellation: assertion \"current >= 0\" failed\n");
        std::abort();
    }
    grow(static_cast<std::size_t>(current) + 1);
    instructions[static_cast<std::size_t>(current)].point = KWVector4<double>(xyz[0], xyz[1], xyz[2], 1.0);
    ++current;
}

void VxTessellation::execute(const KWMatrix44Tmpl<double>* toLocal) const
{
    if (instructions.empty())
        return;
    Rasterine::GL gl;
    bool open = false;
    for (const VxTessellationInstruction& i : instructions) {
        if (i.type != 0) {
            if (open)
                gl.end();
            gl.begin(static_cast<unsigned>(i.type));
            open = true;
        }
        const KWVector4<double> p = toLocal ? toLocal->transform(i.point) : i.point;
        gl.vertex4d(p.x, p.y, p.z, p.w);
    }
    if (open)
        gl.end();
}

void VxTessellation::execute(NBGLNode& node) const
{
    bool open = false;
    for (const VxTessellationInstruction& i : instructions) {
        if (i.type != 0) {
            if (open)
                node.nblEnd();
            node.nblBegin(i.type);
            open = true;
        }
        // A zero w is replaced by 1 to avoid dividing by zero; z is dropped because the node takes
        // 2D points.
        const double w = i.point.w != 0.0 ? i.point.w : 1.0;
        node.nblVertex2f(static_cast<float>(i.point.x / w), static_cast<float>(i.point.y / w));
    }
    if (open)
        node.nblEnd();
}
