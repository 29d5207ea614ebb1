#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXGlyphMetrics.h>
#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXTextureGlyph.h>

#include <Talvex/Shapes/QVVectorShape.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWString.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRef.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <mutex>
#include <string>

class KWBitmap;
class RSTexture;
class TXCoreTextFont;
template <class T> class KWMatrix44Tmpl;
class TXFont;

class TXGlyph;

/// What drawing one glyph image takes: the request, the font, the stroke,
/// the image rectangle in pixels relative to the glyph origin (y up), the
/// pivot, the margin, the scale, the glyph's metrics at it, the kind of
/// pixels and the font's name (the key of the drawing's font map).
struct TX_EXPORT TXCGRenderParams {
    TXGlyphRequest request;
    std::uint32_t fontID = 0;
    double size = 0.0;
    bool outline = false;
    double lineWidth = 1.0;
    KWRect<double> bitmapRect{0, 0, -1, -1};
    double pivotX = 0.0;
    double margin = 0.0;
    std::uint16_t glyph = 0;
    KWMatrix33Tmpl<double> transform;
    TXGlyphMetrics metrics;
    bool rgba = false;
    std::uint32_t reserved = 0;
    KWString fontName;
};

/// Sizes the image of a glyph of a TXCoreTextFont: the glyph's box at the
/// size and transform grown by the margin (2 pixels with `pad`, else 0),
/// starting at the rounded box x when that is negative, else at the margin
/// left of the origin; `pivotX` is the box's middle from there. An outline
/// grows by the stroke width times the scale on every side. Under a
/// transform an image larger than the largest texture shrinks the
/// transform's diagonal by steps of 0.9 (in place) until it fits; the size
/// is then clamped to the largest texture. `glyph16` is the glyph's index.
TX_EXPORT void TXGetGlyphBitmapInfo(const TXGlyph* glyph, const TXCoreTextFont* font, double size, bool outline,
                                    double outlineWidth, KWRect<double>& rect, double& pivotX,
                                    KWMatrix33Tmpl<double>* transform, TXGlyphMetrics& metrics, double& margin,
                                    unsigned short& glyph16, bool pad);

/// Draws the glyph the parameters name into a bitmap of their rectangle's
/// (truncated) size, top row first: one coverage byte a pixel, or white
/// premultiplied RGBA for `rgba` (in `space`). `*pixels` is the caller's
/// buffer (rows of width, or width × 4, bytes), or null: a buffer is then
/// allocated with malloc and handed back, to be freed with free. Nothing
/// without `pixels`; a rectangle of negative size sets `*pixels` to null; a
/// buffer this call could not make leaves it null. The font is found by
/// name in one map of the whole process, made on first use of a name and
/// kept. A colour glyph's strike has a box of its own: with `strikeRect`
/// given and no buffer of the caller's, the bitmap covers that box instead
/// and it is written there. True when the glyph put pixels down (a space,
/// or a font that cannot be read, leaves the bitmap clear and answers false).
TX_EXPORT bool TXDrawGlyphToBitmap(const TXCGRenderParams& params, const KWColorSpaceHandle& space, void** pixels,
                                   KWRect<double>* strikeRect = nullptr);
/// TXGetGlyphBitmapInfo into rect and pivotX, then the drawing above of
/// parameters made from the arguments and the sizing (their request a
/// default one). With `pixels` null it only sizes.
TX_EXPORT bool TXDrawGlyphToBitmap(const TXGlyph* glyph, const TXCoreTextFont* font, unsigned int fontID, double size,
                                   bool outline, double outlineWidth, const KWColorSpaceHandle& space, void** pixels,
                                   KWRect<double>& rect, double& pivotX, KWMatrix33Tmpl<double>* transform, bool rgba,
                                   bool pad);

/// The glyph object of one glyph of a TXCoreTextFont: the glyph ID, the
/// character it was made for and its font. Its metrics per request are
/// TXGetGlyphBitmapInfo's sizing with the 2-pixel margin: the image
/// rectangle, the pivot and the (possibly reduced) scale.
///
/// The vector shape base holds the glyph's outline at the path size (1000
/// points, y up) as closed quadratic paths and, after `init`, their
/// triangles, which the curve shader draws at any size and transform.
///
/// Threads: glyphs are shared by every render thread using the font.
/// `init` and `getGlyphPaths` build the outline under the glyph's own lock,
/// once; the triangles are read only after `init` has returned on the
/// reading thread, and are never changed after it.
class TX_EXPORT TXCoreTextGlyph : public TXTextureGlyph, public QVVectorShape {
public:
    /// `font` must be a TXCoreTextFont (null otherwise is kept as none).
    /// Glyphs of scalable faces without colour glyphs tessellate their
    /// outline (the outline-shape flag).
    TXCoreTextGlyph(std::uint16_t glyphID, std::uint16_t character, TXFont* font);
    ~TXCoreTextGlyph() override;

    std::uint16_t getGlyphID() const { return glyphID; }
    std::uint16_t getCharacter() const { return character; }
    TXCoreTextFont* getFont() const { return font; }
    /// Whether the glyph tessellates its outline (set when it is made).
    bool isOutlineShape() const { return outlineShape; }

