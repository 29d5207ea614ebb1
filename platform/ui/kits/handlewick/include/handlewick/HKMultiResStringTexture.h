#pragma once

// A label in GL overlays that follows the backing scale: the text is drawn
// with the interface's painter into a texture at the pixels per point of
// the view it is drawn in, again only when the text or the scale changes.

#include <handlewick/HandlewickExport.h>

#include <ui/TextStyle.h>

#include <memory>
#include <string>

class RSDrawableTexture;

class HK_EXPORT HKMultiResStringTexture {
public:
    explicit HKMultiResStringTexture(const ui::TextAttributes& attrs, const std::string& text = std::string());
    ~HKMultiResStringTexture();
    HKMultiResStringTexture(const HKMultiResStringTexture&) = delete;
    HKMultiResStringTexture& operator=(const HKMultiResStringTexture&) = delete;

    const std::string& string() const { return _text; }
    /// Changes the text (measured at once, drawn at the next draw).
    void setString(const std::string& text);
    const ui::TextAttributes& attributes() const { return _attrs; }

    /// The label's size in points: the text's with a point of room round it
    /// (0 × 0 for no text, or without a back-end that measures text).
    double width() const { return _width; }
    double height() const { return _height; }

    /// Draws the label with its lower-left corner at (x, y) in view pixels,
    /// at the current backing scale.
    void draw(double x, double y);
    /// The backing scale the texture was last drawn for (0 before any).
    double drawnScale() const { return _drawnScale; }
    /// How many times the text has been drawn into the texture.
    int redraws() const { return _redraws; }
    const RSDrawableTexture* texture() const { return _texture.get(); }

private:
    ui::TextAttributes _attrs;
    std::string _text;
    double _width = 0, _height = 0;
    std::unique_ptr<RSDrawableTexture> _texture;
    std::string _drawnText;
    double _drawnScale = 0;
    int _redraws = 0;
};

/// A label texture of the text with these attributes.
HK_EXPORT std::shared_ptr<HKMultiResStringTexture> HKMakeStringTexture(const std::string& text,
                                                                       const ui::TextAttributes& attrs);
