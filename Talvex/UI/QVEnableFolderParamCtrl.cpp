/*
 * Shows a switchable folder as a one-row check box, with a colour well beside it in the second
 * controller. Builders registered by name create the views: loadNib has one fill the controller's
 * outlets, then installs the view and wires the box. Edits run from a control's action to the main
 * channel and those of the associated folders, between the about-to-change and did-change calls.
 * update goes the other way, from the channels to the controls. A continuous colour change also
 * opens a capture around its edits.
 */
#include <Talvex/UI/QVEnableFolderParamCtrl.h>

#include <Talvex/UI/QVSmallParamControllers.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <kernwell/KWColor.h>

#include <widgetry/WGButton.h>

#include <runtime/Log.h>

#include <ui/NibRegistry.h>

namespace {

constexpr double kEnableFolderMinWidth = 150;
constexpr double kEnableFolderRowWidth = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;

// Lays the row out in code and fills the owner's outlets. The box begins where the label column
// ends and keeps 2 points free above and below, so a 22-point row gets an 18-point box and the
// 18-point HUD row a 14-point one. The well is 44 points wide and leaves another 44 free at the
// right end of the row.
void buildFolderNib(QVEnableFolderParamCtrl& owner, double height, bool withWell)
{
    owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, kEnableFolderRowWidth, height));
    owner._pCheckButton = std::make_shared<WGButton>(ui::Rect(YNBuildContext::kLabelWidth, 2, 120, height - 4));
    owner._pCheckButton->setButtonType(WGButton::Type::checkBox);
    owner._pNibView->addSubview(owner._pCheckButton);
    if (withWell) {
        owner._pColorWell = std::make_shared<QVColorWell>(ui::Rect(kEnableFolderRowWidth - 44 - 44, 2, 44, height - 4));
        owner._pNibView->addSubview(owner._pColorWell);
    }
}

} // namespace

void QVRegisterEnableFolderNibs()
{
    // The three names are registered together, so finding the first stands for all of them.
    // loadNib calls this every time, and the later calls return here.
    if (ui::NibRegistry::contains("QVEnableFolderParamCtrl"))
        return;
    ui::NibRegistry::registerBuilder<QVEnableFolderParamCtrl>(
        "QVEnableFolderParamCtrl", [](QVEnableFolderParamCtrl& owner) { buildFolderNib(owner, 22, false); });
    ui::NibRegistry::registerBuilder<QVEnableFolderParamCtrl>(
        "QVEnableFolderParamCtrlHUD", [](QVEnableFolderParamCtrl& owner) { buildFolderNib(owner, 18, false); });
    ui::NibRegistry::registerBuilder<QVEnableFolderParamCtrl>(
        "QVEnableColorParamCtrl", [](QVEnableFolderParamCtrl& owner) { buildFolderNib(owner, 22, true); });
}

// Creates no views. A subclass calls loadNib with its own name afterwards, and until then the
// outlets are null.
QVEnableFolderParamCtrl::QVEnableFolderParamCtrl(QVChannelBase* folder, YNBuildContext* context, NoNib)
    : QVViewController(folder, context), _context(context)
{
}

QVEnableFolderParamCtrl::QVEnableFolderParamCtrl(QVChannelBase* folder, YNBuildContext* context)
    : QVEnableFolderParamCtrl(folder, context, NoNib{})
{
    // After a failed load the outlets may be null, which is why update, enable and disable test
    // the box before they use it.
    if (!loadNib(isHUD() ? "QVEnableFolderParamCtrlHUD" : "QVEnableFolderParamCtrl"))
        return;
    if (pChan)
        _pCheckButton->setTitle(pChan->getName().toUTF8());
    if (!isHUD() && context) {
        // The box's right end lines up with the value column.
        const ui::Rect box = _pCheckButton->frame();
        // With a view 400 wide, an offset of 40 and a box 120 wide, x is 400 - 40 - 120 + 3 = 243,
        // so the box ends at 363.
        _pCheckButton->setFrame(ui::Rect(view()->frame().width() - context->valueMaxXRightOffset() - box.width() + 3,
                                         box.minY(), box.width(), box.height()));
    }
    // The box's accessibility tag (its help and description, not a tool
    // tip the pointer would show).
    QVVertexFields::setAccessibilityTag("Check Box Accessibility Format", _pCheckButton.get(), 0);
    update();
}

QVEnableFolderParamCtrl::~QVEnableFolderParamCtrl() = default;

// After true the view and the check box both exist, so a caller may use the box untested. The
// colour well is not checked here; a caller that needs it must test it.
bool QVEnableFolderParamCtrl::loadNib(const char* name)
{
    QVRegisterEnableFolderNibs();
    if (!ui::NibRegistry::load(name, static_cast<QVEnableFolderParamCtrl&>(*this)) || !_pNibView || !_pCheckButton) {
        rt::Log::error("Unable to load nib");
        return false;
    }
    setView(_pNibView);
    encloseViewInBox();
    setMinWidth(kEnableFolderMinWidth);
    _pCheckButton->setAction([this](WGButton& box) { setChannelValue(box); });
    return true;
}

