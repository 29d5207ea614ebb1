#include <paneline/QVViewControllerGroup.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <ui/Painter.h>
#include <ui/View.h>

#include <algorithm>

namespace {

/// Flags of channels the inspector does not show: hidden, and hidden in the
/// inspector and HUD for the moment.
constexpr std::uint64_t kHiddenFlags = 0x2 | 0x400000;

} // namespace

QVViewController* QVViewControllerGroup::augmentUIWithChan(QVChannelBase* channel, YNBuildContext* context)
{
    if (!channel || !context)
        return nullptr;
    std::unique_ptr<QVViewController> row;
    const std::string named = QVControllerClasses::classNameForChannel(channel);
    if (!named.empty())
        row = QVControllerClasses::create(named, channel, context);
    if (!row)
        row = context->parameterControllerForChan(channel);
    if (!row)
        return nullptr;
    QVViewController* made = row.get();
    const bool hidden = channel->testFlag(kHiddenFlags);
    if (hidden && row->view()) {
        // Kept out of the stack until the channel is shown.
        row->view()->setHidden(true);
        ui::View* own = view();
        addController(std::move(row), false);
        if (own)
            own->addSubview(made->sharedView());
        return made;
    }
    addController(std::move(row), true);
    return made;
}

QVViewController* QVViewControllerGroup::augmentUIWithFolder(QVChannelBase* folder, YNBuildContext* context)
{
    auto* children = dynamic_cast<QVChannelFolder*>(folder);
    if (!children)
        return nullptr;
    // A channel hidden for the moment (0x400000) gets its row, hidden, so
    // that it can be shown again; a hidden channel (0x2) gets none, and in a
    // HUD neither does one its class does not offer there.
    const bool hud = context && context->isHUD();
    QVViewController* first = nullptr;
    for (QVChannelBase* child : children->getChildren())
        if (!child->testFlag(kQVChannelFlagHidden) && (!hud || child->testFlag(kQVChannelFlagInHUD)))
            if (QVViewController* made = augmentUIWithChan(child, context); made && !first)
                first = made;
    return first;
}

void QVViewControllerGroup::restack()
{
    if (!view())
        return;
    double y = 0;
    double bottom = 0;
    double width = view()->frame().width();
    for (const auto& child : controllers()) {
        ui::View* row = child->view();
        if (!row || row->superview() != view())
            continue;
        if (row->isHidden())
            continue;
        const ui::Rect frame = row->frame();
        // A row shifted by offsetY keeps its shift; the next row's place
        // does not move with it.
        const double top = y + child->stackOffsetY();
        row->setFrame(ui::Rect(frame.minX(), top, frame.width(), frame.height()));
        y += frame.height();
        bottom = std::max(bottom, top + frame.height());
        width = std::max(width, frame.width());
    }
    bottom = std::max(bottom, y);
    const ui::Rect mine = view()->frame();
    const double delta = bottom - mine.height();
    view()->setFrame(ui::Rect(mine.minX(), mine.minY(), width, bottom));
    _viewHeight = bottom;
    if (delta != 0 && parentController())
        parentController()->resizedSubview(this, delta);
}

void QVViewControllerGroup::updateHideShowState()
{
    bool changed = false;
    for (const auto& child : controllers()) {
        if (auto* group = dynamic_cast<QVViewControllerGroup*>(child.get()))
            group->updateHideShowState();
        QVChannelBase* channel = child->channel();
        ui::View* row = child->view();
        if (!channel || !row || channel == this->channel())
            continue;
        const bool hide = channel->testFlag(kHiddenFlags);
        if (row->isHidden() != hide) {
            row->setHidden(hide);
            changed = true;
        }
    }
    if (changed)
        restack();
}

namespace {

/// The tint behind a highlighted row's controls.
class RowHighlightView final : public ui::View {
public:
    using ui::View::View;
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        // The kit's selection blue, see-through.
        painter.setFillColor(ui::Color::rgb(0.2, 0.4, 0.75, 0.35));
        painter.fillRect(bounds());
    }
};

RowHighlightView* highlightOf(const QVViewController& row)
{
    if (const ui::View* v = row.view())
        for (const auto& sub : v->subviews())
            if (auto* h = dynamic_cast<RowHighlightView*>(sub.get()))
                return h;
    return nullptr;
}

void removeHighlights(QVViewController& controller)
{
    for (const auto& child : controller.controllers()) {
        if (RowHighlightView* h = highlightOf(*child))
            h->removeFromSuperview();
        removeHighlights(*child);
    }
}

} // namespace

bool QVViewControllerGroup::isRowHighlighted(const QVViewController& row) { return highlightOf(row) != nullptr; }

bool QVViewControllerGroup::highlightChannel(const QVChannelBase* channel)
{
    removeHighlights(*this);
    QVViewController* row = channel ? getControllerForChan(channel) : nullptr;
    ui::View* v = row ? row->view() : nullptr;
    if (!v)
        return false;
    // Behind the row's own views: the tint first, the others again after it.
    const std::vector<std::shared_ptr<ui::View>> above = v->subviews();
    v->addSubview(std::make_shared<RowHighlightView>(v->bounds()));
    for (const auto& sub : above)
        v->addSubview(sub);
    v->setNeedsDisplay();
    return true;
}

void QVViewControllerGroup::update()
{
    QVViewController::update();
}

void QVViewControllerGroup::notify(std::uint32_t flags)
{
    QVViewController::notify(flags);
}

void QVViewControllerGroup::resizedSubview(QVViewController* controller, double deltaY)
{
    if (!view() || deltaY == 0.0)
        return;
    // The rows below the one that changed move by as much (it may tell us
    // before or after it changed its own frame).
    ui::View* changed = controller ? controller->view() : nullptr;
    // A hidden row takes no room in the stack: its size changing moves
    // nothing and leaves the group as tall as it was. (It stands at the y of
    // the row that follows it, so moving "the rows below" would move every
    // row after that one and leave that one where it was, under the next.)
    if (changed && changed->superview() == view() && changed->isHidden())
        return;
    if (changed && changed->superview() == view()) {
        const double top = changed->frame().minY();
        for (const auto& child : controllers()) {
            ui::View* row = child->view();
            if (!row || row == changed || row->superview() != view() || row->frame().minY() <= top)
                continue;
            const ui::Rect f = row->frame();
            row->setFrame(ui::Rect(f.minX(), f.minY() + deltaY, f.width(), f.height()));
        }
    }
    QVViewController::resizedSubview(controller, deltaY);
}

void QVViewControllerGroup::twiddle()
{
    if (_collapsed)
        return;
    for (const auto& child : controllers())
        if (child->channel() && dynamic_cast<QVChannelFolder*>(child->channel()))
            child->twiddle();
}
