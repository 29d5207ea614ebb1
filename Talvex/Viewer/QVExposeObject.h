#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>

#include <cstdint>

/// A rectangle of expose's layout: left, right, top, bottom in a y-up
/// space (top above bottom).
struct QVExposeRect {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

    float width() const { return right - left; }
    float height() const { return top - bottom; }
    bool contains(float x, float y) const { return left <= x && x <= right && bottom <= y && y <= top; }
};

/// One object listed by expose: where it stands on the canvas, the tile the
/// layout gives it, and the transforms the animation runs between.
struct QV_EXPORT QVExposeObject {
    std::uint32_t objectID = 0;
    /// Layout scratch rectangle (view coordinates).
    QVExposeRect workRect;
    /// The object's tile in the finished layout (view coordinates).
    QVExposeRect tileRect;
    /// The object's own place on the canvas (view coordinates).
    QVExposeRect startRect;
    /// The object's bounds in its own coordinates: left x, right x + width,
    /// top y + height, bottom y.
    QVExposeRect boundsRect;
    /// Position in the listing; hit checks report index + 1.
    std::int32_t index = 0;
    bool highlighted = false;
    /// Root of the object's own picture in expose's world; the animation
    /// sets its transform.
    KWPtr<VxSceneObject> sceneObject;
    /// Shows the object where it stands (animation start) and in its tile (end).
    KWMatrix44Tmpl<double> ownTransform;
    KWMatrix44Tmpl<double> tileTransform;
};
