/*
 * Keeps a node's parameters in one block of four-float vectors and makes its pixels either with a
 * program text chosen for the render target or on the processor. On the program path, SetParameter
 * stores values in the form the program wants, Bind sends them, and BindTexture sends the
 * placement of inputs sampled at computed positions. On the processor path, RenderTile walks the
 * tile and calls Shade for each pixel, and SampleInput fetches values away from that pixel. Both
 * paths and the region queries read the same per-input records, filled by SampleAt and
 * FilterInput. KeepRaw has to run before InitProgramSlot for the raw copy to receive the initial
 * value.
 */
#include <nimbrel/core/NBGeneratedNode.h>

#include <nimbrel/core/NBHandler.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/core/NBTile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// Pixel centres lie at half coordinates, so the linear form shifts by 0.5 first. With u = 3.5 the
// shifted value is 3.0, giving column 3 with fraction 0; with u = 4.0 it is 3.5, an even mix of
// columns 3 and 4.
NBVec4f genSample(const NBTile& t, int input, float u, float v, bool linear)
{
    // Floor comes before the cast because a bare cast rounds toward zero: -0.25 would land on
    // pixel 0 instead of -1.
    if (!linear)
        return t.InputPixel(input, static_cast<int>(NBGeneratedNode::Floor(u)), static_cast<int>(NBGeneratedNode::Floor(v)));
    const float a = u - 0.5f;
    const float b = v - 0.5f;
    const float fa = NBGeneratedNode::Floor(a);
    const float fb = NBGeneratedNode::Floor(b);
    const int i = static_cast<int>(fa);
    const int j = static_cast<int>(fb);
    const float fx = a - fa;
    const float fy = b - fb;
    auto mix = [](const NBVec4f& p, const NBVec4f& q, float f) {
        return NBVec4f{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f, p.w + (q.w - p.w) * f};
    };
    const NBVec4f top = mix(t.InputPixel(input, i, j), t.InputPixel(input, i + 1, j), fx);
    const NBVec4f bottom = mix(t.InputPixel(input, i, j + 1), t.InputPixel(input, i + 1, j + 1), fx);
    return mix(top, bottom, fy);
}

} // namespace

// Negative counts become zero. The block holds parameters, then sampling slots, constants and raw
// copies: with 2 inputs, 3 parameters, 1 constant and 1 raw slot, program slots are 0 to 4, the
// constant is 5 and the raw copy is 6. _rawOf and _inputs are sized from earlier members, so those
// counts must stay declared before them.
NBGeneratedNode::NBGeneratedNode(int numInputs, int numParameters, int numConstants, int numRaw, int positionSet)
    : NBNode(std::max(numInputs, 0), 0), _numInputs(std::max(numInputs, 0)),
      _numParameters(std::max(numParameters, 0)), _numProgramSlots(std::max(numParameters, 0)),
      _numConstants(std::max(numConstants, 0)), _numRaw(std::max(numRaw, 0)), _positionSet(positionSet),
      _rawOf(static_cast<std::size_t>(_numParameters), -1), _inputs(static_cast<std::size_t>(_numInputs))
{
    // Room for sampling slots after the parameters: one per input at most.
    _numProgramSlots = _numParameters + _numInputs;
    const std::size_t slots = static_cast<std::size_t>(_numProgramSlots + _numConstants + _numRaw);
    // At least one vector is requested, so a null result means failure and not an empty request.
    _block = static_cast<NBVec4f*>(std::aligned_alloc(16, std::max<std::size_t>(1, slots) * sizeof(NBVec4f)));
    if (!_block)
        throw std::bad_alloc();
    // aligned_alloc leaves the memory unset, and SetParameter compares against it before the first
    // write.
    for (std::size_t i = 0; i < slots; ++i)
        _block[i] = NBVec4f{};
    OrFlags(kNBFlagProgramNode);
}

NBGeneratedNode::~NBGeneratedNode() { std::free(_block); }

// Stores the value as given, without passing it through ProgramForm, so the caller supplies the
// program form. Sampling slots are accepted as well as parameters; constants are out of reach
// here.
void NBGeneratedNode::InitProgramSlot(int i, float x, float y, float z, float w)
{
    if (i >= 0 && i < _numProgramSlots)
        _block[i] = NBVec4f{x, y, z, w};
    if (i >= 0 && i < _numParameters && _rawOf[static_cast<std::size_t>(i)] >= 0)
        _block[_numProgramSlots + _numConstants + _rawOf[static_cast<std::size_t>(i)]] = NBVec4f{x, y, z, w};
}

