#include <paneline/QVChanLabelController.h>

#include <paneline/QVChanFolderController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <widgetry/WGButton.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr std::uint32_t kFoldFlagEnableButton = 0x20000;

/// The folder row a label belongs to (its parent, or the parent of a
/// compound row's heading).
QVChanFolderController* owningFolder(QVViewController* label)
{
    for (QVViewController* up = label->parentController(); up; up = up->parentController()) {
        if (auto* folder = dynamic_cast<QVChanFolderController*>(up))
            return folder;
        if (up->channel() != label->channel())
            return nullptr;
    }
    return nullptr;
}

/// Follows the pointer over a heading: a view over the heading's bounds
/// that takes no clicks (they reach the views below) and tells its handler
/// when the pointer comes and goes.
class PnHeadingHoverArea final : public ui::View {
public:
    explicit PnHeadingHoverArea(std::function<void(bool)> handler) : _handler(std::move(handler)) {}
    View* hitTest(ui::Point) override { return nullptr; }
    void mouseEntered(const ui::Event&) override
    {
        if (_handler)
            _handler(true);
    }
    void mouseExited(const ui::Event&) override
    {
        if (_handler)
            _handler(false);
    }
    void frameDidChange(const ui::Rect& old) override
    {
        ui::View::frameDidChange(old);
        if (_tag)
            removeTrackingArea(_tag);
        _tag = addTrackingArea(bounds(), ui::kTrackMouseEnteredAndExited);
    }

private:
    std::function<void(bool)> _handler;
    int _tag = 0;
};

constexpr double kCustomButtonRightMargin = 4;
/// Where a folder heading's label starts when a disclosure triangle (x 2 to
/// 16) comes before it.
constexpr double kLabelTextAfterDisclosure = 18;

} // namespace

QVChanLabelController::QVChanLabelController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanLabelController(channel, context, true)
{
}

QVChanLabelController::QVChanLabelController(QVChannelBase* channel, YNBuildContext* context, bool generateUI)
    : QVViewController(channel, context)
{
    view()->setFrame(YNBuildContext::labelViewFrame());
    if (!generateUI)
        return;
    auto text = makeLabelTextWithFrame(YNBuildContext::labelTextViewFrame(view()->frame().height(), isHUD()), context);
    text->setStringValue(labelTextForChannel(channel).toUTF8());
    setLabelText(std::move(text));
}

std::shared_ptr<QVLabelText> QVChanLabelController::makeLabelTextWithFrame(const ui::Rect& frame,
                                                                          YNBuildContext* context)
{
    auto text = std::make_shared<QVLabelText>(frame);
    text->setController(this);
    text->setOffersParameterMenu(context ? context->shouldDisplayParameterMenu() : true);
    if (isHUD())
        HUDifyTextField(*text);
    return text;
}

QVChanLabelController::~QVChanLabelController() = default;

namespace {

/// A whole object's root, or a folder shown as one switch (the enable box's
/// fold flag), not a compound value.
bool isSwitchedAsAUnit(const QVChannelBase* channel)
{
    if (dynamic_cast<const QVChannelObjectRootBase*>(channel))
        return true;
    const auto* folder = dynamic_cast<const QVChannelFolder*>(channel);
    return folder && !folder->isCompoundChannel() && (folder->getFoldFlags() & kQVFoldFlagEnableCheckBox);
}

} // namespace

