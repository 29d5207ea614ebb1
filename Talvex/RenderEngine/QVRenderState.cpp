/*
 * Builds the render state, with the eye matrix derived from a camera.
 */
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxCamera.h>

QVRenderState::QVRenderState() = default;

QVRenderState::QVRenderState(const CMTime& t) : time(t) {}

void QVRenderState::setEyeMatrix(const VxCamera* camera)
{
    eyeMatrixSet = true;
    eyeMatrix = camera->localToWorldMatrix();
    if (camera->getCameraModel() == kCameraModelViewpoint) {
        const double d = camera->getFocalDistance();
        if (d != 0) {
            // Moves the origin d along the negative local z axis. This must precede the scaling
            // below: with d = 10 and scale 2 the shift stays 10, not 20.
            for (int r = 0; r < 4; ++r)
                eyeMatrix(r, 3) += -d * eyeMatrix(r, 2);
        }
    }
    const double s = camera->getScale();
    if (s != 1) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                eyeMatrix(r, c) *= s;
    }
}
