#pragma once

#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/YDNode.h>

#include <cstdint>

class KWHashWriteStream;

/// The uniforms of one band of the outline materials, shared by all of them:
/// the band's end position ("position_N", a float) and its colour
/// ("color_N", a vec4).
class VX_EXPORT VxOutlineInfo {
public:
    explicit VxOutlineInfo(std::int32_t band);

    /// The info of a band, made on first use and kept for the process; any
    /// thread may ask.
    static VxOutlineInfo* get(std::int32_t band);

    Tintwork::Uniform position;
    Tintwork::Uniform color;
};

/// A material that colours a solid in bands along world z: up to each
/// band's position the band's colour, neighbouring bands meeting over one
/// and a half pixels, transparent above the last band. Drawn unlit and
/// flattened onto its local plane z = 0.
class VX_EXPORT VxOutlineMaterial : public VxMaterial {
public:
    VxOutlineMaterial();
    ~VxOutlineMaterial() override;

    /// The band count and "bands ".
    void printMaterialDetails(std::ostream& out, int indent) const override;
    /// The hash of writeHash's items: materials of one band count share
    /// their programs.
    KWHash128 getHash() const override;
    KWPtr<Tintwork::Program> makeProgram(const VxContext& context) override;
    /// Never opaque: the surface fades out above the last band.
    bool isOpaque(const VxTextureEvaluator* evaluator) const override;
    void writeHash(KWHashWriteStream& out) const;

    static VxOutlineInfo* getInfo(std::int32_t band) { return VxOutlineInfo::get(band); }

    std::int32_t bandCount = 1;
};
