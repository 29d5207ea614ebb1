#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Fonts/QVCoreTextTypeface.h>

#include <cstdint>

class TXCoreTextFont;

/// The face the text framework's font manager files: a core face with a
/// font ID that owns its TXCoreTextFont (made from the font ID and the
/// PostScript name; deleted with the face).
class TX_EXPORT TXCoreTextTypeface : public QVCoreTextTypeface {
public:
    TXCoreTextTypeface(const KWString& styleName, const KWString& postScriptName, std::uint32_t fontID,
                       QVFontFamily* family);
    ~TXCoreTextTypeface() override;

    TXCoreTextFont* getCoreTextFont() const { return coreTextFont; }

private:
    TXCoreTextFont* coreTextFont;
};
