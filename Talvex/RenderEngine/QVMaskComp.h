#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/TalvexFwd.h>

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/core/NBVec.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVRenderParams;

/// The renderer filter that cuts an element's image (its input) with the
/// element's masks. It renders every mask that is active at the render time
/// once, keeping one image and one record (how it combines) per mask, in
/// mask-list order. Pulled, it walks the records from the last mask (the
/// bottom of the stack) to the first: the first mask met starts the
/// coverage (NbMaskCompFirstPass), every further one adds, subtracts,
/// replaces or intersects it, and NbMaskElem multiplies the element's image
/// by the result. Crops are kept as polygons and applied only where they
/// change pixels; the element's own crop is handed up to the agent.
class QV_EXPORT QVMaskComp : public VxImageFilter {
public:
    /// How one mask image combines with those below it.
    struct MaskRecord {
        /// 0 add, 1 subtract, 2 replace, 3 intersect, 4 add.
        std::int32_t blendMode = 0;
        /// The mask value is the luminance of the mask image.
        bool luminance = false;
        bool invert = false;
        /// 0 red, 1 green, 2 blue, 3 alpha, 4 luminance.
        std::int32_t colorChannel = 3;
        /// Loaded before the mask image is pulled (a shape's own transform).
        KWMatrix44Tmpl<double> transform;
        float opacity = 1.0f;
    };

    QVMaskComp();
    ~QVMaskComp() override;

    /// True.
    bool filteredEdges() override;
    using VxImageSource::filteredEdges;
    /// 6.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The input's node cut by the masks (see the class comment); none
    /// without an input node, an empty node when no mask image is left.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// The input's estimate plus every mask image's.
    std::uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    /// The weights a mask pixel's lanes take for a colour channel: one lane
    /// at 1 for red, green, blue and alpha, (0.30, 0.59, 0.11, 0) for
    /// luminance (4); channels outside 0–4 act as alpha.
    static NBVec4f channelWeights(std::int32_t colorChannel);

    /// Replaces the owned copy of the render parameters.
    virtual void setRenderParams(const QVRenderParams& params);

    /// Renders the masks active at the render time and records how each
    /// combines. A shape whose opacity is within 1e-5 of zero is left out,
    /// as are masks that render nothing. Blend modes
    /// outside 0–4 are recorded as add, colour channels outside 0–4 as
    /// alpha. The flag (the element's image is in object space) is kept.
    /// @throws KWAssertionException for a mask that is not an image node
    ///         (the masks before it stay collected).
    void setMasks(const std::vector<QVSceneNode*>& masks, bool objectSpace);
    /// Appends a mask image below the ones collected so far, combined as
    /// the record says (the record's values are taken as they are); a null
    /// image is left out.
    void addMaskImage(const KWPtr<VxImageSource>& image, const MaskRecord& record);
    /// The element whose masks these are (not owned).
    void setMaskedElement(QVElement* element) { _element = element; }
    QVElement* getMaskedElement() const { return _element; }

    const std::vector<KWPtr<VxImageSource>>& getMaskImages() const { return _maskImages; }
    const std::vector<MaskRecord>& getMaskRecords() const { return _records; }

private:
    std::unique_ptr<QVRenderParams> _params;
    std::vector<KWPtr<VxImageSource>> _maskImages;
    std::vector<MaskRecord> _records;
    QVElement* _element = nullptr;
    bool _objectSpace = false;
};