void QVChanLabelController::resetChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    auto reset = [](QVChannelBase* c) {
        c->willBeModified(1);
        c->reset();
    };
    // The row that edits the channel resets it with its associated channels.
    QVViewController* row = this;
    if (parentController() && parentController()->associatedChannel() == channel)
        row = parentController();
    // The heading of a folder whose edits address the rows below resets
    // those rows' channels (not the folder), all as one edit of the heading.
    auto* folder = dynamic_cast<QVFolderGroupController*>(row->parentController());
    if (folder && folder->heading() == row && folder->isTargetingSubctlrChans() &&
        row->associatedChannel() == channel) {
        const std::vector<QVChannelBase*> below = folder->subcontrollerChannels();
        row->aboutToChangeController();
        for (QVChannelBase* c : below)
            row->aboutToChangeChannel(c);
        row->willSetChannelValue();
        for (QVChannelBase* c : below) {
            // A row that shows a whole object or a folder as one switch
            // resets as its own Reset does: switched on, its parameters left
            // as they are (they are not the row's).
            if (isSwitchedAsAUnit(c)) {
                c->willBeModified(1);
                c->enable(true);
            } else {
                reset(c);
            }
        }
        row->didSetChannelValue();
        row->postNotification(0x8);
        row->channelChanged(channel, row->currentTime(), 0);
        row->didChangeChannel();
        return;
    }
    if (row->associatedChannel() == channel) {
        row->performEdit(reset);
        return;
    }
    aboutToChangeController();
    aboutToChangeChannel(channel);
    willSetChannelValue();
    reset(channel);
    didSetChannelValue();
    postNotification(0x8);
    channelChanged(channel, currentTime(), 0);
    didChangeChannel();
}

void QVChanLabelController::setLabelText(std::shared_ptr<QVLabelText> text)
{
    if (_pLabelText)
        _pLabelText->removeFromSuperview();
    _pLabelText = std::move(text);
    if (_pLabelText)
        view()->addSubview(_pLabelText);
}

void QVChanLabelController::setCustomLabelString(const KWString& text)
{
    _customLabel = text;
    if (_pLabelText && !isLabelHidden()) {
        _pLabelText->setStringValue(labelTextForChannel(pChan).toUTF8());
        // The new text is laid out in the column the label has now (cut or
        // not, its tool tip follows).
        if (_labelColumnWidth >= 0)
            fitLabelText(_labelColumnWidth);
        else if (ui::View* v = view())
            fitLabelText(v->frame().width());
    }
}

KWString QVChanLabelController::labelTextForChannel(QVChannelBase* channel)
{
    if (!_customLabel.empty())
        return _customLabel;
    if (QVViewCtlrDelegate* d = delegate(); d && d->controllerDoesOverrideName(this)) {
        const KWString name = d->controllerOverriddenName(this);
        if (!name.empty())
            return name;
    }
    return channel ? channel->getName() : KWString();
}

void QVChanLabelController::update()
{
    if (_pLabelText && !isLabelHidden())
        _pLabelText->setStringValue(labelTextForChannel(pChan).toUTF8());
    QVViewController::update();
}

void QVChanLabelController::resizeColumnsLabelWidth(double labelWidth, double)
{
    if (ui::View* v = view()) {
        const ui::Rect f = v->frame();
        if (f.width() != labelWidth)
            v->setFrame(ui::Rect(f.minX(), f.minY(), labelWidth, f.height()));
    }
    fitLabelText(labelWidth);
}

void QVChanLabelController::fitLabelText(double labelWidth)
{
    _labelColumnWidth = labelWidth;
    QVLabelText* text = _pLabelText.get();
    if (!text)
        return;
    const ui::Rect f = text->frame();
    // A HUD's labels keep at least the kit's text width (the HUD's default
    // label column is narrower than the text the kit gives them room for);
    // a column widened for a longer label gives its text the room.
    const double fitted = std::max(0.0, labelWidth - f.minX() - 4);
    const double width =
        isHUD() ? std::max(YNBuildContext::labelTextViewFrame(view()->frame().height(), true).width(), fitted) : fitted;
    if (f.width() != width)
        text->setFrame(ui::Rect(f.minX(), f.minY(), width, f.height()));
    const bool cut = !text->stringValue().empty() && text->fittingSize(1e9).width > width + 0.5;
    text->setToolTip(cut ? text->stringValue() : std::string());
}

double QVChanLabelController::suggestedMinLabelWidth()
{
    const QVLabelText* text = _pLabelText.get();
    if (!text || isLabelHidden() || text->stringValue().empty())
        return 0;
    return text->frame().minX() + std::ceil(text->fittingSize(1e9).width) + 4;
}