// Compares each folder in pChanList with the main one and stops at the first that differs. Without
// a main channel, or with an empty list, the answer is true. isEnabled takes the same arguments
// here as in update, so the state compared is the state shown.
bool QVEnableFolderParamCtrl::areAllChannelsEqual()
{
    if (!pChan)
        return true;
    const bool on = pChan->isEnabled(false, true);
    for (QVChannelBase* other : pChanList)
        if (other->isEnabled(false, true) != on)
            return false;
    return true;
}

void QVEnableFolderParamCtrl::update()
{
    if (_pCheckButton && pChan) {
        // Once the folders agree, the main folder's state stands for them all; the mixed state is
        // allowed only while they differ.
        if (areAllChannelsEqual()) {
            _pCheckButton->setAllowsMixedState(false);
            _pCheckButton->setState(pChan->isEnabled(false, true) ? WGButton::kOnState : WGButton::kOffState);
        } else {
            _pCheckButton->setAllowsMixedState(true);
            _pCheckButton->setState(WGButton::kMixedState);
        }
    }
    QVViewController::update();
}

void QVEnableFolderParamCtrl::notify(std::uint32_t flags)
{
    QVViewController::notify(flags);
    if (flags & 0x8000)
        update();
}

void QVEnableFolderParamCtrl::enable()
{
    QVViewController::enable();
    if (_pCheckButton)
        _pCheckButton->setEnabled(true);
}

void QVEnableFolderParamCtrl::disable()
{
    QVViewController::disable();
    if (_pCheckButton)
        _pCheckButton->setEnabled(false);
}

void QVEnableFolderParamCtrl::updateEnableState()
{
    // Returns before the base class decides, so in a HUD the hidden flag has the last word.
    if (isHUD() && pChan && pChan->testFlag(kQVChannelFlagHidden)) {
        disable();
        return;
    }
    QVViewController::updateEnableState();
}

void QVEnableFolderParamCtrl::setIsLabelHidden(bool hidden)
{
    QVViewController::setIsLabelHidden(hidden);
    if (!_pCheckButton)
        return;
    // The box's title is the row's label. The old title is not kept, so showing it again reads the
    // folder's name afresh. The tests for an empty title make a repeated call change nothing.
    if (hidden && !_pCheckButton->title().empty())
        _pCheckButton->setTitle(std::string());
    else if (!hidden && _pCheckButton->title().empty() && pChan)
        _pCheckButton->setTitle(pChan->getName().toUTF8());
}

void QVEnableFolderParamCtrl::setChannelValue(WGButton& checkBox)
{
    // Anything but off counts as on, so a box that is still mixed switches every folder on.
    const bool on = checkBox.state() != WGButton::kOffState;
    // The change is announced before the first folder is touched and closed after the last, so
    // however many folders there are, they make one edit.
    aboutToChangeController();
    aboutToChangeChannel();
    willSetChannelValue();
    for (QVChannelBase* folder : allChannels())
        folder->enable(on, false);
    didSetChannelValue();
    postNotification(0x8);
    channelChanged(pChan, currentTime(), 0);
    didChangeChannel();
    // The folders were all given one value, so a box that was mixed can return to a plain state.
    update();
}

QVEnableColorParamCtrl::QVEnableColorParamCtrl(QVChannelBase* folder, QVChannelColorNoAlpha* colorChannel,
                                               YNBuildContext* context)
    : QVEnableFolderParamCtrl(folder, context, NoNib{}), _pColorChan(colorChannel)
{
    // The base was built without a nib, so this is the only one loaded for the row.
    if (loadNib("QVEnableColorParamCtrl")) {
        if (!isHUD() && pChan)
            _pCheckButton->setTitle(pChan->getName().toUTF8());
        if (_pColorWell) {
            // The space has to be set before the update at the end, which converts the channel's
            // colour into the well's space.
            if (_pColorChan)
                _pColorWell->setColorSpaceID(QVColorWellSpaceIDForChannel(*_pColorChan));
            // The cast also gives null for a null channel, and the well then shows no alpha.
            _pColorWell->setShowsAlpha(dynamic_cast<QVChannelColor*>(_pColorChan) != nullptr);
            _pColorWell->setAction([this](WGColorWell& well) { setColorChannelValue(static_cast<QVColorWell&>(well)); });
            // A drag in the colour panel is one undo step named for the
            // colour: it edits a channel besides the row's own folder.
            _pColorWell->setTrackingActions([this](WGColorWell& well) { startColorChange(well); },
                                            [this](WGColorWell& well) { endColorChange(well); });
        }
    }
    // Also runs after a failed load, since update tests each outlet. In a constructor the call
    // reaches this class's own update, which covers the box and the well.
    update();
}

