#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxImageSource.h>

#include <cstdint>

/// Stands beside a source while an agent pulls it for a plug-in's image
/// parameter: it answers the pixel-transform support of the render that
/// asked, and draws nothing itself. Lives for one retrieval.
class QV_EXPORT QVVxNbPixelTransformFixer : public VxImageSource {
public:
    explicit QVVxNbPixelTransformFixer(int support) : _support(support) {}
    ~QVVxNbPixelTransformFixer() override;

    int pixelTransformSupport(const VxRenderParameters&) override { return _support; }
    /// Nothing.
    NBRef<NBNode> getNimbrel(VxAgent&) override;
    /// 0.
    uint64_t estimateRenderMemory(std::set<KWHash128>&) override { return 0; }

private:
    int _support;
};
