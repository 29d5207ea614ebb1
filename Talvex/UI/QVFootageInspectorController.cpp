/*
 * Builds the inspector tab for a single footage item and keeps its dependent channels in step
 * while they are edited. buildUI stacks folder bricks and leaves out the rows whose channel is
 * hidden. An edit is a pair of calls, aboutToChangeChannel before the value changes and
 * channelChanged after it; the second carries the new value on to the alpha format, the enabled
 * state of other rows or the other side of a fixed size. The alpha pop-up follows the same
 * before-and-after order when it writes its own channel. The helpers at the top tolerate a null
 * channel, so callers need not test for one.
 */
#include <Talvex/UI/QVFootageInspectorController.h>
#include <Talvex/UI/QVRetimingController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVFileSummaryController.h>
#include <Talvex/UI/QVFrameRateController.h>
#include <Talvex/UI/QVLinkedObjectsController.h>
#include <Talvex/UI/QVSmallParamControllers.h>

#include <footloom/FLClip.h>
#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGammaFootage.h>
#include <paramlink/QVChannelUint32.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <runtime/Log.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWString.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr double ftKRowWidth = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;

QVChannelBase* ftChild(QVFootage* footage, std::uint32_t id)
{
    return footage ? footage->getObjectFolder().getDescendant(id) : nullptr;
}

// A null channel counts as hidden, so one test covers both a missing descendant and a channel
// flagged hidden.
bool ftHidden(const QVChannelBase* channel) { return !channel || channel->testFlag(kQVChannelFlagHidden); }

/// An unlabelled brick of one folder holding the given rows.
std::unique_ptr<QVFolderGroupController> ftFolderBrick(QVChannelBase* folder, std::unique_ptr<QVViewControllerGroup> group,
                                                     YNBuildContext* context, const char* labelKey)
{
    // The label key decides whether the heading carries a title: without one the heading is built
    // untitled and setName is skipped.
    auto heading = std::make_unique<QVFolderLabelController>(folder, context, labelKey != nullptr, true);
    if (labelKey)
        heading->setName(QVLocalizedString(KWString(labelKey)), false, context);
    return std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context);
}

// Makes the empty, indented row group that buildUI fills and then moves into ftFolderBrick. It
// starts at full row width with zero height.
std::unique_ptr<QVViewControllerGroup> ftGroupOn(QVChannelBase* folder, YNBuildContext* context)
{
    auto group = std::make_unique<QVViewControllerGroup>(folder, context);
    group->view()->setFrame(ui::Rect(0, 0, ftKRowWidth, 0));
    group->indent();
    return group;
}

void ftSetEnabled(QVChannelBase* channel, bool on)
{
    if (channel)
        channel->enable(on, false);
}

// Reads a channel as an integer. A null channel, or one that is no QVChannel, gives 0, which the
// callers below read as a switch that is off.
double ftIntAt(QVChannelBase* channel, const CMTime& t)
{
    auto* value = dynamic_cast<QVChannel*>(channel);
    return value ? value->getValueAsInt(t) : 0;
}

} // namespace

// ---- the labelled pair -------------------------------------------------------------------------

QVLabeledPairController::QVLabeledPairController(QVChannelBase* channel, YNBuildContext* context,
                                                 std::unique_ptr<QVViewController> value)
    : QVViewController(channel, context), _value(value.get())
{
    // The height is measured while the value controller is still held here, before it is moved
    // away below. A row is at least 22 points high: a value view of 18 gives 22, one of 60 gives
    // 60 for both the row and its label.
    const double valueHeight = value && value->view() ? value->view()->frame().height() : 22;
    const double height = std::max(22.0, valueHeight);
    setView(std::make_shared<ui::View>(ui::Rect(0, 0, ftKRowWidth, height)));
    auto label = std::make_unique<QVChanLabelController>(channel, context);
    if (label->view())
        label->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth, height));
    addController(std::move(label), false);
    // back() is the controller just added, so each addSubview must directly follow its own
    // addController.
    view()->addSubview(controllers().back()->sharedView());
    // A null value controller is allowed and leaves a row with the label alone; valueController()
    // then answers null.
    if (value) {
        // The value keeps its own size and is only moved to the right of the label column.
        if (ui::View* v = value->view())
            v->setFrame(ui::Rect(YNBuildContext::kLabelWidth, 0, v->frame().width(), v->frame().height()));
        addController(std::move(value), false);
        view()->addSubview(controllers().back()->sharedView());
    }
}

// ---- the alpha type ------------------------------------------------------------------------------