    void getBounds(KWRect<double>* out, const TXGlyphRequest& request) override;
    /// x: the middle of the glyph's box from the origin (half its width
    /// for a box reaching left of the origin), as the sizing gives it; y: 0.
    void getPivot(double* x, double* y, const TXGlyphRequest& request) override;
    double getAdvanceWidth(const TXGlyphRequest& request) override;
    KWMatrix33Tmpl<double> getTransform(const TXGlyphRequest& request) override;
    /// The request's x and y scale (its transform's diagonal), (1, 1) for a
    /// request without a transform.
    static std::pair<double, double> getStratifiedTextureScale(const TXGlyphRequest& request);

    /// Sizes the image for the request into rect and gives what drawing it
    /// takes. A scale whose image would pass the largest texture side is
    /// reduced in place by steps of 0.9 (the request is const, its matrix is
    /// not).
    TXCGRenderParams getBitmapRenderParams(const TXGlyphRequest& request, KWRect<double>* rect);
    /// The glyph drawn for the request: one coverage byte a pixel (grey), or
    /// premultiplied RGBA for an rgba request, top row first, covering the
    /// request's image rectangle (written to rect when given). Empty when
    /// the glyph has nothing to draw. The metrics-cache flag fills the cache
    /// from the drawing; images are not cached here.
    std::shared_ptr<KWBitmap> getBitmap(KWRect<double>* rect, const TXGlyphRequest& request, bool useMetricsCache,
                                        bool useImageCache);
    /// The glyph drawn for the request straight into an image-processing
    /// bitmap over (0, 0, width, height) of its image rectangle (written to
    /// rect when given): RGBA bytes for an rgba request, else one coverage
    /// byte a pixel, top row first. Empty when the rectangle has a negative
    /// side.
    NBRef<NBBitmap> getNBBitmap(const TXGlyphRequest& request, KWRect<double>* rect);
    /// The glyph drawn for the request with the given kind of pixels (one
    /// alpha byte a texel, or RGBA) and always the 2-pixel margin (the
    /// request's own margin is not read) as a rectangle texture of the
    /// calling thread's GL context, kept in the render cache's textures
    /// under (virtualScreen, the key of the request with the margin): a
    /// glyph seen again is neither drawn nor uploaded again. rect receives
    /// the image rectangle (the metrics rectangle of getBounds but for a
    /// colour strike, which has a box of its own); flag is
    /// set to false; matrix and context are not read. Empty without a
    /// context or when the glyph has nothing to draw (nothing is cached
    /// then). A colour strike's texture is made afresh each time, as its
    /// bitmap is.
    std::shared_ptr<RSTexture> getTexture(KWRect<double>* rect, const TXGlyphRequest& request, bool& flag,
                                          KWMatrix44Tmpl<double>& matrix, int virtualScreen, bool rgba,
                                          void* context);
    /// The number of glyph textures uploaded in this process (each cache
    /// miss of getTexture that made one).
    static unsigned textureUploads();

    /// The largest side of a glyph image.
    static constexpr double kMaxImageSide = 16384.0;

    /// Builds the outline once from the path font's glyph (cubics become
    /// quadratics, touching contours are cleaned up), then tessellates it;
    /// the argument is not used. A failure of either step is written to
    /// standard error and leaves `pathValid` false for good (the shape then
    /// holds no triangles to draw). Later calls return at once.
    void init(unsigned int unused = 0);
    /// Builds the outline straight from the font's path elements instead
    /// (no clean-up, joints of quadratics smoothed); nothing when the shape
    /// already has paths. The argument is not used.
    void getGlyphPaths(unsigned int unused = 0);
    /// The start of the shape's paths.
    Paths::iterator begin() override;
    /// False once building or tessellating the outline failed.
    std::atomic<bool> pathValid{true};
    /// Whether `init` has run to its end.
    bool isInitialized() const { return _initialized.load(std::memory_order_acquire); }

    /// The key of the request's metrics and images: glyph, font ID, face ID,
    /// size, stroke, margin, the six affine values of the scale, the kind of
    /// pixels and their colour space.
    KWHash128 getCacheHashKey(const TXGlyphRequest& request) const;
    /// The cached metrics for the request, made and cached on a miss.
    std::shared_ptr<const TXTextureGlyphRep> getGlyphRep(const TXGlyphRequest& request);
    /// New metrics for the request, owned by the caller.
    TXTextureGlyphRep* makeTextureGlyphRep(const TXGlyphRequest& request) const;

private:
    // A rep of the request's values with the sized rectangle and pivot.
    TXTextureGlyphRep* makeRep(const TXGlyphRequest& request, const KWRect<double>& bounds, double pivotX) const;
    // The outline through the glyph outline builder (under _outlineMutex).
    void buildOutline();
    // The direct builder's steps (under _outlineMutex): a new path at a
    // move, a line (never of zero length), a quadratic (mended or smoothed).
    void ctQuadraticNewPathProc();
    void ctQuadraticLineProc(const KWVector2<float>& from, const KWVector2<float>& to);
    void ctQuadraticCurveProc(const KWVector2<float>& start, const KWVector2<float>& control, const KWVector2<float>& end);
    // The message's tail: the character's low byte, " (", the font's name, ")".
    std::string describe() const;

    std::mutex _outlineMutex;
    std::atomic<bool> _initialized{false};
    std::uint16_t glyphID;
    std::uint16_t character;
    TXCoreTextFont* font;
    bool outlineShape = false;
};
