/*
 * Interleaves two pictures by copying whole rows, taking the source from the parity of the output
 * row and keeping the position unchanged.
 */
#include <Talvex/RenderEngine/Nodes/NbcCombineFullHeightFields.h>

#include <Talvex/RenderEngine/Nodes/QVNodePrograms.h>

#include <nimbrel/core/NBTile.h>

NbcCombineFullHeightFields::NbcCombineFullHeightFields() : NBGeneratedNode(2, 0, 0, 0, 2) {}

NbcCombineFullHeightFields::~NbcCombineFullHeightFields() = default;

const char* NbcCombineFullHeightFields::GetGLSLText() const
{
    static const char* const text = qvNodeProgramGLSL("NbcCombineFullHeightFields");
    return text;
}

int NbcCombineFullHeightFields::RenderTile(NBTile* tile)
{
    const NBRect r = tile->rect;
    if (r.y0 >= r.y1 || r.x0 >= r.x1)
        return 0;
    // Row 3 gives 0.5 · 3.5 = 1.75, fraction 0.75, so odd; row 2 gives 1.25, so even. The loop
    // then only flips the flag.
    bool odd = Fract(0.5f * (static_cast<float>(r.y0) + 0.5f)) >= 0.5f;
    for (int y = r.y0; y < r.y1; ++y, odd = !odd) {
        const int input = odd ? 0 : 1;
        NBVec4f* out = tile->OutputRow(y);
        // Rows of an absent input become transparent black, so no output row is left unwritten.
        if (input >= tile->numInputs || !tile->input[input]) {
            for (int x = r.x0; x < r.x1; ++x)
                out[x - r.x0] = NBVec4f{};
            continue;
        }
        const NBVec4f* in = tile->InputRow(input, y);
        for (int x = r.x0; x < r.x1; ++x)
            out[x - r.x0] = in[x - r.x0];
    }
    return 0;
}