QVAlphaTypeController::QVAlphaTypeController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    // The builder is registered once under this name and shared by later instances. It therefore
    // works on the controller passed to it and captures nothing.
    if (!ui::NibRegistry::contains("AlphaType"))
        ui::NibRegistry::registerBuilder<QVAlphaTypeController>("AlphaType", [](QVAlphaTypeController& o) {
            o._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, YNBuildContext::kParamWidth, 22));
            o._pPopUp = std::make_shared<WGPopUpButton>(ui::Rect(0, 1, YNBuildContext::kParamWidth - 44, 20));
            o._pNibView->addSubview(o._pPopUp);
        });
    // On failure the controller stays without a pop-up, which is why update, enable and disable
    // test _pPopUp before using it.
    if (!ui::NibRegistry::load("AlphaType", *this) || !_pPopUp) {
        rt::Log::error("Unable to load nib");
        return;
    }
    setView(_pNibView);
    encloseViewInBox();
    setMinWidth(150);
    _pPopUp->removeAllItems();
    if (auto* alpha = dynamic_cast<QVChannelEnum*>(channel)) {
        // The alpha types, then, apart, the media's own guess.
        _titles = static_cast<int>(alpha->getNumberOfStrings());
        // The items are added in the enumeration's order, so an item's index equals the channel
        // value. update and setChannelValue both rely on that.
        for (int i = 0; i < _titles; ++i)
            _pPopUp->addMenuItem(
                std::make_shared<ui::MenuItem>(alpha->getString(static_cast<std::uint32_t>(i)).toUTF8(), ""));
        // The separator takes an index too. With four titles at 0 to 3, it sits at 4 and the guess
        // item at 5.
        _pPopUp->addMenuItem(ui::MenuItem::separator());
        _pPopUp->addMenuItem(std::make_shared<ui::MenuItem>(QVLocalizedString(KWString("Alpha Type Guess")).toUTF8(), ""));
    }
    _pPopUp->setAction([this](WGPopUpButton& popUp) { setChannelValue(popUp); });
    update();
}

QVAlphaTypeController::~QVAlphaTypeController() = default;

// Shows the channel's value as the selected item, read at the delegate's time for the channel, or
// at time zero without a delegate. Nothing is selected for a channel that does not belong to a
// footage.
void QVAlphaTypeController::update()
{
    QVViewController::update();
    auto* alpha = dynamic_cast<QVChannel*>(associatedChannel());
    if (!_pPopUp || !alpha || !dynamic_cast<QVFootage*>(alpha->getObjectManipulator()))
        return;
    QVViewCtlrDelegate* d = delegate();
    const int value = alpha->getValueAsInt(d ? d->currentTimeForChannel(alpha) : kCMTimeZero);
    _pPopUp->selectItemAtIndex(value);
}

void QVAlphaTypeController::enable()
{
    QVViewController::enable();
    if (_pPopUp && !_pPopUp->cell().isEnabled())
        _pPopUp->cell().setEnabled(true);
}

void QVAlphaTypeController::disable()
{
    QVViewController::disable();
    if (_pPopUp && _pPopUp->cell().isEnabled())
        _pPopUp->cell().setEnabled(false);
}

// Applies the chosen item to the footage, either by letting it guess or by writing the channel and
// the alpha format together. The change is announced before anything is written and reported with
// channelChanged at the end, for both branches.
void QVAlphaTypeController::setChannelValue(WGPopUpButton& popUp)
{
    auto* alpha = dynamic_cast<QVChannelEnum*>(associatedChannel());
    auto* footage = alpha ? dynamic_cast<QVFootage*>(alpha->getObjectManipulator()) : nullptr;
    if (!footage)
        return;
    // The items past the separator: the guess.
    const int i = popUp.indexOfSelectedItem();
    const int n = _titles;
    aboutToChangeChannel(alpha);
    postNotification(8);
    QVScene* scene = footage->getScene();
    const CMTime t = scene ? scene->getCurrentTime() : kCMTimeZero;
    // _titles is the boundary: smaller indexes are alpha types, and anything from the separator on
    // asks for the guess, which leaves the channel's value to the footage.
    if (i >= n) {
        footage->guessAlphaFormat(false);
    } else {
        QVChannelColorNoAlpha& matte = footage->getAlphaColorChannel();
        // Types 2 and 3 imply a fixed alpha colour, all components 0 for 2 and all 1 for 3. It has
        // to be set before setAlphaFormat below, which is given the colour read back from this
        // channel. Other types keep the colour already there.
        if (i == 2 || i == 3) {
            const float v = i == 2 ? 0.0f : 1.0f;
            matte.setColor(kCMTimeZero, KWColor(v, v, v, matte.getColorSpace()), false);
        }
        alpha->setValue(t, static_cast<double>(i), false);
        footage->setAlphaFormat(i, matte.getColor(kCMTimeZero),
                                footage->getInvertAlphaChannel().getValueAsInt(kCMTimeZero) != 0);
    }
    channelChanged(alpha, t, 0);
}

