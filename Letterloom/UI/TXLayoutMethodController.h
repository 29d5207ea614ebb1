#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <paneline/QVChanParamControllers.h>

class TXTextLayout;

/// The layout method's pop-up: a choice keeps the margins of the method
/// left, builds the default path again unless the path was edited, applies
/// the method and posts "TXLayoutMethodController::LayoutMethodChanged".
class TXUI_EXPORT TXLayoutMethodController : public QVChanEnumController {
public:
    static constexpr const char* kLayoutMethodChangedNotification = "TXLayoutMethodController::LayoutMethodChanged";

    TXLayoutMethodController(QVChannelBase* channel, TXTextLayout* text, YNBuildContext* context);
    void setValue(double value, QVChannelBase* channel, const CMTime& time) override;
    /// The pop-up's choice: the steps above around the kit's edit.
    void setChannelValue(int itemIndex);
    bool setValueFromString(const std::string& text) override;
    TXTextLayout* text() const { return _text; }
    void clearText() { _text = nullptr; }

private:
    TXTextLayout* _text;
    bool _choosing = false;
};
