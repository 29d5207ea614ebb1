#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageFilter.h>

class QVEffect;
class QVFxFilter;

/// The renderer filter that applies one effect to its input source. The
/// effect is not owned (its scene node owns it); the filter keeps its own
/// copy of the render parameters, whose current time is the time every
/// question to the effect is asked at.
///
/// Levels of pixel-transform support: an effect that is not a plug-in
/// filter renders untransformed (0); a plug-in filter renders any transform
/// (6) while its effect is pixel independent, else what its plug-in states.
///
/// One filter is pulled by one thread at a time: getNimbrel writes the
/// copy's colour settings.
class QV_EXPORT QVVxFilter : public VxImageFilter {
public:
    /// No effect, default parameters, not in film space.
    QVVxFilter();
    /// The flag is stored; the image space is left as the renderer's default
    /// (setFilmSpace sets it).
    QVVxFilter(QVEffect* effect, const QVRenderParams& params, bool filmSpace);
    ~QVVxFilter() override;

    // --- The renderer's operations this filter answers, in slot order ----------------

    /// A new filter of the same class for the same effect, with a copy of the
    /// parameters and the same film-space flag, sharing the input and taking
    /// the priority.
    KWPtr<VxImageSource> clone() const override;
    /// The effect's bounds joined with the input's boundary (either alone
    /// when the other is empty or unknown); always true.
    /// @throws KWNullPointerException without an input.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    /// The plug-in's filtered-edges flag for a plug-in filter; else false.
    bool filteredEdges() override;
    using VxImageFilter::filteredEdges;
    /// 0 without an effect or for an effect that is not a plug-in filter;
    /// for a plug-in filter 6 while the effect is pixel independent, else the
    /// plug-in's level.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// Takes the agent's working colour space and blending gamma into the
    /// copied parameters, then asks the effect for its node over the input.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageFilter::getNimbrel;
    /// The input's estimate.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;
    /// The input's source at `time`; with `flag` clear, a fresh filter of the
    /// effect for that time over it when the effect makes one.
    /// @throws KWNullPointerException without an input.
    KWPtr<VxImageSource> getSourceAtTime(CMTime time, bool flag, const QVRenderParams& parameters) override;

    // --- Not virtual ---------------------------------------------------------------------

    /// Stores the flag; the image space becomes film space (2) when set,
    /// object space (1) when clear.
    void setFilmSpace(bool filmSpace);
    bool getFilmSpace() const { return _filmSpace; }
    QVEffect* getEffect() const { return _effect; }
    const QVRenderParams& getParams() const { return _params; }

protected:
    /// The effect as a plug-in filter, or null.
    QVFxFilter* plugInFilter() const;
    /// The level of this class (the rule above), for the subclass.
    int filterPixelTransformSupport() const;
    /// clone's second half: the input and the priority of this filter.
    void copyInto(QVVxFilter& copy) const;

    QVEffect* _effect = nullptr;
    bool _filmSpace = false;
    QVRenderParams _params;
};