// Ties a parameter to a slot counted from the start of the raw area, so that GetParameter can
// return the caller's own numbers when ProgramForm alters them.
void NBGeneratedNode::KeepRaw(int index, int rawSlot)
{
    if (index >= 0 && index < _numParameters && rawSlot >= 0 && rawSlot < _numRaw)
        _rawOf[static_cast<std::size_t>(index)] = rawSlot;
}

// A slot of zero or more marks the input as read at positions the program computes. The whole
// record is replaced, so call FilterInput afterwards or its choice is lost.
void NBGeneratedNode::SampleAt(int input, int slot, bool filtered)
{
    if (input < 0 || input >= _numInputs)
        return;
    _inputs[static_cast<std::size_t>(input)] = InputKind{slot, filtered};
    SetFlags(input, kNBInputComputedPositions);
}

// Changes only the filtering fields and leaves the slot alone. With alwaysLinear the input is
// interpolated even when the node's own filter is off.
void NBGeneratedNode::FilterInput(int input, bool alwaysLinear)
{
    if (input < 0 || input >= _numInputs)
        return;
    InputKind& k = _inputs[static_cast<std::size_t>(input)];
    k.filtered = true;
    k.alwaysLinear = alwaysLinear;
}

// The default form is the value itself; an override converts it before it is compared and stored.
NBVec4f NBGeneratedNode::ProgramForm(int, const NBVec4f& v) const { return v; }

// Returns -1 for a bad index, 0 when the program form is unchanged and 1 after a change. ClearBits
// is reached only in the last case.
int NBGeneratedNode::SetParameter(int index, float x, float y, float z, float w)
{
    if (index < 0 || index >= _numParameters)
        return -1;
    const NBVec4f form = ProgramForm(index, NBVec4f{x, y, z, w});
    if (NBSameParameter(_block[index], form.x, form.y, form.z, form.w))
        return 0;
    _block[index] = form;
    const int raw = _rawOf[static_cast<std::size_t>(index)];
    if (raw >= 0)
        _block[_numProgramSlots + _numConstants + raw] = NBVec4f{x, y, z, w};
    ClearBits();
    return 1;
}

// Reads the raw copy if one is kept, otherwise the program form. The caller's array must hold four
// floats.
int NBGeneratedNode::GetParameter(int index, float* out)
{
    if (index < 0 || index >= _numParameters || !out)
        return -1;
    const int raw = _rawOf[static_cast<std::size_t>(index)];
    const NBVec4f& v = raw >= 0 ? _block[_numProgramSlots + _numConstants + raw] : _block[index];
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
    return 0;
}

const char* NBGeneratedNode::GetARBText(int) const { return nullptr; }

// GLSL text is used only with normalized texture coordinates; rectangle textures and lower targets
// fall through to GetARBText, which gives null unless overridden. Without a renderer the GLSL text
// is chosen.
const char* NBGeneratedNode::GetProgram(NBRenderer* renderer)
{
    const int t = renderer ? renderer->GetTarget(kNBTargetKey) : kNBTargetGLSL;
    if (t == kNBTargetMetal)
        return GetMetalText();
    const int pixelAddressed = renderer ? renderer->GetProperty(kNBPropertyRectangleTextures) : 0;
    if (t >= kNBTargetGLSL && pixelAddressed == 0)
        return GetGLSLText();
    return GetARBText(t);
}

// An input with no slot gets ordinary texture coordinates. One with a slot gets a vector of offset
// and scale instead: a 256 by 128 texture at offset 0, 0 sends (0, 0, 1/256, 1/128), or a scale of
// 1 when textures are addressed by pixel.
int NBGeneratedNode::BindTexture(NBHandler* handler, int unit)
{
    if (unit < 0 || unit >= _numInputs || !handler)
        return -1;
    const InputKind& k = _inputs[static_cast<std::size_t>(unit)];
    NBRenderer* r = handler->Renderer();
    const int pixelAddressed = r ? r->GetProperty(kNBPropertyRectangleTextures) : 0;
    handler->ActiveTexture(unit, 0);
    if (!k.filtered) {
        handler->SetFilter(0, 0);
    } else if (FiltersFloatTextures(r ? r->GetTarget(kNBTargetKey) : kNBTargetGLSL)) {
        // Where the hardware cannot filter float textures the program's
        // filtering form interpolates between texel centres instead.
        const int filter = k.alwaysLinear || GetFilter(r) > 0 ? 1 : 0;
        handler->SetFilter(filter, filter);
    }
    if (k.slot < 0) {
        handler->TexCoord(unit, 0, 0, nullptr);
        if (pixelAddressed == 0)
            handler->NormalizeTexCoord();
        return 0;
    }
    int ox = 0, oy = 0;
    handler->BoundTextureOffset(&ox, &oy);
    const NBRect tr = handler->BoundTextureRect();
    float sx = 1.0f, sy = 1.0f;
    if (pixelAddressed == 0) {
        // An empty side keeps scale 1, which avoids a division by zero.
        sx = tr.x1 > tr.x0 ? 1.0f / static_cast<float>(tr.x1 - tr.x0) : 1.0f;
        sy = tr.y1 > tr.y0 ? 1.0f / static_cast<float>(tr.y1 - tr.y0) : 1.0f;
    }
    const NBVec4f placement{static_cast<float>(ox), static_cast<float>(oy), sx, sy};
    handler->SetProgramLocal(k.slot, placement.x, placement.y, placement.z, placement.w);
    return 0;
}

