/*
 * Base behaviour of a graph node: it keeps inputs, parameters, flags, a filter and a fixed DOD,
 * and by default passes its first input through unchanged. Setters that alter the result go
 * through ClearBits, which advances a generation counter. The GL calls hold no drawing code here;
 * they look up a path under GetClassName() and forward to whichever hooks it has.
 */
#include <nimbrel/core/NBNode.h>

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/core/NBTile.h>

#include <cstring>

// Exact comparison without a tolerance. A NaN never equals itself, so setting one counts as a
// change each time, while 0 and -0 count as the same.
bool NBSameParameter(const NBVec4f& a, float x, float y, float z, float w)
{
    return a.x == x && a.y == y && a.z == z && a.w == w;
}

NBNode::NBNode() = default;

// Inputs and their flags are sized together because one index addresses both. Counts of zero or
// less leave the arrays empty.
NBNode::NBNode(int numInputs, int numParameters)
{
    if (numInputs > 0) {
        _inputs.resize(static_cast<std::size_t>(numInputs));
        _inputFlags.resize(static_cast<std::size_t>(numInputs), 0u);
    }
    SetParameterCount(numParameters);
}

NBNode::~NBNode() = default;

// Returns 1 when the value changed, 0 when it was already set and -1 for an index out of range.
// Only a real change advances the generation, so repeating a value costs no new result.
int NBNode::SetParameter(int index, float x, float y, float z, float w)
{
    if (index < 0 || index >= static_cast<int>(_params.size()))
        return -1;
    NBVec4f& p = _params[static_cast<std::size_t>(index)];
    if (NBSameParameter(p, x, y, z, w))
        return 0;
    p = NBVec4f{x, y, z, w};
    ClearBits();
    return 1;
}

// Writes four floats, so out must have room for them; on -1 it is left untouched.
int NBNode::GetParameter(int index, float* out)
{
    if (index < 0 || index >= static_cast<int>(_params.size()) || !out)
        return -1;
    const NBVec4f& p = _params[static_cast<std::size_t>(index)];
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    out[3] = p.w;
    return 0;
}

// Copies input 0 to the output, or clears the tile when there is no such input. The copy does not
// look at inputRect, so input 0 must have pixels across the whole tile.
int NBNode::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return 0;
    const bool pass = tile->numInputs > 0 && tile->input[0];
    // The tile's width, not its stride: pixels of the output row beyond the tile belong to others
    // and must stay as they are.
    const std::size_t rowBytes = sizeof(NBVec4f) * static_cast<std::size_t>(r.x1 - r.x0);
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = tile->OutputRow(y);
        if (pass)
            std::memcpy(out, tile->InputRow(0, y), rowBytes);
        else
            std::memset(static_cast<void*>(out), 0, rowBytes);
    }
    return 0;
}

// Null when the class has no path or its path has no program.
const char* NBNode::GetProgram(NBRenderer* renderer)
{
    const NBGLPath* path = NBFindGLPath(GetClassName());
    return path && path->program ? path->program(*this, renderer) : nullptr;
}

int NBNode::Bind(NBHandler* handler)
{
    const NBGLPath* path = NBFindGLPath(GetClassName());
    return path && path->bind ? path->bind(*this, handler) : 0;
}

// The texture unit is also the input's index, hence the check against the number of inputs;
// without a hook, binding counts as done.
int NBNode::BindTexture(NBHandler* handler, int unit)
{
    if (unit < 0 || unit >= GetNumInputs())
        return -1;
    const NBGLPath* path = NBFindGLPath(GetClassName());
    return path && path->bindTexture ? path->bindTexture(*this, handler, unit) : 0;
}

int NBNode::UnBind(NBHandler* handler)
{
    const NBGLPath* path = NBFindGLPath(GetClassName());
    return path && path->unbind ? path->unbind(*this, handler) : 0;
}

// Unlike the bind calls, a missing hook is a failure here, since no page would have been drawn.
int NBNode::RenderPage(NBPage* page)
{
    const NBGLPath* path = NBFindGLPath(GetClassName());
    return path && path->renderPage ? path->renderPage(*this, page) : -1;
}