void QVChanLabelController::setIsLabelHidden(bool hidden)
{
    QVViewController::setIsLabelHidden(hidden);
    if (_pLabelText)
        _pLabelText->setHidden(hidden);
}

QVFolderLabelController::QVFolderLabelController(QVChannelBase* channel, YNBuildContext* context)
    : QVFolderLabelController(channel, context, true, false)
{
}

QVFolderLabelController::QVFolderLabelController(QVChannelBase* channel, YNBuildContext* context,
                                                 bool hasDisclosureButton, bool hideEnableButton)
    : QVChanLabelController(channel, context, true)
{
    if (hasDisclosureButton) {
        _disclosure = std::make_shared<WGButton>(ui::Rect(2, 3, 14, 16));
        _disclosure->setButtonType(WGButton::Type::toggle);
        _disclosure->setBordered(false);
        _disclosure->setAction([this](WGButton&) {
            if (QVChanFolderController* folder = owningFolder(this))
                folder->twiddle();
        });
        view()->addSubview(_disclosure);
        // The name starts after the triangle, in a HUD too (whose labels
        // otherwise start nearer the edge).
        if (_pLabelText && _pLabelText->frame().minX() < kLabelTextAfterDisclosure) {
            _disclosureShift = kLabelTextAfterDisclosure - _pLabelText->frame().minX();
            shiftLabelText(_disclosureShift);
        }
    }
    auto* folder = dynamic_cast<QVChannelFolder*>(channel);
    const bool hasEnable = !hideEnableButton && folder && folder->testFoldFlag(kFoldFlagEnableButton);
    setName(channel ? channel->getName() : KWString(), hasEnable, context);
}

QVFolderLabelController::~QVFolderLabelController() = default;

void QVFolderLabelController::shiftLabelText(double dx)
{
    if (!_pLabelText || dx == 0)
        return;
    const ui::Rect f = _pLabelText->frame();
    _pLabelText->setFrame(ui::Rect(f.minX() + dx, f.minY(), std::max(0.0, f.width() - dx), f.height()));
}

void QVFolderLabelController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    // A folder's heading spans the row: its name has the room up to the
    // first thing that sits at its right (the custom button, a parameter
    // pull-down, the badge), not only the label column.
    QVViewController::resizeColumnsLabelWidth(labelWidth, paramWidth);
    layOutCustomButton();
    ui::View* row = view();
    if (!row || !_pLabelText) {
        fitLabelText(labelWidth);
        return;
    }
    const double start = _pLabelText->frame().minX();
    double limit = row->bounds().width();
    for (const std::shared_ptr<ui::View>& sub : row->subviews())
        if (sub && sub != _pLabelText && sub != _hoverArea && !sub->isHidden() && sub->frame().minX() > start)
            limit = std::min(limit, sub->frame().minX());
    fitLabelText(std::max(labelWidth, limit));
}

void QVFolderLabelController::setIsDisclosureButtonHidden(bool hidden)
{
    if (_disclosure) {
        // A hidden triangle gives its room back where the name was moved
        // for it (a name after an enable box stays after the box).
        if (!_pEnableButton && _disclosureShift > 0 && _disclosure->isHidden() != hidden)
            shiftLabelText(hidden ? -_disclosureShift : _disclosureShift);
        _disclosure->setHidden(hidden);
    }
}

void QVFolderLabelController::setName(const KWString& name, bool hasEnableButton, YNBuildContext*)
{
    if (hasEnableButton && !_pEnableButton) {
        _pEnableButton = std::make_shared<WGButton>(ui::Rect(16, 3, 16, 16));
        _pEnableButton->setButtonType(WGButton::Type::checkBox);
        _pEnableButton->setAction([this](WGButton& box) { setEnabledFromUser(box.state() != WGButton::kOffState); });
        view()->addSubview(_pEnableButton);
        // The box sits where the triangle ends; the name after it.
        if (_pLabelText)
            shiftLabelText(std::max(_pLabelText->frame().minX(), kLabelTextAfterDisclosure) + 16 -
                           _pLabelText->frame().minX());
    } else if (!hasEnableButton && _pEnableButton) {
        _pEnableButton->removeFromSuperview();
        _pEnableButton.reset();
    }
    if (_pLabelText)
        _pLabelText->setStringValue(name.toUTF8());
}