// Only parameters are sent here; sampling slots wait for BindTexture, which knows where each
// texture lies. A negative position set means no coordinates are needed.
int NBGeneratedNode::Bind(NBHandler* handler)
{
    if (!handler)
        return 0;
    if (_positionSet >= 0)
        handler->TexCoord(_positionSet, 0, 0, nullptr);
    for (int i = 0; i < _numParameters; ++i)
        handler->SetProgramLocalv(i, &_block[i].x, 1);
    return 0;
}

NBNode* NBGeneratedNode::GetOutput(NBRenderer*) { return this; }

// An input read at computed positions can show up at any output pixel, so its domain says nothing
// about the result's and the answer is infinite.
NBRect NBGeneratedNode::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (_numInputs == 0)
        return input == 0 ? NBRectInfinite() : NBRectNull();
    if (input < 0 || input >= _numInputs)
        return NBRectNull();
    return _inputs[static_cast<std::size_t>(input)].slot >= 0 ? NBRectInfinite() : rect;
}

NBRect NBGeneratedNode::GetROI(NBRenderer* renderer, int input, NBRect rect)
{
    if (input < 0 || input >= _numInputs)
        return NBRectNull();
    // Without a slot each output pixel reads the same input pixel, so the request passes through
    // unchanged.
    if (_inputs[static_cast<std::size_t>(input)].slot < 0)
        return rect;
    // The whole domain of the input, one pixel more when filtered.
    NBNode* in = GetInput(input);
    NBRect whole = in && renderer ? renderer->GetDOD(in) : NBRectNull();
    if (GetFilter(renderer) > 0)
        whole = NBRectGrow(whole, NBRectMake4i(-1, -1, 1, 1));
    return whole;
}

NBVec4f NBGeneratedNode::Shade(const NBTile&, const NBVec4f&, const NBVec4f* in) const
{
    return _numInputs > 0 ? in[0] : NBVec4f{};
}

NBVec4f NBGeneratedNode::SampleInput(const NBTile& tile, int input, float u, float v) const
{
    // The range test comes first so that an index outside the inputs does not read past _inputs.
    const bool alwaysLinear = input >= 0 && input < _numInputs && _inputs[static_cast<std::size_t>(input)].alwaysLinear;
    return genSample(tile, input, u, v, alwaysLinear || GetFilter(tile.Renderer()) > 0);
}

// Shade receives the pixel centre, so column 7 arrives as 7.5. Inputs with a slot, and absent
// ones, arrive as zero vectors; an override of Shade must fetch the former through SampleInput.
// Input rows are addressed from the corner of the tile's rectangle, with the stride counted in
// pixels.
int NBGeneratedNode::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return 0;
    NBVec4f in[NBTile::kMaxInputs];
    const int n = std::min(_numInputs, NBTile::kMaxInputs);
    for (int y = r.y0; y < r.y1; ++y) {
        NBVec4f* out = tile->OutputRow(y);
        for (int x = r.x0; x < r.x1; ++x) {
            for (int i = 0; i < n; ++i)
                in[i] = _inputs[static_cast<std::size_t>(i)].slot < 0 && i < tile->numInputs && tile->input[i]
                            ? tile->input[i][static_cast<long>(y - r.y0) * tile->inputStride[i] + (x - r.x0)]
                            : NBVec4f{};
            out[x - r.x0] = Shade(*tile, NBVec4f{x + 0.5f, y + 0.5f, 0.0f, 1.0f}, in);
        }
    }
    return 0;
}

float NBGeneratedNode::ReciprocalSqrtEstimate(float d)
{
#ifdef NB_GENERATED_SSE
    // The SSE instruction is an estimate with a relative error of up to 1.5 * 2^-12 before the
    // correction, so its low bits can differ from the other branch.
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(d))) * kEstimateCorrection;
#else
    return 1.0f / std::sqrt(d);
#endif
}

