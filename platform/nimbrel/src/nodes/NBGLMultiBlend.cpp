/*
 * Stacks many layers in one node, each with its own operator, opacity and pass number. set records
 * a layer beside its input, GetOrder sorts the connected ones by pass, and RenderTile blends them
 * in that order onto a transparent start. Without a blending gamma it works on short pieces of a
 * row so the plain over can use vector code; with one it goes pixel by pixel.
 */
#include <nimbrel/nodes/NBGLMultiBlend.h>

#include <nimbrel/core/NBLanes.h>
#include <nimbrel/nodes/NBBlendOperators.h>
#include <nimbrel/nodes/NBGLBlend.h>

#include "NBPixelLoop.h"

#include <algorithm>
#include <cmath>

NBGLMultiBlend::NBGLMultiBlend() : NBNode(0, 6)
{
    OrFlags(kNBFlagPointwise);
    InitParameter(0, 9, 0, 0, 0);
    InitParameter(5, 1, 0, 0, 0);
}

// The layer's index is also its input number. A higher index than before grows the list, and the
// slots in between do not count until they are set themselves; a negative index is ignored.
void NBGLMultiBlend::set(int index, NBNode* node, int op, float opacity, int pass)
{
    if (index < 0)
        return;
    SetInput(index, node);
    if (static_cast<int>(_layers.size()) <= index)
        _layers.resize(static_cast<std::size_t>(index) + 1);
    _layers[static_cast<std::size_t>(index)] = Layer{op, opacity, pass, true};
    ClearBits();
}

std::vector<int> NBGLMultiBlend::GetOrder() const
{
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(_layers.size()); ++i)
        if (_layers[static_cast<std::size_t>(i)].set && GetInput(i))
            order.push_back(i);
    // Stable, so layers of the same pass keep their index order: passes 1, 0, 1 give the order 1,
    // 0, 2.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return _layers[static_cast<std::size_t>(a)].pass < _layers[static_cast<std::size_t>(b)].pass;
    });
    return order;
}

NBRect NBGLMultiBlend::GetDOD(NBRenderer*, int input, NBRect rect)
{
    if (input < 0 || input >= static_cast<int>(_layers.size()) || !_layers[static_cast<std::size_t>(input)].set)
        return NBRectNull();
    // A stencil or mask layer adds nothing where nothing lies below it.
    return NBBlendKeepsBackgroundDomain(_layers[static_cast<std::size_t>(input)].op) ? NBRectNull() : rect;
}

NBRect NBGLMultiBlend::GetROI(NBRenderer*, int input, NBRect rect)
{
    if (input < 0 || input >= static_cast<int>(_layers.size()) || !_layers[static_cast<std::size_t>(input)].set)
        return NBRectNull();
    return rect;
}

int NBGLMultiBlend::RenderTile(NBTile* tile)
{
    const std::vector<int> order = GetOrder();
    const float gamma = GetGamma();
    // A transparent pixel laid over with a finite opacity and no blending
    // gamma leaves what is below exactly as it was: skipped (most of a
    // frame of small layers).
    const bool linear = gamma == 1.0f || !(gamma > 0.0f);
    if (linear) {
        // Layer by layer over pieces of a row, the normal blend on SIMD
        // lanes; a piece is written once every layer is read there.
        constexpr int kPiece = 64;
        alignas(16) NBVec4f acc[kPiece];
        const NBRect r = tile->rect;
        for (int y = r.y0; y < r.y1; ++y) {
            NBVec4f* out = tile->OutputRow(y);
            for (int x0 = r.x0; x0 < r.x1; x0 += kPiece) {
                // The last piece may be short: a width of 150 is done as 64, 64 and 22.
                const int n = std::min(kPiece, r.x1 - x0);
                std::fill(acc, acc + n, NBVec4f{});
                for (int i : order) {
                    const Layer& l = _layers[static_cast<std::size_t>(i)];
                    // A NaN or infinite opacity times a transparent pixel is NaN, not zero, so
                    // such a layer goes through NBBlendPixel instead of the shortcuts.
                    const bool over = l.op == kNBBlendOver && std::isfinite(l.opacity);
                    const bool has = i < tile->numInputs && tile->input[i];
                    // An absent layer changes nothing under over. Other operators still run with a
                    // transparent pixel, since a mask, for one, can remove what lies below.
                    if (over && !has)
                        continue;
                    // The input's first pixel matches the tile's top left corner, and its stride
                    // may differ from the tile's width.
                    const NBVec4f* in =
                        has ? tile->input[i] + static_cast<long>(y - r.y0) * tile->inputStride[i] + (x0 - r.x0) : nullptr;
                    if (over) {
                        nblanes::OverRow(acc, in, l.opacity, n);
                        continue;
                    }
                    for (int k = 0; k < n; ++k)
                        acc[k] = NBBlendPixel(l.op, acc[k], has ? in[k] : NBVec4f{}, l.opacity, gamma);
                }
                std::copy(acc, acc + n, out + (x0 - r.x0));
            }
        }
        return 0;
    }
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        NBVec4f acc{};
        for (int i : order) {
            const Layer& l = _layers[static_cast<std::size_t>(i)];
            const NBVec4f p = nbpixel::same(tile, i, x, y);
            if (linear && l.op == kNBBlendOver && p.x == 0.0f && p.y == 0.0f && p.z == 0.0f && p.w == 0.0f &&
                std::isfinite(l.opacity))
                continue;
            acc = NBBlendPixel(l.op, acc, p, l.opacity, gamma);
        }
        out = acc;
    });
    return 0;
}
