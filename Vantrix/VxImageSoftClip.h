#pragma once

#include <Vantrix/VxImageProjectionFilter.h>
#include <Vantrix/VxMaterialFilter.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

namespace Tintwork {
class Uniform;
} // namespace Tintwork

/// Fades its input along a direction of world space: invisible before
/// `begin`, fully visible beyond `end`, with a transition shaped by
/// `falloffExponent` between. Works on pixels as a filter and, as a material
/// filter, per fragment inside the solid renderer's shading programs.
class VX_EXPORT VxImageSoftClip : public VxImageProjectionFilter, public VxMaterialFilter {
public:
    VxImageSoftClip();
    VxImageSoftClip(const KWVector3<double>& begin, const KWVector3<double>& end, double exponent);
    ~VxImageSoftClip() override;

    // Source and filter slots.
    KWPtr<VxImageSource> clone() const override;
    /// The projection's answer (the input's).
    bool filteredEdges() override;
    /// With `deep`, the input's deep answer.
    bool filteredEdges(bool deep) override;
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// False: the clip is meant in world space.
    bool applyInFilmSpace() const override;
    /// This object's material-filter part, sharing its count.
    KWPtr<VxMaterialFilter> materialFilter() override;

    // Material-filter slots.
    void writeHash(KWHashWriteStream& stream) override;
    Tintwork::VarT<Tintwork::Node> eval(int index, const Tintwork::VarT<Tintwork::Node>& color) const override;
    /// Entry `index` of the soft-clip table, and the uniforms of that
    /// position in the current context's uniform data, get the plane
    /// (n, −n·begin), the end n·end − n·begin and the exponent, n the unit
    /// direction from begin to end (a distance within 1e-7 of zero counts as
    /// length 1).
    void setUniforms(int index) const override;

    /// The shading uniform node of position `index`: 0 the plane, 1 the
    /// end, 2 the exponent (the same node for every program).
    static Tintwork::VarT<Tintwork::Node> shadingUniform(int index, int which);

private:
    /// The uniform nodes of position index, one set per position for the
    /// process.
    static const Tintwork::Uniform& softClipUniform(int index, int which);

public:

    void copyFrom(const VxImageSoftClip* other);

    /// Maps a pixel (x, y, 0, 1) to homogeneous coordinates whose x / w is
    /// 0 at `begin` and 1 at `end`; row 1 holds a linear approximation.
    /// @throws KWDivideByZeroException for a singular pixel transform.
    KWMatrix44Tmpl<double> getClipMatrix(VxAgent& agent);
    /// Where the agent's extent lies against the fade.
    void getDisposition(VxAgent& agent, bool* before, bool* inside, bool* beyond, KWMatrix44Tmpl<double>* clip);

    /// The points lie in the own space of the projecting group the agent's
    /// layer is in (where the agent has one), not in world space.
    bool inGroupSpace = false;
    KWVector3<double> begin{0.0, 0.0, 0.0};
    KWVector3<double> end{0.0, 0.0, 0.0};
    double falloffExponent = 1.0;
};
