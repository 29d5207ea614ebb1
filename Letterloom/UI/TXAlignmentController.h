#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVViewControllerGroup.h>

#include <cmtime/CMTime.h>

#include <memory>

class QVChannelEnum;
class WGPopUpButton;
class TXTextLayout;
class WGSegmentedControl;

/// Gives a segment of an alignment control its image resource `name`
/// (drawn as a template, in the control's colour).
TXUI_EXPORT void alignmentSetSegmentImage(WGSegmentedControl& control, int segment, const char* name);

/// The paragraph alignment of the selected paragraphs as two segmented
/// controls: left, centre, right (values 0–2) and the four justified ones
/// (3–6). Paragraphs that differ light several segments.
class TXUI_EXPORT TXAlignmentController : public QVViewControllerGroup {
public:
    TXAlignmentController(QVChannelBase* channel, YNBuildContext* context, bool indent = false);
    ~TXAlignmentController() override;

    /// Whether an alignment goes to every paragraph: not while glyphs are
    /// edited one by one, nor while the text tool edits; never without a
    /// window (only the selection then).
    static bool appliesToWholeText(QVViewController& controller);

    void setGlyphs();
    QVChannelEnum* horizontalAlignmentChannel();
    /// The action of both controls (a segment of sender chosen).
    void setHorizontalAlignment(WGSegmentedControl* sender);
    void setHorizontalAlignmentValue(double value, QVChannelBase* channel, const CMTime& time);
    void clearHorizontalAlignmentSelection();
    void clearJustificationSelection();
    bool areAllChannelsEqual() override;
    void update() override;
    /// The layer follows the channel.
    void repointChannel(QVChannelBase* channel, bool recursive) override;

    WGSegmentedControl* horizontalAlignmentSC() const { return _horizontalAlignmentSC.get(); }
    WGSegmentedControl* justificationSC() const { return _justificationSC.get(); }
    TXTextLayout* text() const { return _text; }

private:
    std::shared_ptr<WGSegmentedControl> _horizontalAlignmentSC;
    std::shared_ptr<WGSegmentedControl> _justificationSC;
    TXTextLayout* _text = nullptr;
};

/// The vertical alignment of the text box (top, centre, bottom) as one
/// segmented control; a choice goes to the box of every selected layer.
class TXUI_EXPORT TXVerticalAlignmentController : public QVViewControllerGroup {
public:
    TXVerticalAlignmentController(QVChannelBase* channel, YNBuildContext* context);
    ~TXVerticalAlignmentController() override;

    /// The action of the control (its chosen segment is the value).
    void setChannelValue(WGSegmentedControl* sender);
    /// Sets value on the vertical alignment of channel's layer (time zero).
    void setValue(double value, QVChannelBase* channel, const CMTime& time);
    void update() override;
    void setIsEnabled(bool enabled);
    void repointChannel(QVChannelBase* channel, bool recursive) override;
    void enable() override;
    void disable() override;

    WGSegmentedControl* segmentedControl() const { return _segmentedControl.get(); }
    TXTextLayout* text() const { return _text; }

private:
    std::shared_ptr<WGSegmentedControl> _segmentedControl;
    TXTextLayout* _text = nullptr;
};

/// The paragraph alignment as a pop-up: a choice goes to the selected
/// paragraphs (or the whole text) of this layer and of every associated
/// one; the pop-up shows the paragraph at the selection start, mixed when
/// the selected paragraphs differ.
class TXUI_EXPORT TXLineAlignmentController : public QVChanEnumController {
public:
    TXLineAlignmentController(QVChannelBase* channel, TXTextLayout* text, YNBuildContext* context);
    /// The pop-up's action: the item at index was chosen.
    virtual void setChannelValue(int index);
    void setValue(double value, QVChannelBase* channel, const CMTime& time) override;
    bool areAllChannelsEqual() override;
    void update() override;
    TXTextLayout* text() const { return _text; }

protected:
    TXTextLayout* _text;
};

/// The heads-up display's alignment pop-up: after a choice the selected
/// paragraphs are laid out again at once.
class TXUI_EXPORT TXLineAlignmentHUDController : public TXLineAlignmentController {
public:
    using TXLineAlignmentController::TXLineAlignmentController;
    void setChannelValue(int index) override;
};