void QVFolderLabelController::update()
{
    QVChanLabelController::update();
    if (_disclosure)
        if (QVChanFolderController* folder = owningFolder(this))
            _disclosure->setState(folder->isCollapsed() ? WGButton::kOffState : WGButton::kOnState);
    if (_pEnableButton && pChan) {
        const bool on = pChan->isEnabled();
        bool equal = true;
        for (QVChannelBase* other : pChanList)
            equal = equal && other->isEnabled() == on;
        _pEnableButton->setAllowsMixedState(!equal);
        _pEnableButton->setState(equal ? (on ? WGButton::kOnState : WGButton::kOffState) : WGButton::kMixedState);
    }
    // The row may have changed width since.
    layOutCustomButton();
}

void QVFolderLabelController::replaceEnableButton(std::shared_ptr<WGButton> box)
{
    if (!_pEnableButton || !box || !view())
        return;
    box->setFrame(_pEnableButton->frame());
    box->setButtonType(WGButton::Type::checkBox);
    box->setAllowsMixedState(_pEnableButton->allowsMixedState());
    box->setState(_pEnableButton->state());
    box->setEnabled(_pEnableButton->isEnabled());
    _pEnableButton->setAction(nullptr);
    _pEnableButton->removeFromSuperview();
    _pEnableButton = std::move(box);
    view()->addSubview(_pEnableButton);
}

void QVFolderLabelController::setEnabledFromUser(bool on)
{
    if (!pChan)
        return;
    // The folder's own controller (the folder row) edits the folders.
    QVViewController* editor = owningFolder(this);
    if (!editor)
        editor = this;
    editor->performEdit([on](QVChannelBase* folder) { folder->enable(on, true); });
    update();
}

void QVFolderLabelController::setCustomButton(std::shared_ptr<ui::View> button)
{
    if (_custom == button)
        return;
    if (_custom)
        _custom->removeFromSuperview();
    _custom = std::move(button);
    if (_custom && view()) {
        view()->addSubview(_custom);
        layOutCustomButton();
    }
}

void QVFolderLabelController::setDisplayCustomButton(bool shown)
{
    if (!_custom)
        return;
    _custom->setHidden(!shown);
    layOutCustomButton();
}

void QVFolderLabelController::addButton(std::shared_ptr<ui::View> button, bool display)
{
    setCustomButton(std::move(button));
    if (display && view())
        view()->setNeedsDisplay();
}

bool QVFolderLabelController::isDisplayingCustomButton() const { return _custom && !_custom->isHidden(); }

void QVFolderLabelController::setHoverHandler(std::function<void(bool inside)> handler)
{
    if (_hoverArea) {
        _hoverArea->removeFromSuperview();
        _hoverArea.reset();
    }
    if (!handler || !view())
        return;
    _hoverArea = std::make_shared<PnHeadingHoverArea>(std::move(handler));
    view()->addSubview(_hoverArea);
    layOutCustomButton();
}

void QVFolderLabelController::layOutCustomButton()
{
    ui::View* row = view();
    if (!row)
        return;
    const ui::Rect b = row->bounds();
    if (_hoverArea && _hoverArea->frame() != b)
        _hoverArea->setFrame(b);
    if (!_custom)
        return;
    const ui::Rect f = _custom->frame();
    const ui::Rect placed(b.maxX() - f.width() - kCustomButtonRightMargin, b.minY() + (b.height() - f.height()) / 2,
                          f.width(), f.height());
    if (placed != f)
        _custom->setFrame(placed);
}

void QVFolderLabelController::enable()
{
    QVChanLabelController::enable();
    if (_pEnableButton)
        _pEnableButton->setEnabled(true);
}

void QVFolderLabelController::disable()
{
    QVChanLabelController::disable();
    if (_pEnableButton)
        _pEnableButton->setEnabled(false);
}
