#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWShared.h>

class KWHashWriteStream;

namespace Tintwork {
class Node;
template <class N> class VarT;
} // namespace Tintwork

/// The part of an image filter that acts inside the solid renderer's shading
/// program instead of on pixels. It has no count of its own: a
/// KWPtr<VxMaterialFilter> shares the count of the filter it is part of.
class VX_EXPORT VxMaterialFilter : public virtual KWShared_base {
public:
    ~VxMaterialFilter() override;
    /// Adds the filter's identity to the hash of the program that uses it.
    virtual void writeHash(KWHashWriteStream& stream) = 0;
    /// The shading expression of `color` filtered, for the filter at
    /// position `index` of the program.
    virtual Tintwork::VarT<Tintwork::Node> eval(int index, const Tintwork::VarT<Tintwork::Node>& color) const = 0;
    /// Sets the uniforms of the filter at position `index` in the current
    /// context.
    virtual void setUniforms(int index) const = 0;
};
