#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxSimpleCamera.h>

/// The camera of a viewer's orthographic views (view kinds 2 to 7: left,
/// right, top, bottom, front, back). Each kind has a fixed default rotation;
/// the user may orbit the camera away from it and reset it. A frame camera
/// with an angle of view of 0, its filmback the size it was made for.
class QV_EXPORT QVOrthoCamera : public VxSimpleCamera {
public:
    /// type is 2 to 7; size is the filmback (the scene's frame size).
    QVOrthoCamera(int type, const KWVector2<double>& size);
    ~QVOrthoCamera() override;

    /// The default rotation of the type becomes the camera's rotation. Any
    /// type outside 2 to 7 aborts.
    virtual void resetRotation();
    /// Frame model, angle of view 0, the default rotation, translation at
    /// the origin and the filmback of construction.
    virtual void reset();
    /// True while any component of the rotation differs from the default
    /// rotation; translation and filmback do not count.
    virtual bool isModified() const;

    int getCameraType() const { return _cameraType; }
    const KWQuat<double>& getDefaultRotation() const { return _defaultRotation; }
    /// The size the camera was made for (its filmback after reset).
    const KWVector2<double>& getSize() const { return _size; }
    void setSize(const KWVector2<double>& size) { _size = size; }

private:
    KWQuat<double> _defaultRotation;
    int _cameraType;
    KWVector2<double> _size;
};