QVEnableColorParamCtrl::~QVEnableColorParamCtrl()
{
    // The well's actions hold a plain pointer to this controller, so a well that is still active
    // is deactivated while the controller is whole.
    if (_pColorWell && _pColorWell->isActive())
        _pColorWell->deactivate();
}

void QVEnableColorParamCtrl::update()
{
    QVEnableFolderParamCtrl::update();
    if (_pColorWell && _pColorChan) {
        QVViewCtlrDelegate* d = delegate();
        // The time is asked for the colour channel itself, and is zero without a delegate.
        // setColorChannelValue picks its time the same way, so the colour shown and the colour
        // edited belong to the same moment.
        const CMTime t = d ? d->currentTimeForChannel(_pColorChan) : kCMTimeZero;
        const KWColor c = QVColorWellColorOfChannel(*_pColorChan, t, _pColorWell->colorSpaceID());
        _pColorWell->setColor(ui::Color::rgb(c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha()));
    }
}

void QVEnableColorParamCtrl::enable()
{
    QVEnableFolderParamCtrl::enable();
    if (_pColorWell)
        _pColorWell->setEnabled(true);
}

void QVEnableColorParamCtrl::disable()
{
    QVEnableFolderParamCtrl::disable();
    if (_pColorWell)
        _pColorWell->setEnabled(false);
}

// Adds the box's left edge and title, the gap up to the well, and everything from the well to the
// right end. With a view 500 wide, a box from 200 to 320, a well at 412 and a title needing 90,
// that is 290 + 92 + 88 = 470: the view's width less the 30 points of the box its title leaves
// unused.
double QVEnableColorParamCtrl::suggestedMinParamWidth()
{
    if (!_pCheckButton || !_pColorWell || !view())
        return QVEnableFolderParamCtrl::suggestedMinParamWidth();
    // The title as the box draws it: after the box, in the box's font.
    const double titleWidth = WGButton::kCheckBoxTitleInset + _pCheckButton->titleTextWidth();
    const ui::Rect box = _pCheckButton->frame();
    const ui::Rect well = _pColorWell->frame();
    return static_cast<double>(static_cast<float>((box.minX() + titleWidth) + (well.minX() - box.maxX()) +
                                                  (view()->frame().width() - well.minX())));
}

void QVEnableColorParamCtrl::startColorChange(WGColorWell& well)
{
    // A second start before the end is ignored, so captures do not nest and one end closes the
    // change.
    if (_inColorChange)
        return;
    _inColorChange = true;
    if (QVViewCtlrDelegate* d = delegate())
        d->startCaptureModifiedChannels(undoNameForChannel(_pColorChan));
    startSliderAction(&well);
}

void QVEnableColorParamCtrl::endColorChange(WGColorWell& well)
{
    if (!_inColorChange)
        return;
    _inColorChange = false;
    // Undoes startColorChange in reverse: the slider action ends first, and the capture closes
    // last, after the notification is posted.
    endSliderAction(&well);
    if (QVViewCtlrDelegate* d = delegate()) {
        d->controllerPostNotification(this, 0x8);
        d->endCaptureModifiedChannels();
    }
}

void QVEnableColorParamCtrl::setColorChannelValue(QVColorWell& well)
{
    if (!pChan || !_pColorChan)
        return;
    QVViewCtlrDelegate* d = delegate();
    const CMTime t = d ? d->currentTimeForChannel(_pColorChan) : kCMTimeZero;
    const ui::Color c = well.color();
    // The well's colour, in the well's space, carried into the channel's.
    const KWColor colour = QVColorWellColorForChannel(c, well.colorSpaceID(), *_pColorChan);
    aboutToChangeController();
    aboutToChangeChannel(_pColorChan);
    _pColorChan->setColor(t, colour, true);
    for (QVChannelBase* other : pChanList) {
        // The list holds folders, not colours, so the matching colour is looked up in each by the
        // main colour channel's identifier.
        auto* folder = dynamic_cast<QVChannelFolder*>(other);
        // A folder without the colour channel's counterpart is left alone.
        auto* counterpart = folder ? dynamic_cast<QVChannelColorNoAlpha*>(folder->getDescendant(_pColorChan->getID())) : nullptr;
        if (!counterpart)
            continue;
        // Each counterpart is set at its own current time, which need not equal t.
        const CMTime at = d ? d->currentTimeForChannel(counterpart) : kCMTimeZero;
        counterpart->setColor(at, colour, true);
    }
    postNotification(0x8);
    channelChanged(_pColorChan, t, 0);
    didChangeChannel();
}
