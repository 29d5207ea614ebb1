#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QVDocument;
class TXTextLayout;
class TXTextStyle;
namespace ui {
struct Font;
}

/// What the canvas answers a font chooser with while text is edited: the
/// font and drop shadow of each selected text layer's selection, and the
/// chooser's changes written back into every selected text layer (font and
/// size; the drop shadow). The chooser itself (ours: there is no system
/// font panel) converts the attributes it is given.
namespace TXTextInteraction {

/// A drop shadow as a chooser sees it: colour (sRGB), offset and blur.
struct Shadow {
    float red = 0, green = 0, blue = 0, alpha = 1;
    double dx = 0, dy = 0;
    double blur = 0;
};

/// The attributes of a selection: the font (empty name: none) and the
/// shadow when the style's drop shadow is on.
struct Attributes {
    std::string fontName;
    double size = 0;
    std::optional<Shadow> shadow;
};

/// The chooser's modes: face, size, collection and the shadow effect.
inline constexpr std::uint32_t kValidModes = 0x1007;
inline constexpr std::uint32_t validModesForFontPanel() { return kValidModes; }

TXUI_EXPORT std::optional<Shadow> shadowForStyle(const std::shared_ptr<TXTextStyle>& style, const CMTime& time);
/// The font a style names (its face's name, at the style's size at time);
/// false, attributes untouched, without a style, a face or a face name.
TXUI_EXPORT bool fontForStyle(const std::shared_ptr<TXTextStyle>& style, const CMTime& time, Attributes& attributes);
/// The font of layer's selection, or temporaryFont (the viewer's, when it
/// lends one) where the style names none; its drop shadow when on.
TXUI_EXPORT Attributes getSelectedTextAttributes(TXTextLayout& layer, const CMTime& time,
                                                 const ui::Font* temporaryFont = nullptr);
/// Fills style's drop shadow from shadow (YES), or switches the drop
/// shadow of layer's insertion style off (NO).
TXUI_EXPORT bool setDropShadowChannels(const std::optional<Shadow>& shadow, const CMTime& time,
                                       const std::shared_ptr<TXTextStyle>& style, TXTextLayout& layer);

/// The chooser's conversion of a selection's attributes.
using Converter = std::function<Attributes(const Attributes&)>;
/// The new shadow onto every selected text layer's selection; posts 8
/// (nothing at all without a selected text layer).
TXUI_EXPORT void changeAttributes(QVDocument& document, const Converter& convertAttributes);
/// The new font and size onto every selected text layer's selection; posts
/// 8 (nothing at all without a selected text layer).
TXUI_EXPORT void changeFont(QVDocument& document, const Converter& convert);

} // namespace TXTextInteraction