// ---- the media tab -----------------------------------------------------------------------------------

bool QVFootageInspectorController::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                         YNBuildContext* context)
{
    // The tab handles exactly one node, and that node must be a footage. For anything else it
    // returns false with nothing built.
    if (nodes.size() != 1 || !dynamic_cast<QVFootage*>(nodes.front()))
        return false;
    buildUI(nodes.front(), context);
    return true;
}

void QVFootageInspectorController::buildUI(QVSceneNode* node, YNBuildContext* context)
{
    _pFootage = dynamic_cast<QVFootage*>(node);
    if (!_pFootage)
        return;
    setSupervisor(&_forwarder);
    QVFootage* f = _pFootage;
    QVChannelFolder& media = f->getObjectFolder();

    // 1–2: the media controls.
    auto group = ftGroupOn(&media, context);
    // Rows that need no controller of their own go through here; the group builds a control to
    // suit the channel.
    auto standard = [&](QVChannelBase* channel) {
        if (!ftHidden(channel))
            group->augmentUIWithChan(channel, context);
    };
    // The value controller is created by the caller before the hidden test runs, so for a hidden
    // channel it is simply destroyed with the unique_ptr. The same holds for the lambda named
    // whole.
    auto paired = [&](QVChannelBase* channel, std::unique_ptr<QVViewController> value) {
        if (!ftHidden(channel))
            group->addController(std::make_unique<QVLabeledPairController>(channel, context, std::move(value)), true);
    };
    paired(&f->getAlphaTypeChannel(), std::make_unique<QVAlphaTypeController>(&f->getAlphaTypeChannel(), context));
    standard(&f->getColorSpaceOverrideChannel());
    standard(&f->getInvertAlphaChannel());
    // The preset rows label themselves.
    auto whole = [&](QVChannelBase* channel, std::unique_ptr<QVViewController> row) {
        if (!ftHidden(channel))
            group->addController(std::move(row), true);
    };
    whole(&f->getPixelAspectRatioChannel(),
          std::make_unique<QVPixelAspectFootageController>(&f->getPixelAspectRatioChannel(), context));
    // The gamma of the media, as the footage's gamma presets offer it.
    standard(&f->getGammaChannel());
    if (!ftHidden(&f->getFieldDominanceChannel()))
        group->addController(std::make_unique<QVChanEnumController>(&f->getFieldDominanceChannel(), context), true);
    whole(&f->getFrameRateChannel(), std::make_unique<QVFrameRateController>(&f->getFrameRateChannel(), context));
    standard(&f->getFixedResolutionChannel());
    // The size and colour rows are added whatever their switches say; channelChanged enables or
    // disables them later instead of rebuilding the tab.
    standard(&f->getFixedWidthChannel());
    standard(&f->getFixedHeightChannel());
    standard(&f->getUseBGColorChannel());
    standard(&f->getBGColorChannel());
    standard(&f->getCropChannel());
    addController(ftFolderBrick(&media, std::move(group), context, "Inspector Media Controls Brick"), true);

    // The Timing section of media.
    if (std::unique_ptr<QVRetimingController> timing =
            QVRetimingController::make({f->getRootChannel()}, context, true))
        addController(std::move(timing), true);

    // Linked objects and the replace button.
    if (QVChannelBase* linked = ftChild(f, QVFootage::kLinkedObjectsFolderID)) {
        auto links = ftGroupOn(linked, context);
        // The objects that use the footage, with their count in the title.
        if (!ftHidden(linked)) {
            auto list = std::make_unique<QVLinkedObjectsController>(linked, context);
            // The group takes ownership of the row, and the member keeps only a plain pointer to
            // it. _replaceRow is held in the same way, and both stay null when their row is not
            // built.
            _linkedObjectsRow = list.get();
            links->addController(std::move(list), true);
        }
        QVChannelButton& replace = f->getReplaceButton();
        if (!ftHidden(&replace)) {
            // The title depends on whether the file is missing at the moment the tab is built, and
            // it is set before the row is created from the channel.
            replace.setName(QVLocalizedString(KWString(f->getIsFileMissing() ? "Channel Do Footage Reconnect"
                                                                                : "Channel Do Footage Replace")));
            auto row = std::make_unique<QVReplaceMediaController>(&replace, context);
            _replaceRow = row.get();
            links->addController(std::move(row), true);
        }
        addController(ftFolderBrick(linked, std::move(links), context, nullptr), true);
    }

    // The file summary.
    if (QVChannelBase* summary = ftChild(f, QVFootage::kSummaryFolderID); summary && !ftHidden(summary)) {
        auto rows = ftGroupOn(summary, context);
        rows->addController(std::make_unique<QVFileSummaryController>(summary, context), true);
        addController(ftFolderBrick(summary, std::move(rows), context, nullptr), true);
    }
}

