#pragma once

// One change of every setting a simple camera's world-to-film matrix reads,
// for the tests that check the kept matrix (and the hashes made from it)
// follows each of them.

#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <functional>
#include <vector>

namespace testsupport {

struct CameraSettingEdit {
    const char* name;
    std::function<void(VxSimpleCamera&)> edit;
    /// False for a setting that is read but cannot move the matrix.
    bool changesFilmMatrix = true;
};

inline std::vector<CameraSettingEdit> cameraFilmSettingEdits()
{
    using V = KWVector3<double>;
    KWMatrix44Tmpl<double> parent;
    parent.leftTranslate(5, -3, 2);
    return {
        {"translation", [](VxSimpleCamera& c) { c.setTranslation(V(10, -20, 300)); }},
        {"rotation", [](VxSimpleCamera& c) { c.setEulerRotation(V(10, 20, 30)); }},
        {"parentTransform", [parent](VxSimpleCamera& c) { c.setParentTransform(parent); }},
        {"scale", [](VxSimpleCamera& c) { c.setScale(2); }},
        {"angleOfView", [](VxSimpleCamera& c) { c.setAngleOfView(60); }},
        {"nearPlane", [](VxSimpleCamera& c) { c.setNearPlane(5); }},
        // Read, but the depth row is rescaled so that film depth does not
        // depend on it: the matrix is rebuilt and comes out the same.
        {"farPlane", [](VxSimpleCamera& c) { c.setFarPlane(500); }, false},
        {"filmback", [](VxSimpleCamera& c) { c.setFilmback(KWVector2<double>(16, 9)); }},
        {"pixelAspectRatio", [](VxSimpleCamera& c) { c.setPixelAspectRatio(2); }},
        {"cameraModel", [](VxSimpleCamera& c) { c.setCameraModel(kCameraModelViewpoint); }},
        {"convertToModel", [](VxSimpleCamera& c) { c.convertToModel(kCameraModelViewpoint); }},
        {"set", [](VxSimpleCamera& c) {
             VxSimpleCamera other;
             other.setAngleOfView(20);
             c.set(&other);
         }},
        {"assignment", [](VxSimpleCamera& c) {
             VxSimpleCamera other;
             other.setNearPlane(3);
             c = other;
         }},
    };
}

} // namespace testsupport
