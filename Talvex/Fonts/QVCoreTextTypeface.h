#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Fonts/QVFontFace.h>

#include <cstdint>

/// A face with a font ID: the process-unique number by which menus and the
/// text framework name the face at run time (see QVGetNewFontID).
class QV_EXPORT QVCoreTextTypeface : public QVFontFace {
public:
    QVCoreTextTypeface(const KWString& name, const KWString& saveName, std::uint32_t fontID, QVFontFamily* family);
    ~QVCoreTextTypeface() override;

    std::uint32_t getFontID() const { return fontID; }

protected:
    std::uint32_t fontID;
};
