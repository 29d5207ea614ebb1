/*
 * Sets a frame camera up for one of six axis-aligned views and brings it back there on request.
 * Construction and reset() both go through resetRotation(), which turns the type into a turn about
 * a single axis, keeps the resulting quaternion as the default and applies it; isModified() later
 * compares the live rotation with that kept copy.
 */
#include <Talvex/CompositorObject/QVOrthoCamera.h>

#include <kernwell/KWException.h>

#include <numbers>

QVOrthoCamera::QVOrthoCamera(int type, const KWVector2<double>& size) : _cameraType(type), _size(size)
{
    setCameraModel(kCameraModelFrame);
    setAngleOfView(0);
    setFilmback(size);
    resetRotation();
}

QVOrthoCamera::~QVOrthoCamera() = default;

void QVOrthoCamera::resetRotation()
{
    constexpr double half = std::numbers::pi / 2;
    double x = 0, y = 0;
    switch (_cameraType) {
    case 2: y = -half; break;
    case 3: y = half; break;
    case 4: x = -half; break;
    case 5: x = half; break;
    case 6: break;
    case 7: y = std::numbers::pi; break;
    default: kwAbortImpl("Talvex/CompositorObject/QVOrthoCamera", __LINE__, "cameraType");
    }
    // One axis each: the order of the axes does not change the rotation.
    _defaultRotation = KWQuat<double>();
    _defaultRotation.setEulerAngles(x, y, 0, kRotationOrderZXY);
    setRotation(_defaultRotation);
}

void QVOrthoCamera::reset()
{
    setCameraModel(kCameraModelFrame);
    setAngleOfView(0);
    resetRotation();
    setTranslation(KWVector3<double>(0, 0, 0));
    setFilmback(_size);
}

bool QVOrthoCamera::isModified() const
{
    KWQuat<double> q;
    getRotation(&q);
    // The comparison is exact, with no tolerance, so even a tiny orbit counts as a modification.
    return q.w != _defaultRotation.w || q.x != _defaultRotation.x || q.y != _defaultRotation.y ||
           q.z != _defaultRotation.z;
}