// Changes to the end condition also alter dependents, so the scene starts capturing modified
// channels before the edit. The flag keeps a repeated call from starting a second capture before
// channelChanged has ended the first.
void QVFootageInspectorController::aboutToChangeChannel(QVChannelBase* channel)
{
    QVAutoObjectTabController::aboutToChangeChannel(channel);
    if (!_pFootage || channel != ftChild(_pFootage, QVFootage::kEndConditionID))
        return;
    if (QVScene* scene = _pFootage->getScene(); scene && !_endConditionCapture) {
        scene->startCaptureModifiedChannels(undoNameForChannel(channel));
        _endConditionCapture = true;
    }
}

void QVFootageInspectorController::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    QVAutoObjectTabController::channelChanged(channel, time, qualifiers);
    QVFootage* f = _pFootage;
    if (!f || !channel)
        return;
    // The invert switch is only one part of the alpha format, so the current type and colour are
    // passed again along with its new value.
    if (channel == &f->getInvertAlphaChannel()) {
        f->setAlphaFormat(f->getAlphaType(), f->getAlphaColorChannel().getColor(kCMTimeZero),
                          ftIntAt(channel, time) != 0);
    } else if (channel == &f->getFixedResolutionChannel()) {
        const bool on = ftIntAt(channel, time) != 0;
        ftSetEnabled(&f->getFixedWidthChannel(), on);
        ftSetEnabled(&f->getFixedHeightChannel(), on);
        updateEnableState();
    } else if (channel == &f->getUseBGColorChannel()) {
        const bool on = ftIntAt(channel, time) != 0;
        QVChannelColorNoAlpha& color = f->getBGColorChannel();
        // The colour's components are channels of their own and are switched together with their
        // parent. updateEnableState comes last, when all four have their new state.
        ftSetEnabled(&color, on);
        ftSetEnabled(&color.getRed(), on);
        ftSetEnabled(&color.getGreen(), on);
        ftSetEnabled(&color.getBlue(), on);
        updateEnableState();
    } else if (channel == ftChild(f, QVFootage::kEndConditionID)) {
        // The dependents are adjusted while the capture is still running, so their changes fall
        // inside it.
        f->adjustDependentsForReplacement(nullptr);
        // Only the capture this tab began is ended here.
        if (QVScene* scene = f->getScene(); scene && _endConditionCapture)
            scene->endCaptureModifiedChannels();
        _endConditionCapture = false;
    } else if (channel == &f->getFixedWidthChannel() || channel == &f->getFixedHeightChannel()) {
        // An edited width or height sets the other side from the clip's proportions. Without a
        // clip there are no proportions to keep, and the other side stays as it is.
        const std::shared_ptr<FLClip>& clip = f->getClip();
        if (!clip)
            return;
        const double clipWidth = clip->getWidth();
        const double clipHeight = clip->getHeight();
        const bool width = channel == &f->getFixedWidthChannel();
        // A clip without area leaves the other side as it is.
        if (clipWidth <= 0 || clipHeight <= 0)
            return;
        QVChannelUint32& other = width ? f->getFixedHeightChannel() : f->getFixedWidthChannel();
        const double side = ftIntAt(channel, time);
        // The result is rounded down, and the small addend keeps an exact result from dropping by
        // one through floating-point error. For a 1920 by 1080 clip, width 1280 gives height 720,
        // and width 1000 gives 562.5 and so 562.
        const double value = width ? std::floor(clipHeight * (side / clipWidth) + 0.0000001)
                                   : std::floor(clipWidth * (side / clipHeight) + 0.0000001);
        // The other channel is handed to undo while it still holds its old value, so this must
        // stay ahead of setValue.
        f->getRootChannel()->addToUndo(&other, KWString());
        other.setValue(time, value, false);
    }
}
