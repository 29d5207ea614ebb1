#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWString.h>

#include <memory>

class TXTextStyle;

/// The process's text style manager: holds the default style that new
/// layers, inputs and runs copy when they have no style.
///
/// Made once, on the first getInstance from any thread. Its default style
/// takes the font manager's default font; when that font is missing it takes
/// the default system font.
class TX_EXPORT TXTextStyleManager {
public:
    static TXTextStyleManager* getInstance();
    const std::shared_ptr<TXTextStyle>& getDefaultStyle() const { return _defaultStyle; }

    /// The font a new layer's first style gets.
    static KWString getDefaultFontName();

private:
    TXTextStyleManager();
    std::shared_ptr<TXTextStyle> _defaultStyle;
};
