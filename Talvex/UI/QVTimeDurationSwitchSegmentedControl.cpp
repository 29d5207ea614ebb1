/*
 * Runs a one-segment switch that mirrors the toolbar module's state. The cell holds both images,
 * and updateStateImage copies the fitting one into segment 0, so it has to run again whenever the
 * toolbar's state changes. Setting the module before initializeStateImages makes the first picture
 * match the toolbar.
 */
#include <Talvex/UI/QVTimeDurationSwitchSegmentedControl.h>

#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVToolbarModule.h>

#include <typeinfo>

QVTimeDurationSwitchSegmentedControl::QVTimeDurationSwitchSegmentedControl(const ui::Rect& frame)
    : WGSegmentedControl(1, frame)
{
}

std::shared_ptr<WGSegmentedCell> QVTimeDurationSwitchSegmentedControl::makeCell() const
{
    // The switch's own cell, for this class only: a subclass gets the kit's.
    if (typeid(*this) != typeid(QVTimeDurationSwitchSegmentedControl))
        return WGSegmentedControl::makeCell();
    auto made = std::make_shared<QVTimeDurationSwitchCell>();
    // Hands over the module known at this point; setToolbarModule passes later ones to the
    // existing cell.
    made->setToolbarModule(_toolbarModule);
    return made;
}

QVTimeDurationSwitchCell* QVTimeDurationSwitchSegmentedControl::switchCell()
{
    // The cast gives null when a subclass uses another cell type, so callers check the result.
    return dynamic_cast<QVTimeDurationSwitchCell*>(&cell());
}

void QVTimeDurationSwitchSegmentedControl::setToolbarModule(QVToolbarModule* module)
{
    _toolbarModule = module;
    if (QVTimeDurationSwitchCell* c = switchCell())
        c->setToolbarModule(module);
}

void QVTimeDurationSwitchSegmentedControl::initializeStateImages()
{
    QVTimeDurationSwitchCell* c = switchCell();
    if (!c)
        return;
    c->initializeStateImages();
    const ui::Size size = c->cellSize();
    const ui::Rect at = frame();
    // The origin stays and only the size changes. This comes before bounds() is read below, so
    // that the tracking area gets the new size.
    setFrame(ui::Rect(at.minX(), at.minY(), size.width, size.height));
    segment(0).width = size.width;
    // Tag 0 means no area has been added yet. Dropping the old area lets this method run
    // repeatedly without piling them up.
    if (_trackingTag)
        removeTrackingArea(_trackingTag);
    _trackingTag = addTrackingArea(bounds(), ui::kTrackMouseEnteredAndExited);
    updateStateImage();
}

namespace {
const ui::Image& noImage()
{
    // Static because the accessors return references, which must outlive the call.
    static const ui::Image none;
    return none;
}
} // namespace

const ui::Image& QVTimeDurationSwitchSegmentedControl::currentTimeStateImage()
{
    QVTimeDurationSwitchCell* c = switchCell();
    return c ? c->currentTimeStateImage() : noImage();
}

const ui::Image& QVTimeDurationSwitchSegmentedControl::durationStateImage()
{
    QVTimeDurationSwitchCell* c = switchCell();
    return c ? c->durationStateImage() : noImage();
}

const ui::Image& QVTimeDurationSwitchSegmentedControl::stateImage()
{
    QVTimeDurationSwitchCell* c = switchCell();
    return c ? c->stateImage() : noImage();
}

void QVTimeDurationSwitchSegmentedControl::updateStateImage()
{
    Segment& s = segment(0);
    // Tested here as well as in the cell, so that the name is right even when switchCell() is null
    // and the image is the empty one.
    const bool current = !_toolbarModule || _toolbarModule->isDisplayingCurrentTime();
    s.imageName = current ? kCurrentTimeStateImage : kDurationStateImage;
    s.image = stateImage();
    setNeedsDisplay();
}

void QVTimeDurationSwitchSegmentedControl::mouseEntered(const ui::Event&) { _mouseIn = true; }

void QVTimeDurationSwitchSegmentedControl::mouseExited(const ui::Event&) { _mouseIn = false; }

void QVTimeDurationSwitchSegmentedControl::mouseDown(const ui::Event&) { setNeedsDisplay(); }

void QVTimeDurationSwitchSegmentedControl::mouseUp(const ui::Event&)
{
    // A release after the pointer has left finds the flag cleared and toggles nothing.
    if (_mouseIn && _toolbarModule)
        _toolbarModule->toggleTimeDisplay();
    setNeedsDisplay();
}
