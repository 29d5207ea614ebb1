#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix33Tmpl.h>

#include <cmtime/CMTime.h>

#include <cstdint>

class TXTextureGlyph;

/// How a glyph image is wanted: its size, whether it is stroked, the scale
/// it appears at and the kind of pixels. Glyph objects fill it (their size,
/// font and scale), glyphs size and draw from it, and it is part of every
/// glyph cache key.
///
/// The layout side names some fields differently: its "flag" is `outline`,
/// its "value" `outlineWidth`, the true flag after the font ID `pad`, its
/// CPU flag `rgba`, and the false flag after it `returnTransform`.
struct TX_EXPORT TXGlyphRequest {
    TXGlyphRequest() = default;
    /// Copies every field; an owned transform is copied into a new matrix
    /// the copy owns, a borrowed one is shared.
    TXGlyphRequest(const TXGlyphRequest& other);
    TXGlyphRequest& operator=(const TXGlyphRequest& other);
    ~TXGlyphRequest();

    /// Points the request at a matrix it does not own (freeing an owned one).
    void setBorrowedTransform(KWMatrix33Tmpl<double>* matrix);
    /// Gives the request its own diagonal scale matrix diag(sx, sy, 1).
    void setOwnedScale(double sx, double sy);

    /// Font size in points.
    double size = 0.0;
    /// Draw the glyph stroked instead of filled.
    bool outline = false;
    /// Stroke width in points.
    double outlineWidth = 1.0;
    double reserved0 = 0.0;
    double reserved1 = 0.0;
    /// The scale the glyph appears at; null is the identity.
    KWMatrix33Tmpl<double>* transform = nullptr;
    /// The font that replaces the style's font for the glyph (0: none).
    std::uint32_t faceID = 0;
    /// A margin of 2 pixels round the image.
    bool pad = true;
    /// Four-channel colour pixels (the processor's renderer) instead of one
    /// alpha channel.
    bool rgba = false;
    /// On a metrics-cache hit, copy the sized transform back into transform.
    bool returnTransform = false;
    /// The request owns transform.
    bool ownsTransform = false;
    /// The working space for colour images, linear grey otherwise.
    KWColorSpaceHandle colorSpace;
};

/// One level of a glyph's mipmap: the request it was drawn for, the render
/// time, the level's scale (by value: whoever draws the level points a copy
/// of the request at it) and the glyph it was synchronised with.
struct TX_EXPORT TXSyncedGlyphRequest {
    TXGlyphRequest request;
    CMTime time = kCMTimeZero;
    KWMatrix33Tmpl<double> transform;
    TXTextureGlyph* glyph = nullptr;
};
