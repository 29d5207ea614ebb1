#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/region/NBRect.h>

class NBRenderer;

/// What a node's GL path may do while the GL renderer draws it: the GL
/// renderer implements this; nodes call it from `Bind` and `BindTexture`.
class NB_EXPORT NBHandler {
public:
    virtual ~NBHandler();

    virtual NBRenderer* Renderer() const = 0;
    /// Routes interpolated coordinate set `set` to the pixel position, moved
    /// by (offsetX, offsetY) and mapped by `matrix` (16 floats, column-major;
    /// null = identity), in the space of the texture just bound (from
    /// `BindTexture`) or of the output (from `Bind`).
    virtual void TexCoord(int set, int offsetX, int offsetY, const float* matrix) = 0;
    /// Makes texture unit `unit` current.
    virtual void ActiveTexture(int unit, int reserved = 0) = 0;
    /// Sampling of the current unit: 0 nearest, 1 linear.
    virtual void SetFilter(int minFilter, int magFilter) = 0;
    /// Turns the current coordinate set into normalised texture coordinates.
    virtual void NormalizeTexCoord() = 0;
    /// Loads a 4x4 texture-coordinate matrix (16 floats) for the current unit.
    virtual void LoadTexMatrix(const float* matrix) = 0;
    /// Program parameter `index`.
    virtual void SetProgramLocal(int index, float x, float y, float z, float w) = 0;
    virtual void SetProgramLocalv(int index, const float* values, int count) = 0;
    /// The rectangle and coordinate offset of the texture bound to the current unit.
    virtual NBRect BoundTextureRect() const = 0;
    virtual void BoundTextureOffset(int* x, int* y) const = 0;
};
