/*
 * Ties two inspector rows to one text layer. The kerning row shows the value at the caret through
 * update, and an edit runs through aboutToChangeChannel, channelChanged and didChangeChannel in
 * that order. A flag raised by the first and lowered by the last keeps update from overwriting the
 * field and slider in between. The switch row has a single step, which stores the value, records
 * undo and lays the text out again.
 */
#include <Letterloom/UI/TXKerningController.h>

#include <Letterloom/UI/TXFormatUndo.h>

#include <Letterloom/TXKerningUndo.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

TXKerningController::TXKerningController(QVChannelBase* channel, TXTextLayout* text, YNBuildContext* context)
    : QVChanDoubleController(channel, context), _text(text)
{
    update();
}

void TXKerningController::update()
{
    if (_isInSetChannelValue)
        return;
    bool enabled = true;
    if (_text) {
        if (_text->canApplyKerning()) {
            const double kerning = _text->getKerningAtCursor();
            if (field())
                field()->setDoubleValue(kerning);
            if (slider())
                slider()->setDoubleValue(kerning);
        } else {
            // Only a layer that refuses kerning disables the row; without a layer it stays
            // enabled.
            enabled = false;
        }
    }
    if (enabled)
        enable();
    else
        disable();
}

void TXKerningController::aboutToChangeChannel(QVChannelBase* channel)
{
    QVChanDoubleController::aboutToChangeChannel(channel);
    // Raised ahead of the early returns, so update is held off even when no undo step is recorded.
    _isInSetChannelValue = true;
    if (!_text || dynamic_cast<QVChannelFolder*>(this->channel()))
        return;
    // The kerning belongs to the character before the caret: anchor 5 records character 4. Anchor
    // 0 has no such character, and the unsigned p - 1 would wrap around.
    const std::uint32_t p = _text->getSelectionRange().anchor;
    QVScene* scene = _text->getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (p == 0 || !document)
        return;
    const KWString name = QVViewController::undoNameForChannel(this->channel());
    document->addToUndo(new TXKerningUndo(scene, _text->getObjectID(), p - 1, _text->getKerningAtCursor()), name);
}

void TXKerningController::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    auto* value = dynamic_cast<QVChannel*>(channel);
    if (!value)
        return;
    if (_text && _text->canApplyKerning())
        _text->setKerningAtCursor(value->getValueAsDouble(time));
    QVChanDoubleController::channelChanged(channel, time, qualifiers);
}

void TXKerningController::didChangeChannel()
{
    _isInSetChannelValue = false;
    QVChanDoubleController::didChangeChannel();
}

TXChanBoolController::TXChanBoolController(QVChannelBase* channel, TXTextLayout* text, YNBuildContext* context)
    : QVChanBoolController(channel, context), _text(text)
{
}

void TXChanBoolController::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    // The base goes first, so the layout below is rebuilt after the channel's change has been
    // handled.
    QVChanBoolController::channelChanged(channel, time, qualifiers);
    if (!_text)
        return;
    QVScene* scene = _text->getScene();
    if (QVDocument* document = scene ? scene->getDocument() : QVYtViewCtlrDelegate::documentFromCtlr(this))
        document->addToUndo(new TXFormatUndo(scene, _text->getObjectID()), KWString());
    _text->updateDisplayString(kCMTimeZero);
    _text->setAllParagraphsDirty();
}
