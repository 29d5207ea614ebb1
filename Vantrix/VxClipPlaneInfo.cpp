/*
 * Hands out the shader-input record of a clip plane from one process-wide table indexed by plane
 * number, growing it on demand under a mutex.
 */
#include <Vantrix/VxClipPlaneInfo.h>

#include <kernwell/KWException.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

VxClipPlaneInfo::VxClipPlaneInfo(std::int32_t n)
    : number(n), plane(VxString(("clipPlane_" + std::to_string(n)).c_str()), Tintwork::TypeFloat,
                       Tintwork::ShapeVec4, Tintwork::ParameterDomain::scene)
{
}

VxClipPlaneInfo& VxClipPlaneInfo::get(std::int32_t n)
{
    if (n < 0)
        throw KWBadIndexException("index out of range");
    // Table and mutex are deliberately never deleted, so records stay valid even while other
    // statics are destroyed at exit.
    static auto* lock = new std::mutex();
    // Growth moves the unique_ptrs, not the records, so references handed out earlier stay good.
    static auto* planes = new std::vector<std::unique_ptr<VxClipPlaneInfo>>();
    std::lock_guard<std::mutex> guard(*lock);
    // With 2 records present, get(4) appends numbers 2, 3 and 4; a record's index thus equals its
    // number.
    while (static_cast<std::int32_t>(planes->size()) <= n)
        planes->push_back(std::make_unique<VxClipPlaneInfo>(static_cast<std::int32_t>(planes->size())));
    return *(*planes)[static_cast<std::size_t>(n)];
}
