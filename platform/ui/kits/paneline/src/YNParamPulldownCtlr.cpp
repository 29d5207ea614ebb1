/*
 * Gives a parameter row a pull-down: a triangle drawn on hover, whose press pops up a menu with a
 * reset item and the row's own items. The reset item targets the face view, which forwards the
 * command to the controller. The controller then resets through a label controller when it finds
 * one, else through the row's performEdit(). Hover goes the other way, from the controller's
 * tracking callbacks to the face.
 */
#include <paneline/YNParamPulldownCtlr.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVLabeledParamController.h>

#include <paramlink/QVChannelBase.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <functional>

namespace {

/// The pull-down's face: a small downward triangle, shown while the pointer
/// is over it (the row stays plain otherwise); a press pops the parameter
/// menu up, whose items come back here.
class PnParamPulldownView final : public ui::View {
public:
    // The face holds a plain pointer to its controller and does not own it, so the controller must
    // outlive any event the face handles.
    explicit PnParamPulldownView(YNParamPulldownCtlr* owner) : _owner(owner) {}
    void mouseDown(const ui::Event&) override { _owner->popUpParameterMenu(); }
    void setHovered(bool on)
    {
        // Redraws happen on a real change of hover state, not on repeated events.
        if (_hovered == on)
            return;
        _hovered = on;
        setNeedsDisplay();
    }
    bool respondsToCommand(const std::string& name) const override { return name == "resetParameter:"; }
    bool perform(const std::string& name, void* sender) override
    {
        if (name != "resetParameter:")
            return ui::View::perform(name, sender);
        _owner->resetParameter();
        return true;
    }
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        if (!_hovered)
            return;
        const ui::Rect b = bounds();
        const ui::Point c{b.minX() + b.width() / 2, b.minY() + b.height() / 2};
        painter.setFillColor(ui::Color::white(0.6));
        // The corners are offsets from the centre: a 16 by 20 face at the origin has c = (8, 10)
        // and corners (4.5, 8), (11.5, 8) and (8, 12.5).
        painter.fill(ui::Path().moveTo({c.x - 3.5, c.y - 2}).lineTo({c.x + 3.5, c.y - 2}).lineTo({c.x, c.y + 2.5}).close());
    }

private:
    YNParamPulldownCtlr* _owner;
    bool _hovered = false;
};

} // namespace

YNParamPulldownCtlr::YNParamPulldownCtlr(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    setView(std::make_shared<PnParamPulldownView>(this));
    enableViewTrackingArea(this);
}

void YNParamPulldownCtlr::resizeColumnsLabelWidth(double, double)
{
    // The pull-down keeps its width at the right end of its row, whatever
    // the columns become.
    ui::View* face = view();
    ui::View* row = face ? face->superview() : nullptr;
    if (!row)
        return;
    const ui::Rect b = row->bounds();
    // The frame is in the row's own coordinates, flush with its right edge and as tall as the row.
    const ui::Rect placed(b.maxX() - defaultWidth(), b.minY(), defaultWidth(), b.height());
    if (face->frame() != placed)
        face->setFrame(placed);
}

void YNParamPulldownCtlr::mouseEntered(const ui::Event&)
{
    if (auto* face = dynamic_cast<PnParamPulldownView*>(view()))
        face->setHovered(true);
}

void YNParamPulldownCtlr::mouseExited(const ui::Event&)
{
    if (auto* face = dynamic_cast<PnParamPulldownView*>(view()))
        face->setHovered(false);
}

YNParamPulldownCtlr::~YNParamPulldownCtlr() = default;

QVChanLabelController* YNParamPulldownCtlr::resetDelegate() const
{
    // A delegate set explicitly ends the search before it starts.
    if (_resetDelegate)
        return _resetDelegate;
    // The label of the row the pull-down sits in (or of a row above it):
    // a labelled row's own, else a label of the row's channel among its rows.
    std::function<QVChanLabelController*(QVViewController&)> labelIn = [&](QVViewController& c) -> QVChanLabelController* {
        // Depth first: each child is tested before its own children, and a label for another
        // channel is passed over though its children are still searched. The std::function type
        // lets the lambda call itself by name.
        for (const auto& child : c.controllers()) {
            if (auto* label = dynamic_cast<QVChanLabelController*>(child.get()); label && label->channel() == channel())
                return label;
            if (QVChanLabelController* below = labelIn(*child))
                return below;
        }
        return nullptr;
    };
    // The walk goes outwards, so the nearest ancestor with a label wins. A labelled row's own
    // label is taken without comparing channels, unlike one found by labelIn.
    for (QVViewController* up = parentController(); up; up = up->parentController()) {
        if (auto* row = dynamic_cast<QVLabeledParamController*>(up); row && row->labelController())
            return row->labelController();
        if (QVChanLabelController* label = labelIn(*up))
            return label;
    }
    return nullptr;
}

std::shared_ptr<ui::Menu> YNParamPulldownCtlr::parameterMenu()
{
    auto menu = std::make_shared<ui::Menu>();
    menu->addItem("Reset Parameter", "resetParameter:").setTarget(view());
    if (QVViewController* row = parentController()) {
        // Collected in a separate menu first, so that the separator appears only when the row adds
        // something.
        ui::Menu own;
        row->addCustomItemsToParameterPulldown(own);
        if (!own.items().empty())
            menu->addItem(ui::MenuItem::separator());
        for (const auto& item : own.items())
            menu->addItem(item);
    }
    return menu;
}

void YNParamPulldownCtlr::popUpParameterMenu()
{
    // Held in a member so the menu outlives this call; it is stored even when there is no window
    // to show it in.
    _lastMenu = parameterMenu();
    ui::Window* w = view() ? view()->window() : nullptr;
    if (!w)
        return;
    const ui::Rect frame = view()->convertRectToWindow(view()->bounds());
    // The popup point is the face's minX and maxY, converted to window coordinates.
    w->application().backend().popUpContextMenu(_lastMenu, *w, ui::Point{frame.minX(), frame.maxY()});
}

void YNParamPulldownCtlr::resetParameter()
{
    if (QVChanLabelController* d = resetDelegate()) {
        d->resetChannel(channel());
        return;
    }
    // Without a parent the controller edits through itself. In the edit, willBeModified() precedes
    // reset(), so the channel is told while it still has its old value.
    QVViewController* row = parentController() ? parentController() : this;
    row->performEdit([](QVChannelBase* c) {
        c->willBeModified(1);
        c->reset();
    });
}

void addPulldownControllerToController(QVViewController* controller, QVChannelBase* channel, YNBuildContext* context)
{
    // The row takes ownership of the new pull-down; a null controller adds nothing.
    if (controller)
        controller->addDecoration(std::make_unique<YNParamPulldownCtlr>(channel, context),
                                  YNParamPulldownCtlr::defaultWidth());
}
