#include <Talvex/UI/QVRetimingController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVObjectHUDControllers.h>
#include <Talvex/UI/QVRetimingParamControllers.h>
#include <Talvex/UI/QVTimeReverseController.h>
#include <Talvex/UI/QVTimeScaleController.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/YNBuildContext.h>

#include <ui/View.h>

#include <kernwell/KWString.h>

#include <algorithm>

namespace {

constexpr double kRtcRowWidth = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;

/// A row of the timing group: a label of its own text and the field.
std::unique_ptr<QVViewController> rtcRowWithText(QVChannelBase* root, const std::string& text,
                                                 std::unique_ptr<QVViewController> field, YNBuildContext* context)
{
    const double height = std::max(22.0, field && field->view() ? field->view()->frame().height() : 22.0);
    auto row = std::make_unique<QVViewController>(root, context);
    row->setView(std::make_shared<ui::View>(ui::Rect(0, 0, kRtcRowWidth, height)));
    auto label = std::make_unique<QVNonChanLabelController>(ui::Rect(0, 0, YNBuildContext::kLabelWidth, height), context);
    label->setStringValue(text);
    row->addController(std::move(label), false);
    row->view()->addSubview(row->controllers().back()->sharedView());
    if (ui::View* v = field->view())
        v->setFrame(ui::Rect(YNBuildContext::kLabelWidth, 0, v->frame().width(), v->frame().height()));
    row->addController(std::move(field), false);
    row->view()->addSubview(row->controllers().back()->sharedView());
    return row;
}

std::unique_ptr<QVViewController> rtcRow(QVChannelBase* root, const char* key, std::unique_ptr<QVViewController> field,
                                         YNBuildContext* context)
{
    return rtcRowWithText(root, QVLocalizedString(KWString(key)).toUTF8(), std::move(field), context);
}

std::string rtcChannelName(QVChannelBase* channel) { return channel ? channel->getName().toUTF8() : std::string(); }

QVDocument* rtcDocumentOf(QVChannelBase* root)
{
    QVObjectManipulator* object = root ? root->getObjectManipulator() : nullptr;
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

} // namespace

std::unique_ptr<QVRetimingController> QVRetimingController::make(const std::vector<QVChannelBase*>& roots,
                                                                 YNBuildContext* context, bool isMedia)
{
    if (roots.empty() || !dynamic_cast<QVChannelObjectRoot*>(roots.front()))
        return nullptr;
    bool simple = !isMedia;
    bool full = simple;
    for (QVChannelBase* channel : roots) {
        auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
        simple = simple && root && QVRetimingUtil::CanRetimeSimple(root);
        full = full && root && QVRetimingUtil::CanRetimeFull(root);
    }
    full = full && simple;
    auto controller = std::make_unique<QVRetimingController>(roots.front(), context);
    controller->buildUIForChannel(roots.front(), context, simple, full, isMedia);
    for (std::size_t i = 1; i < roots.size(); ++i)
        controller->addAssociatedRoot(roots[i]);
    return controller;
}

QVRetimingController::QVRetimingController(QVChannelBase* root, YNBuildContext* context)
    : QVViewControllerGroup(root, context)
{
    view()->setFrame(ui::Rect(0, 0, kRtcRowWidth, 0));
}

QVRetimingController::~QVRetimingController() = default;

void QVRetimingController::buildUIForChannel(QVChannelBase* root, YNBuildContext* context, bool withSimpleRetiming,
                                             bool withFullRetiming, bool)
{
    setIsLevelOneBrick(true);
    auto heading = std::make_unique<QVFolderLabelController>(root, context);
    heading->setCustomLabelString(QVLocalizedString(KWString("Timing Controller Timing")));
    if (ui::View* v = heading->view())
        v->setFrame(ui::Rect(0, 0, kRtcRowWidth, v->frame().height()));
    _pHeading = heading.get();
    addController(std::move(heading), true);

    auto group = std::make_unique<QVViewControllerGroup>(root, context);
    group->view()->setFrame(ui::Rect(0, 0, kRtcRowWidth, 0));
    group->indent();
    auto* objectRoot = dynamic_cast<QVChannelObjectRoot*>(root);
    if (withFullRetiming && objectRoot) {
        auto remap = std::make_unique<QVTimeRemapController>(objectRoot, context);
        _pTimeRemapField = remap.get();
        group->addController(
            rtcRowWithText(root, rtcChannelName(QVRetimingUtil::GetTimeRemapChannel(objectRoot)), std::move(remap),
                           context),
            true);
    }
    if (withSimpleRetiming) {
        auto scale = std::make_unique<QVTimeScaleController>(root, context);
        _pScaleField = scale.get();
        group->addController(rtcRow(root, "Timing Controller Scale", std::move(scale), context), true);
        _pScaleRow = group->controllers().back().get();
    }
    if (withFullRetiming) {
        auto reverse = std::make_unique<QVTimeReverseController>(root, context);
        _pReverseField = reverse.get();
        group->addController(rtcRow(root, "Timing Controller Reverse", std::move(reverse), context), true);
        // An image element's frame blending, with its pop-up that starts
        // and stops optical flow.
        auto* element = objectRoot ? dynamic_cast<QVImageElement*>(objectRoot->getObjectManipulator()) : nullptr;
        if (QVChannelBase* sampling = element ? element->getRetimeSampling() : nullptr) {
            auto blending = std::make_unique<QVChanEnumRetimeController>(sampling, context);
            _pFrameBlendingField = blending.get();
            group->addController(rtcRowWithText(root, rtcChannelName(sampling), std::move(blending), context), true);
        }
    }
    if (withSimpleRetiming && objectRoot) {
        auto endCondition = std::make_unique<QVEndConditionController>(objectRoot, context);
        _pEndConditionField = endCondition.get();
        group->addController(
            rtcRowWithText(root, rtcChannelName(QVRetimingUtil::GetEndConditionChannel(objectRoot)),
                           std::move(endCondition), context),
            true);
    }
    _pTimingGroup = group.get();
    addController(std::move(group), true);
}

bool QVRetimingController::addAssociatedRoot(QVChannelBase* root)
{
    if (!root)
        return false;
    QVViewController::addOrResetAssociatedChannel(root, true, false);
    if (_pHeading)
        _pHeading->addOrResetAssociatedChannel(root, true, false);
    if (_pScaleField)
        _pScaleField->addAssociatedChannel(root);
    if (_pReverseField)
        _pReverseField->addOrResetAssociatedChannel(root, true, false);
    return true;
}

void QVRetimingController::update()
{
    QVViewControllerGroup::update();
    updateWidgetStates();
}

void QVRetimingController::updateWidgetStates()
{
    auto* root = dynamic_cast<QVChannelObjectRoot*>(channel());
    if (!root || !QVRetimingUtil::CanRetimeSimple(root))
        return;
    const bool remapOff = QVRetimingUtil::GetTimeRemap(root) == 0;
    if (_pScaleRow && _pScaleRow->view())
        _pScaleRow->view()->setHidden(!remapOff);
    for (QVViewController* field : {static_cast<QVViewController*>(_pReverseField),
                                    static_cast<QVViewController*>(_pEndConditionField)}) {
        if (!field)
            continue;
        if (remapOff)
            field->enable();
        else
            field->disable();
    }
}

void QVRetimingController::channelChanged(QVChannelBase* changed, const CMTime& time, std::uint32_t qualifiers)
{
    QVViewControllerGroup::channelChanged(changed, time, qualifiers);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(channel());
    if (!root || !changed)
        return;
    if (changed == QVRetimingUtil::GetTimeRemapChannel(root)) {
        const bool remapOff = !QVRetimingUtil::CanRetimeFull(root) || QVRetimingUtil::GetTimeRemap(root) == 0;
        QVRetimingUtil::TimeRemapChanged(root);
        updateWidgetStates();
        // The retime-frame curve shows only while remapping.
        if (QVChannel* retimeFrame = QVRetimingUtil::GetRetimeFrameChannel(root)) {
            if (remapOff)
                retimeFrame->setFlag(2, true);
            else
                retimeFrame->resetFlag(2);
        }
        if (QVDocument* doc = rtcDocumentOf(root))
            doc->postNotification(0x1810);
    }
}

void QVRetimingController::notify(std::uint32_t flags)
{
    QVViewControllerGroup::notify(flags);
    if (flags & 0x1800)
        update();
}
