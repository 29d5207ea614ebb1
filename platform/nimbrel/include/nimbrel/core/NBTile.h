#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBVec.h>
#include <nimbrel/region/NBRect.h>

class NBRenderer;

/// One piece of a CPU render: the node fills the output pixels of `rect`.
/// Pixels are NBVec4f (premultiplied RGBA floats); strides count pixels.
/// Input i's pointer addresses the input's pixel at (rect.x0, rect.y0): pixel
/// (x, y) of input i is input[i][(y - rect.y0) * inputStride[i] + (x - rect.x0)],
/// reachable wherever the node's `GetROI` asked for; `inputRect[i]` is the
/// whole region held for the input (pixels outside the input's domain read
/// as transparent). Use `InputPixel` to address a pixel by position.
struct NB_EXPORT NBTile {
    static constexpr int kMaxInputs = 16;

    NBRect rect;
    NBVec4f* output = nullptr;
    int outputStride = 0;
    float* depth = nullptr; ///< optional depth output, one float a pixel
    int depthStride = 0;
    int numInputs = 0;
    const NBVec4f* input[kMaxInputs] = {};
    int inputStride[kMaxInputs] = {};
    NBRect inputRect[kMaxInputs] = {};
    /// Domain of definition of each input (as rendered).
    NBRect inputDOD[kMaxInputs] = {};
    NBRenderer* renderer = nullptr;

    NBRenderer* Renderer() const { return renderer; }
    NBVec4f* OutputRow(int y) const { return output + static_cast<long>(y - rect.y0) * outputStride; }
    // Defined here so that tile paths reading inputs pixel by pixel inline
    // them.
    /// Whether (x, y) lies in the region held for input i.
    bool HasInputPixel(int i, int x, int y) const
    {
        if (i < 0 || i >= numInputs || !input[i])
            return false;
        const NBRect& r = inputRect[i];
        return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
    }
    /// Input i's pixel at (x, y), or transparent outside the region held.
    NBVec4f InputPixel(int i, int x, int y) const
    {
        if (!HasInputPixel(i, x, y))
            return NBVec4f{};
        return input[i][static_cast<long>(y - rect.y0) * inputStride[i] + (x - rect.x0)];
    }
    /// Input i's row y as a pointer to its pixel at column rect.x0.
    const NBVec4f* InputRow(int i, int y) const { return input[i] + static_cast<long>(y - rect.y0) * inputStride[i]; }
};
