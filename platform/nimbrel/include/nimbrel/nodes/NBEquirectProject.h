#pragma once

#include <nimbrel/core/NBNode.h>

/// What a perspective view of an equirectangular image needs. The view
/// looks along +z before the rotation (rows of a 3 x 3 matrix); the
/// frustum (left, right, bottom, top, near, far) gives the image plane at
/// near; when its width is 0 the two angles (horizontal and vertical field
/// of view, degrees) give it instead.
struct NB_EXPORT NBEquirectProjectParams {
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float angles[2] = {90.0f, 60.0f};
    bool flipY = false;
    float frustum[6] = {0, 0, 0, 0, 1, 1000};
    int width = 0;   ///< output size in pixels
    int height = 0;
    int texWidth = 0; ///< the equirectangular input's size
    int texHeight = 0;
    bool wrap = true;
    /// Four groups of four floats carried for the caller; the projection
    /// here does not read them.
    float groups[4][4] = {};
};

/// The perspective view of input 0 (an equirectangular image over (0, 0,
/// texWidth, texHeight)) over (0, 0, width, height): pixel (x, y) looks
/// through the image-plane point (l + (x + 0.5) / W (r - l), t - (y + 0.5) /
/// H (t - b), near) (rows counted upwards with flipY), turned by the
/// rotation, and reads the input there (`NBSampleEquirect`).
class NB_EXPORT NBEquirectProject : public NBNode {
public:
    explicit NBEquirectProject(const NBEquirectProjectParams& params);
    const NBEquirectProjectParams& GetParams() const { return _p; }
    /// The turned view direction of pixel (x, y).
    void Direction(int x, int y, double* dx, double* dy, double* dz) const;
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBEquirectProject"; }

private:
    NBEquirectProjectParams _p;
};

NB_EXPORT NBRef<NBNode> NewEquirectProjectNode(const NBEquirectProjectParams& params, NBNode* input);
/// The distance from the eye to an image plane `width` pixels wide seen
/// under `degrees`: (width / 2) / tan(degrees / 2).
NB_EXPORT double computeDistanceToEquirectImagePlane(double width, double degrees);
