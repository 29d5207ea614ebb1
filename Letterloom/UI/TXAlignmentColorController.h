#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVViewControllerGroup.h>

#include <cmtime/CMTime.h>

#include <memory>

class KWColor;
class QVChannelEnum;
class QVColorWell;
class TXTextLayout;
class WGSegmentedControl;

/// The colour well of the text heads-up display's alignment row: it edits
/// one colour channel of the text (and the associated ones). A drag of the
/// well is one change; filling the well from the channel opens none.
class TXUI_EXPORT TXHUDColorController : public QVViewController {
public:
    TXHUDColorController(QVChannelBase* channel, YNBuildContext* context, std::shared_ptr<QVColorWell> well);
    ~TXHUDColorController() override;

    /// Every colour channel takes colour (each at its own current time).
    void setChannelColor(const KWColor& colour);
    /// The well's action.
    void setColorValue(QVColorWell* well);
    /// A continuous change of the well starts and ends.
    void startColorChange(void* sender);
    void endColorChange(void* sender);
    void updateColorWell();
    void update() override;

    QVColorWell* colorWell() const { return _colorWell.get(); }
    bool isUpdatingColorWell() const { return _isUpdatingColorWell; }

private:
    std::shared_ptr<QVColorWell> _colorWell;
    bool _isUpdatingColorWell = false;
    bool _inColorChange = false;
};

/// The text heads-up display's compact row: paragraph alignment (left,
/// centre, right, justify all), the text box's vertical alignment (top,
/// middle, bottom) and a colour well.
class TXUI_EXPORT TXAlignmentColorController : public QVViewControllerGroup {
public:
    /// alignmentChannel: the layer's alignment compound (its horizontal and
    /// vertical parts); colorChannel: the colour the well shows.
    TXAlignmentColorController(QVChannelBase* alignmentChannel, QVChannelBase* colorChannel, YNBuildContext* context);
    ~TXAlignmentColorController() override;

    void setGlyphs();
    /// The alignment channel of the paragraph at the selection start.
    QVChannelEnum* horizontalAlignmentChannel();
    /// The vertical part of an alignment compound (null for anything else).
    static QVChannelEnum* verticalAlignmentChannel(QVChannelBase* alignment);
    void setHorizontalAlignment(WGSegmentedControl* sender);
    void setVerticalAlignment(WGSegmentedControl* sender);
    /// Segment 3 stands for justify all (6); the others for their index.
    void setHorizontalAlignmentValue(double segment, QVChannelBase* channel, const CMTime& time);
    void setVerticalAlignmentValue(double value, QVChannelBase* channel, const CMTime& time);
    void clearHorizontalAlignmentSelection();
    bool areAllChannelsEqual() override;
    void update() override;
    void repointChannel(QVChannelBase* channel, bool recursive) override;
    bool addOrResetAssociatedColorChannel(QVChannelBase* channel, bool isAdd, bool force);

    WGSegmentedControl* horizontalAlignmentSC() const { return _horizontalAlignmentSC.get(); }
    WGSegmentedControl* verticalAlignmentSC() const { return _verticalAlignmentSC.get(); }
    TXHUDColorController* colorController() const { return _colorCtrl; }
    TXTextLayout* text() const { return _text; }

private:
    std::shared_ptr<WGSegmentedControl> _horizontalAlignmentSC;
    std::shared_ptr<WGSegmentedControl> _verticalAlignmentSC;
    std::shared_ptr<QVColorWell> _colorWell;
    TXHUDColorController* _colorCtrl = nullptr;
    TXTextLayout* _text = nullptr;
};
