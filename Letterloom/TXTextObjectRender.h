#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXMipmapCache.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageSource.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <memory>
#include <mutex>

class TXCachedMipmap;
class TXTextObject;

class TXTextObjectRender;

/// The render object of a glyph for the parameters (the curve shader's,
/// which derives from the standard one, comes with it at text quality 6).
TX_EXPORT KWPtr<TXTextObjectRender> makeTextObjectRender(const std::shared_ptr<TXTextObject>& glyph,
                                                       QVRenderParams& params);

/// The standard source of one glyph attribute: the glyph's image from its
/// text object at the scale the agent's pixel transform needs (a bitmap on
/// the processor, a texture on GL), placed at its pixel rectangle and
/// painted in the attribute's colour when asked; at best text quality with
/// sharp text, a process-wide mipmap chain of the glyph sampled
/// anisotropically under the whole pixel transform.
///
/// Threads: pulls run on render threads, several at a time. The mipmap
/// look-up, build and insertion happen under one process-wide lock, always
/// taken after the glyph's layer lock (the glyph is synchronised under that
/// lock while the mipmap lock is held), so a pull holding the layer lock
/// never waits on a pull that waits for it.
class TX_EXPORT TXTextObjectRender : public VxImageSource {
public:
    TXTextObjectRender(std::shared_ptr<TXTextObject> textObject, const QVRenderParams& params);
    ~TXTextObjectRender() override;

    KWPtr<VxImageSource> clone() const override;
    bool filteredEdges() override { return true; }
    using VxImageSource::filteredEdges;
    /// 0 with a fixed scale; at quality 6: 6 on the mipmap path, else 1;
    /// quality 2: 1; quality 0 (or any other): 0.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    void fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters) override;
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// 0: glyph images live in caches outside the renderer's estimate.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    /// The mipmap path (called by getNimbrel only).
    NBRef<NBNode> getNimbrelBestMode(VxAgent& agent);
    /// Whether the curve shader should draw the glyph for the transform.
    bool useCurveShader(const KWMatrix44Tmpl<double>& transform) const;
    /// Whether the parameters take this source down the mipmap path.
    bool usesBestMode() const;

    /// The process's chains of glyph mipmaps and what they were built for.
    static TXMipmapCache& getMipmapCache();
    /// The chain cached under `key` (now the most recently used) and what it
    /// was built for; null when there is none.
    static std::shared_ptr<TXCachedMipmap> getCachedMipmap(const KWHash128& key,
                                                          TXMipmapCache::Info* info = nullptr);
    /// Caches `mipmap` under `key` with what it was built for (an existing
    /// entry is replaced and charged again).
    static void cacheMipmap(std::shared_ptr<TXCachedMipmap> mipmap, const KWHash128& key,
                            const TXMipmapCache::Info& info);

    bool colorGlyph = false;
    bool strokeOutline = false;
    double strokeWidth = 1.0;
    bool applyDropShadowScale = false;
    bool applyGlowScale = false;
    bool disableBestMode = false;
    QVRenderParams params;
    /// The attribute colour (straight), white in the parameters' working
    /// colour space until a source builder sets it.
    KWColor color;
    std::shared_ptr<TXTextObject> textObject;
    bool colorize = false;
    /// The render of a drop shadow; its colour baked into the cached image.
    bool dropShadow = false;
    bool colorBaked = false;
    /// A blur sits on top of this render.
    bool blurred = false;

    /// The fraction of a pixel where an affine pixel transform puts the
    /// glyph's origin, in 1/64 pixels (FreeType's own steps); (0, 0) for a
    /// projective one. The glyph is drawn at that phase, so what is left to
    /// place it is a move by whole pixels, which resamples nothing.
    static KWVector2<double> subpixelPhase(const KWMatrix44Tmpl<double>& m);

    /// Whether m neither turns, skews, mirrors nor projects and scales x
    /// and y alike: such a glyph is drawn at its pixels even where the
    /// mipmap road would take it.
    static bool isUprightAtOneScale(const KWMatrix44Tmpl<double>& m);

    /// The map from a pixel (u, v), v down, of the chain's level to level
    /// 0's, level 0 standing over levelZero (its rectangle at its scale);
    /// the identity for level 0.
    static KWMatrix44Tmpl<double> levelToLevelZero(const TXCachedMipmap& mipmap, int level,
                                                   const KWRect<double>& levelZero);

    /// How many chains the mipmap path built in this process (for tests).
    static unsigned mipmapBuilds();

protected:
    /// Gives a clone this render's settings and image space.
    void copySettingsTo(TXTextObjectRender& copy) const;

private:
    static std::mutex _mipmapDataMutex;
};
