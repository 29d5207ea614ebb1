#include <nimbrel/nodes/NBGLMultiBlend.h>

#include <nimbrel/nodes/NBBlendOperators.h>
#include <nimbrel/nodes/NBGLBlend.h>

#include "NBPixelLoop.h"

#include <algorithm>

NBGLMultiBlend::NBGLMultiBlend() : NBNode(0, 6)
{
    OrFlags(kNBFlagPointwise);
    InitParameter(0, 9, 0, 0, 0);
    InitParameter(5, 1, 0, 0, 0);
}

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
    nbpixel::forEach(tile, [&](int x, int y, NBVec4f& out) {
        NBVec4f acc{};
        for (int i : order) {
            const Layer& l = _layers[static_cast<std::size_t>(i)];
            acc = NBBlendPixel(l.op, acc, nbpixel::same(tile, i, x, y), l.opacity, gamma);
        }
        out = acc;
    });
    return 0;
}
