/*
 * Builds the inspector row around a view supplied by the plug-in. The constructor runs build,
 * which asks the plug-in object for its view, wraps it in a holder and adds the optional controls
 * beside it. From then on the holder turns the toolkit's drawing and mouse events into calls on
 * the plug-in's view. Colours and rectangles travel back through a canvas that writes to the row's
 * painter.
 */
#include <Talvex/Effects/FxFilter/ui/QVExtendaCustomParameterController.h>

#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>

#include <extenda/FxPlugIn.h>
#include <paneline/YNAnimController.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>
#include <paramlink/QVChannel.h>
#include <Talvex/Application/QVObjectManipulator.h>

#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/View.h>

namespace {

/// The plug-in view's canvas: the row's painter, clipped to the view.
class PainterCanvas : public FxCustomViewCanvas {
public:
    explicit PainterCanvas(ui::Painter& painter) : _painter(painter) {}
    void fillRect(double x, double y, double width, double height, double red, double green, double blue,
                  double alpha) override
    {
        _painter.setFillColor(ui::Color::rgb(red, green, blue, alpha));
        _painter.fillRect(ui::Rect(x, y, width, height));
    }
    void strokeRect(double x, double y, double width, double height, double lineWidth, double red, double green,
                    double blue, double alpha) override
    {
        _painter.setStrokeColor(ui::Color::rgb(red, green, blue, alpha));
        _painter.setLineWidth(lineWidth);
        _painter.strokeRect(ui::Rect(x, y, width, height));
    }

private:
    // Only a reference, so a canvas must not outlive the draw call that creates it on the stack.
    ui::Painter& _painter;
};

/// Holds the plug-in's view for the row, and destroys it with the row: it
/// draws the plug-in's view and hands it the presses made in it (in the
/// view's own coordinates, y down from its top).
class PlugInViewHolder : public ui::View {
public:
    // The holder takes its size from the plug-in's view once, here, and becomes the view's owner.
    explicit PlugInViewHolder(FxCustomParameterView* view)
        : ui::View(ui::Rect(0, 0, view->width(), view->height())), _view(view)
    {
    }
    ~PlugInViewHolder() override { delete _view; }

    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        // Save and restore bracket the plug-in's drawing, so its clip, colours and line width
        // don't carry over into what is painted next.
        painter.save();
        painter.clipRect(bounds());
        PainterCanvas canvas(painter);
        _view->draw(canvas);
        painter.restore();
    }
    void mouseDown(const ui::Event& e) override
    {
        const ui::Point p = local(e);
        // The plug-in's answer to the press decides who gets the rest of the gesture. If it
        // declines, this press and the following drags and release go to the base class.
        _tracking = _view->mouseDown(p.x, p.y);
        if (_tracking)
            setNeedsDisplay();
        else
            ui::View::mouseDown(e);
    }
    void mouseDragged(const ui::Event& e) override
    {
        if (!_tracking)
            return ui::View::mouseDragged(e);
        const ui::Point p = local(e);
        _view->mouseDragged(p.x, p.y);
        setNeedsDisplay();
    }
    void mouseUp(const ui::Event& e) override
    {
        if (!_tracking)
            return ui::View::mouseUp(e);
        // The gesture is over before the plug-in hears of the release, so another release without
        // a new press goes to the base class.
        _tracking = false;
        const ui::Point p = local(e);
        _view->mouseUp(p.x, p.y);
        setNeedsDisplay();
    }

private:
    /// The event's point in the plug-in's coordinates (y down from the top
    /// whichever way the view runs).
    ui::Point local(const ui::Event& e) const
    {
        const ui::Point p = convertFromWindow(e.locationInWindow);
        const ui::Rect b = bounds();
        // In a view 100 high whose y runs up, a point at y 90 is 10 from the top, so the plug-in
        // gets 10. In a flipped view the same spot already has y 10 and only the origin is
        // subtracted.
        return ui::Point{p.x - b.minX(), isFlipped() ? p.y - b.minY() : b.maxY() - p.y};
    }

    FxCustomParameterView* _view;
    bool _tracking = false;
};

void _subviewsNeedDisplay(ui::View& view)
{
    view.setNeedsDisplay();
    for (const auto& subview : view.subviews())
        _subviewsNeedDisplay(*subview);
}

} // namespace

