#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXGlyph.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix33Tmpl.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWRect.h>

#include <cstdint>
#include <map>
#include <memory>

struct TXGlyphRequest;

/// The metrics of one glyph for one request: the image's pixel rectangle
/// relative to the glyph origin, its pivot, and the request's size, stroke
/// and (sized) scale.
struct TX_EXPORT TXTextureGlyphRep {
    KWRect<double> bounds{0, 0, -1, -1};
    double pivotX = 0.0;
    double pivotY = 0.0;
    double size = 0.0;
    double reserved0 = 0.0;
    double reserved1 = 0.0;
    bool outline = false;
    double outlineWidth = 1.0;
    KWMatrix33Tmpl<double> transform;
    std::uint32_t faceID = 0;
};

/// A glyph that can be drawn into images: it answers, per request, the
/// rectangle, pivot and advance of its image, and keeps those metrics in a
/// small cache of its own (at most 64 requests; the 65th drops the oldest
/// 32 by insertion).
///
/// Threads: glyphs are shared by every text object and render thread using
/// the font. The metrics cache is guarded by `metricsMutex`; entries are
/// shared, so a reader keeps a rep alive while another thread replaces or
/// evicts it.
class TX_EXPORT TXTextureGlyph : public TXGlyph {
public:
    TXTextureGlyph() = default;
    ~TXTextureGlyph() override;

    /// The image rectangle for the request, relative to the glyph origin.
    virtual void getBounds(KWRect<double>* out, const TXGlyphRequest& request) = 0;
    /// The glyph's pivot at the request's size.
    virtual void getPivot(double* x, double* y, const TXGlyphRequest& request) = 0;
    /// The width of the glyph's image for the request (its margin included).
    virtual double getAdvanceWidth(const TXGlyphRequest& request) = 0;
    /// The scale the image is drawn at (the request's, after sizing).
    virtual KWMatrix33Tmpl<double> getTransform(const TXGlyphRequest& request) = 0;

    /// Takes ownership of rep and files it under key (see the class comment
    /// for the trimming).
    void cacheMetrics(const KWHash128& key, TXTextureGlyphRep* rep);
    /// The rep filed under key, or null.
    std::shared_ptr<const TXTextureGlyphRep> getCachedMetrics(const KWHash128& key);
    /// The number of reps cached.
    std::size_t getNumberOfCachedMetrics();

    static constexpr int kMetricsCacheLimit = 64;
    static constexpr int kMetricsCacheTrim = 32;

private:
    struct Entry {
        std::shared_ptr<const TXTextureGlyphRep> rep;
        std::int32_t stamp = 0;
    };
    std::map<KWHash128, Entry> metricsCache;
    KWMutex metricsMutex;
    std::int32_t insertCount = 0;
};
