/*
 * Draws the frame image over the whole view, then a fill whose width is the Value channel's share
 * of the area inside a one unit border.
 */
#include "QVAudioBHGraphValueBar.h"

#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <paramlink/QVChannelDouble.h>

#include <ui/Painter.h>

#include <cmath>

QVAudioBHGraphValueBar::~QVAudioBHGraphValueBar() = default;

void QVAudioBHGraphValueBar::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    (void)dirty;
    if (!behavior() || !scene())
        return;
    const ui::Rect bounds = this->bounds();
    drawUpright(painter, graphImage("M_AudioBehaviorGraph_OutputChannel"), bounds);
    drawValue(painter, bounds.insetBy(1, 1));
}

void QVAudioBHGraphValueBar::drawValue(ui::Painter& painter, const ui::Rect& bar)
{
    QVAudioBehavior* b = behavior();
    QVScene* s = scene();
    if (!b || !s)
        return;
    const double value = b->getValueChannel().getValueAsDouble(s->getCurrentTime());
    // A NaN or infinite value would give the fill rectangle an unusable width, so only the empty
    // frame shows. Otherwise 0.25 in a bar 100 wide fills 25.
    if (!std::isfinite(value))
        return;
    drawUpright(painter, graphImage("M_AudioBehaviorGraph_OutputFill_HUD_Normal"),
                ui::Rect(bar.minX(), bar.minY(), bar.width() * value, bar.height()));
}