QVExtendaCustomParameterController::QVExtendaCustomParameterController(QVChannelBase* channel, YNBuildContext* context)
    : QVExtendaCustomParameterController(channel, context, shouldDisplayAnimIndicator(), shouldDisplayReset())
{
}

// The decoration choices come in as arguments because build runs inside this constructor, when a
// derived class's part of the object doesn't exist yet. The two static functions are not virtual,
// so a derived class must pass the results of its own.
QVExtendaCustomParameterController::QVExtendaCustomParameterController(QVChannelBase* channel, YNBuildContext* context,
                                                                       bool animIndicator, bool reset)
    : QVViewControllerGroup(channel, context)
{
    build(context, animIndicator, reset);
}

QVExtendaCustomParameterController::~QVExtendaCustomParameterController() = default;

QVExtendaSharedBase* QVExtendaCustomParameterController::instanceOf(const QVChannelBase* channel)
{
    return channel ? QVExtenda_GetSharedBase(channel->getObjectManipulator()) : nullptr;
}

FxPlugIn* QVExtendaCustomParameterController::plugin() const
{
    QVExtendaSharedBase* instance = instanceOf(pChan);
    return instance ? instance->getPlugInObject() : nullptr;
}

void QVExtendaCustomParameterController::build(YNBuildContext* context, bool animIndicator, bool reset)
{
    FxPlugIn* plugIn = plugin();
    // A plug-in object is found only through a non-null channel and instance, so past this test
    // both pChan and instance can be used without further checks.
    if (!plugIn || !context)
        return;
    const std::uint64_t capabilities = plugIn->capabilities();
    const bool hud = (capabilities & kFxCapability_CustomParameterViewHUD) != 0;
    if (pChan->testFlag(0x400000))
        return;
    QVExtendaSharedBase* instance = instanceOf(pChan);
    FxCustomParameterView* view = nullptr;
    // The HUD capability is tested first, so a plug-in that reports both is asked through
    // newViewForCustomParm. That call also says whether the row is in a HUD; createViewForParm
    // takes only the parameter ID.
    if (hud) {
        instance->restartPluginXPCIfNecessary();
        view = plugIn->newViewForCustomParm(pChan->getID(), context->isHUD());
    } else if (capabilities & kFxCapability_CustomParameterView) {
        instance->restartPluginXPCIfNecessary();
        view = plugIn->createViewForParm(pChan->getID());
    }
    // Without a view the row keeps null view pointers and both masks at 0.
    if (!view)
        return;
    _customView = view;
    // The holder deletes the view when it is destroyed, so _customView is a plain alias and must
    // never be deleted here.
    _customHolder = std::make_shared<PlugInViewHolder>(view);
    const bool wantsReset = reset && !context->isHUD();
    const bool wantsAnim = animIndicator && context->shouldDisplayAnimIndicator() && !context->isHUD();
    // The row starts at the size of the plug-in's view, and each control then adds its own width.
    // With a view 200 wide and controls of, say, 20 and 16, the row ends at 236 with its height
    // unchanged.
    pView->setFrame(_customHolder->frame());
    _mask = kSizableMask;
    // Only a QVChannel can be asked whether it is keyframable; for other channel kinds the cast
    // gives null and the animation control is left out.
    const auto* animated = dynamic_cast<const QVChannel*>(pChan);
    auto widen = [this](double by) {
        const ui::Rect frame = pView->frame();
        pView->setFrame(ui::Rect(frame.minX(), frame.minY(), frame.width() + by, frame.height()));
    };
    if (wantsAnim && animated && animated->isKeyframable()) {
        widen(YNAnimController::defaultWidth());
        addAnimControllerToController(this, pChan, context);
    }
    if (wantsReset) {
        widen(YNParamPulldownCtlr::defaultWidth());
        addPulldownControllerToController(this, pChan, context);
    }
    _customMask |= kSizableMask;
    pView->addSubview(_customHolder);
}

void QVExtendaCustomParameterController::update()
{
    // Marked by hand through the whole tree, so that the plug-in's view inside the holder is
    // redrawn along with the row.
    if (pView)
        _subviewsNeedDisplay(*pView);
    // The row's animation control and reset pull-down follow the channel.
    QVViewControllerGroup::update();
}
