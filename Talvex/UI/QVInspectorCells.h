#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGCell.h>

#include <ui/Color.h>
#include <ui/Image.h>

#include <memory>

/// An image cell drawn inside a one-point frame, optionally filled with a
/// colour or a pattern image (the pattern when one is set and the cell
/// fills with it, else the background colour); the layers list derives its
/// own cell from it.
class QV_EXPORT QVFramedImageCell : public WGImageCell {
public:
    explicit QVFramedImageCell(bool filled = false);
    ~QVFramedImageCell() override;
    std::shared_ptr<WGCell> copy() const override;

    void setFrameColor(const ui::Color& color) { _frameColor = color; }
    const ui::Color& frameColor() const { return _frameColor; }
    void setBackgroundColor(const ui::Color& color) { _backgroundColor = color; }
    const ui::Color& backgroundColor() const { return _backgroundColor; }
    void setFillWithPattern(bool on) { _filledWithPattern = on; }
    bool fillsWithPattern() const { return _filledWithPattern; }
    const ui::Image& fillPatternImage() const { return _patternImage; }
    void setFillPatternImage(const ui::Image& image) { _patternImage = image; }
    /// The shadow behind the fill (none while its alpha is 0): by default
    /// one point below it and sharp.
    const ui::Color& frameShadow() const { return _frameShadow; }
    void setFrameShadow(const ui::Color& shadow) { _frameShadow = shadow; }
    /// A shadow moved by `offset` and softened over `blurRadius` points:
    /// the blurred edge is drawn as a band that wide round the fill at
    /// half the shadow's alpha.
    void setFrameShadow(const ui::Color& shadow, const ui::Size& offset, double blurRadius)
    {
        _frameShadow = shadow;
        _frameShadowOffset = offset;
        _frameShadowBlurRadius = blurRadius > 0 ? blurRadius : 0;
    }
    const ui::Size& frameShadowOffset() const { return _frameShadowOffset; }
    double frameShadowBlurRadius() const { return _frameShadowBlurRadius; }
    bool isFilled() const { return _filled; }

    /// The thumbnail cell of the project panel's lists: the preview frame
    /// colour, a black shadow straight under the fill softened over one
    /// point, and the preview checkerboard as the fill's pattern.
    void setUpAsPreviewCell();
    /// Takes the preview background preferences: the colour, and the
    /// checkerboard exactly while the mode is the default (0). A missing
    /// colour keeps the one the cell has.
    void takePreviewBackgroundPreferences();

    /// Nothing without an image; else the fill, the frame and the image.
    void drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;

private:
    ui::Image _patternImage;
    bool _filled;
    bool _filledWithPattern = true;
    ui::Color _frameColor = ui::Color::rgb(0, 0, 0);
    ui::Color _frameShadow = ui::Color::clear();
    ui::Size _frameShadowOffset{0, 1};
    double _frameShadowBlurRadius = 0;
    ui::Color _backgroundColor = ui::Color::rgb(0, 0, 0);
};

/// A text cell in the small system font whose one line of text sits in the
/// middle of the cell's height (also while it is edited: an editor is given
/// the same adjusted frame). The media list's columns use it.
class QV_EXPORT QVCenteredTextFieldCell : public WGTextFieldCell {
public:
    QVCenteredTextFieldCell();
    ~QVCenteredTextFieldCell() override;
    std::shared_ptr<WGCell> copy() const override;

    /// The frame inset by 0 horizontally and by
    /// floor((height − line height) / 2) vertically, the line height being the
    /// font's ascent plus descent as `metrics` gives them. A frame lower than
    /// the line is returned as it is.
    static ui::Rect adjustFrameToVerticallyCenterText(const ui::Rect& frame, const ui::TextMetrics& metrics);
    /// The frame adjusted for this cell's font, measured by `painter`.
    ui::Rect adjustFrameToVerticallyCenterText(const ui::Rect& frame, const ui::Painter& painter) const;
    /// The base drawing in the adjusted frame.
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
};

/// The enable check box cell: a click leads a mixed state to off (not on),
/// off to on and on to off. The layers list derives its enable cell from it.
class QV_EXPORT QVEnableCell : public WGButtonCell {
public:
    static constexpr int kMixed = -1;
    QVEnableCell();
    ~QVEnableCell() override;
    std::shared_ptr<WGCell> copy() const override;
    /// The state a click moves to.
    int nextState() const;
    bool trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView, bool untilMouseUp) override;
};
