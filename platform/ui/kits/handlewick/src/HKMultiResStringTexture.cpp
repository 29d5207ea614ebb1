/*
 * Holds a styled string, measures it when it is set and draws it through a texture that is
 * refilled only when the text or the backing scale has changed.
 */
#include <handlewick/HKMultiResStringTexture.h>

#include <handlewick/HKOnScreenControl.h>
#include <handlewick/HKTextTexture.h>

#include <rasterine/Context.h>
#include <rasterine/RSDrawableTexture.h>

#include <ui/Image.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>

HKMultiResStringTexture::HKMultiResStringTexture(const ui::TextAttributes& attrs, const std::string& text) : _attrs(attrs)
{
    setString(text);
}

HKMultiResStringTexture::~HKMultiResStringTexture() = default;

void HKMultiResStringTexture::setString(const std::string& text)
{
    // Text that has no width yet is measured again even if unchanged, so a failed measurement is
    // retried on the next call.
    if (text == _text && (_width > 0 || text.empty()))
        return;
    _text = text;
    _width = _height = 0;
    if (text.empty())
        return;
    ui::TextMetrics metrics;
    // The one-pixel image just supplies a painter to measure with; if painting fails, the size
    // stays 0.
    ui::Image probe(1, 1, 1.0);
    if (ui::paintIntoImage(probe, [&](ui::Painter& p) { metrics = p.measureText(text, _attrs); })) {
        // The room HKDrawStringIntoTexture leaves round the text.
        _width = metrics.width + 2.0;
        _height = metrics.height() + 2.0;
    }
}

void HKMultiResStringTexture::draw(double x, double y)
{
    if (_text.empty() || !Rasterine::currentContext())
        return;
    const double s = HKGetBackingScaleFactor() > 0 ? HKGetBackingScaleFactor() : 1.0;
    // Created at the first draw, after the check for a current context.
    if (!_texture)
        _texture = std::make_unique<RSDrawableTexture>(256, 64);
    // The scale counts as well as the text, so a move to a display of another scale renders the
    // string afresh.
    if (_text != _drawnText || s != _drawnScale) {
        HKDrawStringIntoTexture(*_texture, _text, _attrs, s);
        _drawnText = _text;
        _drawnScale = s;
        ++_redraws;
    }
    _texture->drawAtOrigin(x, y);
}

std::shared_ptr<HKMultiResStringTexture> HKMakeStringTexture(const std::string& text, const ui::TextAttributes& attrs)
{
    return std::make_shared<HKMultiResStringTexture>(attrs, text);
}
