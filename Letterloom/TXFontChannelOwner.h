#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWString.h>

/// What a font channel asks of the object it belongs to (the text style):
/// take a font by name, and forget the face it resolved, so that it looks
/// the font up again. The channel finds its owner as its object
/// manipulator.
class TX_EXPORT TXFontChannelOwner {
public:
    virtual ~TXFontChannelOwner();
    virtual void setFont(const KWString& fontName, bool announce) = 0;
    virtual void clearCachedFontFace() = 0;
};
