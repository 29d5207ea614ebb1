#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <memory>

class TXTextObject;

/// What a glyph-attribute node builder records for a caller that draws the
/// glyphs itself: where the image stands (matrixA up to the image, matrixB
/// the four-corner part, matrixC the inverse of the cache scale), the
/// image's key, its colour and attribute, and the glyph.
struct TX_EXPORT TXNimbrelGlyph {
    unsigned inputIndex = 0;
    KWMatrix44Tmpl<double> matrixA;
    KWMatrix44Tmpl<double> matrixB;
    KWMatrix44Tmpl<double> matrixC;
    KWHash128 key;
    KWColor color;
    unsigned attribute = 0;
    /// The attribute is filled by a texture that exists.
    bool hasTexture = false;
    std::shared_ptr<TXTextObject> source;
    bool enabled = false;
    bool inAtlas = false;
};

/// How the face builder paints a glyph: whether its colour is animated, the
/// face colour and the identifiers of its colour space and of the working
/// space.
struct TX_EXPORT TXTextObjectRenderProperties {
    bool colorAnimated = false;
    KWColor faceColor;
    int colorSpaceID = 0;
    int workingSpaceID = 0;
};
