#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/nodes/NBBitmapLoader.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

class KWBitmap;
class QVImageElement;

/// The picture of a resolution-independent page (a PDF document's) as a
/// graph source that rasterises the page only when a renderer first asks
/// for its pixels: at the scale of its pixel transform, over its domain, at
/// most 2000 pixels a side (3000 with high-quality resampling; a larger
/// domain is drawn smaller and read back scaled). Until then it holds no
/// pixels but a placeholder: the page at its own size, held with an empty
/// rectangle. Tiles of one loader on several threads rasterise once: the first
/// draws under the loader's lock, the others wait and share the page. A page
/// that cannot be drawn renders transparent.
class QV_EXPORT NBLazyPDFBitmapLoader : public NBBitmapLoader {
public:
    /// Largest rasterised side, and with high-quality resampling.
    static constexpr int kLimit = 2000;
    static constexpr int kHighQualityLimit = 3000;
    /// Drawings tried for a page that keeps failing before the loader stays
    /// empty.
    static constexpr int kMaxFailedDraws = 3;

    /// The element is not owned; the parameters are copied.
    NBLazyPDFBitmapLoader(QVImageElement* element, const QVRenderParams& params, const KWColorSpaceHandle& colorSpace);
    ~NBLazyPDFBitmapLoader() override;

    /// The page's rectangle centred on the origin, in the element's units:
    /// (-((w + 1) >> 1), -((h + 1) >> 1), (w + 1) >> 1, (h + 1) >> 1).
    void setPDFSize(int width, int height);
    /// Left, bottom, right, top.
    std::array<std::int32_t, 4> getPDFRect() const { return _pdfRect; }
    /// Maps the element's space to the loader's pixels.
    void setPixelTransform(const KWMatrix44Tmpl<double>& m) { _pixelTransform = m; }
    const KWMatrix44Tmpl<double>& getPixelTransform() const { return _pixelTransform; }

    /// The region the page is drawn over and the factors it is drawn at:
    /// a side above `limit` shrinks by limit / side (each end truncated).
    static void limitRegion(NBRect& region, double& sx, double& sy, int limit);

    /// Rasterises the page unless that was done.
    void RenderPDF();
    /// Times the page was drawn: once when it succeeds, up to
    /// kMaxFailedDraws while it fails.
    int getRasterCount() const;
    /// Whether a page drawn for the renderer is held (the placeholder is
    /// not one).
    bool hasPage() const;
    /// The page whose pixels the loader holds: from construction the
    /// placeholder, the page at its own size, which the first drawing
    /// replaces; none when the element gave no bitmap.
    std::shared_ptr<const KWBitmap> getPage() const;
    /// Set from construction until a drawing succeeds (or is given up).
    bool getNeedsRender() const;

    int RenderTile(NBTile* tile) override;
    int RenderPage(NBPage* page) override;
    /// The page's rectangle through the pixel transform (with the
    /// perspective divide), grown to whole pixels; null for inputs but 0.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBLazyPDFBitmapLoader"; }
    /// Never: the pixels come late and may be scaled.
    bool GetDirectPixels(NBRect*, const NBVec4f**, int*) override { return false; }

    /// Makes the bitmap the loader's pixels over the rectangle (its rows
    /// as they are, the loader keeping the bitmap alive); false, and nothing
    /// changed, for a bitmap the graph cannot read.
    bool fillPlaceHolder(const std::shared_ptr<KWBitmap>& bitmap, const NBRect& rect);

private:
    void rasterise();

    bool _needsRender = true;
    std::array<std::int32_t, 4> _pdfRect{0, 0, 0, 0};
    QVImageElement* _element;
    KWMatrix44Tmpl<double> _pixelTransform;
    QVRenderParams _params;
    KWColorSpaceHandle _colorSpace;
    std::shared_ptr<KWBitmap> _page;
    /// The domain the page covers (the rasterised pixels may be fewer).
    NBRect _region{0, 0, 0, 0};
    int _rasterCount = 0;
    /// Drawings that gave no page; at kMaxFailedDraws the loader gives up.
    int _failedDraws = 0;
    mutable std::mutex _lock;
};
