/*
 * Holds what the Audio graph's small views share: finding the behaviour by ID, the logarithmic
 * frequency axis and a few drawing helpers. For the axis, of takes the limits, scale turns a width
 * into points per octave, and that same scale must be given to x and frequencyAt for them to be
 * inverses.
 */
#include "QVAudioBHAccessoryView.h"

#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/KWImageForResource.h>

#include <paramlink/QVChannelUint32.h>

#include <ui/Painter.h>

#include <cmath>

QVAudioBHFrequencyAxis QVAudioBHFrequencyAxis::of(const QVAudioBehavior& behavior)
{
    QVAudioBHFrequencyAxis axis;
    const double low = behavior.getLowFrequencyChannel().getSliderMin();
    const double high = behavior.getHighFrequencyChannel().getSliderMax();
    // A limit of zero or less has no logarithm and counts as 0. Limits of 32 and 8192 give l0 = 5
    // and l1 = 13.
    axis.l0 = low > 0 ? std::log2(low) : 0.0;
    axis.l1 = high > 0 ? std::log2(high) : 0.0;
    return axis;
}

double QVAudioBHFrequencyAxis::scale(double width, bool forLens) const
{
    if (l1 == l0)
        return forLens ? 0.0 : 1.0;
    // With those 8 octaves, a width of 160 gives 20 points each: x(64) is (6 − 5) × 20 = 20, and
    // frequencyAt(20) is 2^6 = 64 again.
    return width / (l1 - l0);
}

double QVAudioBHFrequencyAxis::x(double f, double s) const
{
    return f > 0 ? (std::log2(f) - l0) * s : 0.0;
}

double QVAudioBHFrequencyAxis::frequencyAt(double offset, double s) const
{
    return std::exp2(l0 + offset / s);
}

QVAudioBHAccessoryView::~QVAudioBHAccessoryView() = default;

QVScene* QVAudioBHAccessoryView::scene() const { return _pDocument ? _pDocument->getScene() : nullptr; }

void QVAudioBHAccessoryView::update() { setNeedsDisplay(); }

QVAudioBehavior* QVAudioBHAccessoryView::findBehavior(QVDocument* document, std::uint32_t id)
{
    QVScene* s = document ? document->getScene() : nullptr;
    // ID 0 means no behaviour and is not looked up.
    if (!s || id == 0)
        return nullptr;
    return dynamic_cast<QVAudioBehavior*>(s->getObject(id));
}

ui::Image QVAudioBHAccessoryView::graphImage(const std::string& name) { return KWImageForResource(name); }

ui::Rect QVAudioBHAccessoryView::integral(const ui::Rect& r)
{
    if (r.isEmpty())
        return ui::Rect();
    const double x0 = std::floor(r.minX());
    const double y0 = std::floor(r.minY());
    // The size comes from the rounded edges, not from rounding the width. Edges at 1.5 and 3.2
    // give 1 and 4, a width of 3; the rounded-up width 2 would end at 3 and cut the right side.
    return ui::Rect(x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0);
}

void QVAudioBHAccessoryView::drawUpright(ui::Painter& painter, const ui::Image& image, const ui::Rect& to,
                                         double fraction)
{
    if (image.isNull() || to.isEmpty())
        return;
    painter.drawImage(image, to, ui::Rect(), fraction, true);
}
