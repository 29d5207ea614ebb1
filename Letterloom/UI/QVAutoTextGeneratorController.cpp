/*
 * Shows a generator's parameter folder as one brick and feeds it changes made outside the pane.
 * buildUI stores the layer, aims the pane at the insertion style and calls buildGeneratorRows.
 * notify resolves the document's list of modified channels within this layer's tree and sends each
 * match through channelChanged, the same way as a direct edit. That method drops changes while the
 * layer has no insertion style.
 */
#include <Letterloom/UI/QVAutoTextGeneratorController.h>

#include <Letterloom/UI/TXSetCurrentTimeDateController.h>
#include <Letterloom/UI/TXUseCurrentLocaleController.h>

#include <Letterloom/TXNumberGenerator.h>
#include <Letterloom/TXTextGenerator.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTimeDateGenerator.h>
#include <Letterloom/TXTimecodeGenerator.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRef.h>

// Clears the layer pointer before the base class destructor runs, so that one finds no layer to
// work on.
QVAutoTextGeneratorController::~QVAutoTextGeneratorController() { _text = nullptr; }

QVChannelBase* QVAutoTextGeneratorController::getRootChan(QVSceneNode* node)
{
    return node ? node->getRootChannel() : nullptr;
}

// Null both when no layer is stored and when the layer is not a generator, so callers must test
// the result.
TXTextGenerator* QVAutoTextGeneratorController::generator() const { return dynamic_cast<TXTextGenerator*>(_text); }

// Null for any other node, and for a null node, since each cast then fails; buildGeneratorRows
// takes that as no brick to build.
QVChannelBase* QVAutoTextGeneratorController::generatorFolder(QVSceneNode* node)
{
    if (auto* number = dynamic_cast<TXNumberGenerator*>(node))
        return number->getFolder();
    if (auto* timecode = dynamic_cast<TXTimecodeGenerator*>(node))
        return timecode->getFolder();
    if (auto* date = dynamic_cast<TXTimeDateGenerator*>(node))
        return date->getFolder();
    return nullptr;
}

void QVAutoTextGeneratorController::buildUI(QVSceneNode* node, YNBuildContext* context)
{
    _text = dynamic_cast<TXTextLayout*>(node);
    // A layer without an insertion style only skips the repointing; its parameter rows are still
    // built.
    if (_text)
        if (std::shared_ptr<TXTextStyle> style = _text->getCurrentStyleForInsertion())
            repointChannel(style->getRootChannel(), false);
    buildGeneratorRows(node, context);
}

void QVAutoTextGeneratorController::buildGeneratorRows(QVSceneNode* node, YNBuildContext* context)
{
    QVChannelBase* folder = generatorFolder(node);
    if (!folder)
        return;
    // The rows are made from the folder's contents, so no parameter is named here.
    buildUIBrick(folder->getName(), folder, context,
                 [&](QVViewControllerGroup& inner) { inner.augmentUIWithFolder(folder, context); });
}

void QVAutoTextGeneratorController::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    if (_text && _text->getCurrentStyleForInsertion())
        QVAutoTextInspectorController::channelChanged(channel, time, qualifiers);
}

void QVAutoTextGeneratorController::notify(std::uint32_t flags)
{
    QVAutoTextInspectorController::notify(flags);
    // Either of the bits 4 and 8 lets the notification through: 8, the value the Format pane's
    // reset posts, gives 8, while 3 gives 0 and stops here. The base class has already seen the
    // flags in both cases.
    if (!(flags & 12) || !_text)
        return;
    QVScene* scene = _text->getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return;
    // The list holds paths from the top of each channel's tree.
    const QVChannelBase* top = _text->getRootChannel();
    while (top && top->getParent())
        top = top->getParent();
    // Copied: a change may notify again and refill the list.
    const std::vector<QVChannelRef> changed = document->getLastModifiedChannels();
    // A reference that finds no channel under this top is skipped. The others are reported at time
    // zero without qualifiers, as the list is read for channels alone.
    for (const QVChannelRef& ref : changed)
        if (QVChannelBase* channel = ref.getChannel(top))
            channelChanged(channel, kCMTimeZero, 0);
}

void QVAutoTextGeneratorController::resetOrAddAssociatedStyle(const std::shared_ptr<TXTextStyle>&, bool) {}

void QVAutoTextGeneratorController::matchAnimateColumns(QVChannelBase* value, QVChannelBase* start, QVChannelBase* end,
                                                        bool animate)
{
    // Value and Start are cast because their widths are read; End only receives widths, so the
    // general type is enough. A row that is missing or of another type is left out.
    auto* valueRow = dynamic_cast<QVLabeledParamController*>(getControllerForChan(value));
    auto* startRow = dynamic_cast<QVLabeledParamController*>(getControllerForChan(start));
    QVViewController* endRow = getControllerForChan(end);
    // With a Value row of label width 80 and parameter width 160, an animating generator's Start
    // and End rows both become 80 and 160.
    if (animate && valueRow) {
        if (startRow)
            startRow->resizeColumnsLabelWidth(valueRow->labelWidth(), valueRow->paramWidth());
        if (endRow)
            endRow->resizeColumnsLabelWidth(valueRow->labelWidth(), valueRow->paramWidth());
    } else if (!animate && valueRow && startRow) {
        valueRow->resizeColumnsLabelWidth(startRow->labelWidth(), startRow->paramWidth());
    }
}
