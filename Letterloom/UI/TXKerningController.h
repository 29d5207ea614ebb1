#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVChanParamControllers.h>

class TXTextLayout;

/// The kerning row: it edits the kerning of the character before the text
/// cursor, not a style-wide value, and is enabled only for a caret strictly
/// inside the string. Each edit records the kerning it replaces.
class TXUI_EXPORT TXKerningController : public QVChanDoubleController {
public:
    TXKerningController(QVChannelBase* channel, TXTextLayout* text, YNBuildContext* context);
    void update() override;
    void aboutToChangeChannel(QVChannelBase* channel = nullptr) override;
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    void didChangeChannel() override;
    bool isInSetChannelValue() const { return _isInSetChannelValue; }
    TXTextLayout* text() const { return _text; }

private:
    TXTextLayout* _text;
    bool _isInSetChannelValue = false;
};

/// The all-caps switch: each change lays the layer's characters out again
/// at once and records a format undo step that does so on undo and redo.
class TXUI_EXPORT TXChanBoolController : public QVChanBoolController {
public:
    TXChanBoolController(QVChannelBase* channel, TXTextLayout* text, YNBuildContext* context);
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    TXTextLayout* text() const { return _text; }

private:
    TXTextLayout* _text;
};