// Returning the node itself is what ends the walk in NBRenderer::Resolve.
NBNode* NBNode::GetOutput(NBRenderer*) { return this; }

// Matches RenderTile: only input 0 contributes, pixel for pixel, so its rectangle passes unchanged
// and other inputs give an empty one.
NBRect NBNode::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return input == 0 && GetNumInputs() > 0 ? rect : NBRectNull();
}

NBRect NBNode::GetROI(NBRenderer*, int input, NBRect rect)
{
    return input == 0 && GetNumInputs() > 0 ? rect : NBRectNull();
}

unsigned NBNode::GetProperty(int) { return 0; }

int NBNode::RenderFragment(NBFragment*, NBTile*) { return -1; }

NBFormat NBNode::IntermediateFormat(NBFormat format) { return format; }

int NBNode::GetParameterCount() { return static_cast<int>(_params.size()); }

const char* NBNode::GetClassName() const { return "NBNode"; }

NBRef<NBNode> NBNode::Concatenate(NBNode*) { return nullptr; }

bool NBNode::GetDirectPixels(NBRect*, const NBVec4f**, int*) { return false; }

// An index past the end grows the node: setting input 3 on an empty node makes four inputs, the
// first three null.
int NBNode::SetInput(int index, NBNode* node)
{
    if (index < 0)
        return -1;
    const auto i = static_cast<std::size_t>(index);
    if (i >= _inputs.size()) {
        _inputs.resize(i + 1);
        _inputFlags.resize(i + 1, 0u);
    }
    if (_inputs[i].get() != node) {
        _inputs[i] = node;
        ClearBits();
    }
    return 0;
}

NBNode* NBNode::GetInput(int index) const
{
    if (index < 0 || index >= GetNumInputs())
        return nullptr;
    return _inputs[static_cast<std::size_t>(index)].get();
}

// Index -1 means the node itself, others an input. Flags are added to those already set and none
// are cleared, so the order of calls does not matter.
int NBNode::SetFlags(int index, unsigned flags)
{
    if (index < -1)
        return -1;
    if (index == -1) {
        _flags |= flags;
        return 0;
    }
    const auto i = static_cast<std::size_t>(index);
    if (i >= _inputFlags.size()) {
        _inputs.resize(i + 1);
        _inputFlags.resize(i + 1, 0u);
    }
    _inputFlags[i] |= flags;
    return 0;
}

unsigned NBNode::GetFlags(int index) const
{
    if (index == -1)
        return _flags;
    if (index < 0 || index >= static_cast<int>(_inputFlags.size()))
        return 0;
    return _inputFlags[static_cast<std::size_t>(index)];
}

int NBNode::GetFilter(NBRenderer*) const { return _filter; }

void NBNode::SetFilter(int filter)
{
    if (filter != _filter) {
        _filter = filter;
        ClearBits();
    }
}

void NBNode::SetLabel(const char* label) { _label = label ? label : ""; }

// With fixed false the given rectangle is ignored and an empty one stored.
void NBNode::SetDOD(NBRect rect, bool fixed)
{
    _fixedDOD = fixed;
    _dod = fixed ? NBRectCanonical(rect) : NBRectNull();
    ClearBits();
}

// The argument is unused: every call advances the one generation counter, atomically, so
// concurrent changes are all counted.
void NBNode::ClearBits(unsigned) { _generation.fetch_add(1, std::memory_order_acq_rel); }

// Replaces all parameters, so values set earlier are lost; a negative count gives none.
void NBNode::SetParameterCount(int count)
{
    _params.assign(static_cast<std::size_t>(count > 0 ? count : 0), NBVec4f{});
}

// Sets a value without advancing the generation, unlike SetParameter, and ignores an index out of
// range. SetParameterCount must come first.
void NBNode::InitParameter(int index, float x, float y, float z, float w)
{
    if (index >= 0 && index < static_cast<int>(_params.size()))
        _params[static_cast<std::size_t>(index)] = NBVec4f{x, y, z, w};
}
