#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/Shading/YDNode.h>

#include <cstdint>

/// The shader input of one clip plane: the float vec4 "clipPlane_%d"
/// (a, b, c, d) with the plane's number. Records are made on demand, never
/// move and never die, so a program keeps reading the plane it was built for.
class VX_EXPORT VxClipPlaneInfo {
public:
    explicit VxClipPlaneInfo(std::int32_t number);
    VxClipPlaneInfo(const VxClipPlaneInfo&) = delete;
    VxClipPlaneInfo& operator=(const VxClipPlaneInfo&) = delete;

    /// The record of plane N, made (with every missing one below it) when
    /// missing. Safe from any thread: render workers set planes up while
    /// program builds read them.
    /// @throws KWBadIndexException for a negative number.
    static VxClipPlaneInfo& get(std::int32_t number);

    std::int32_t number;
    Tintwork::Uniform plane;
};
