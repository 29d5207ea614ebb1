#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVChanFolderController.h>
#include <paneline/QVLabeledParamController.h>

#include <ui/Color.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class KWColor;
class QVChannel;
class QVChannelColorNoAlpha;
class QVColorWell;
class QVInspNumberFormatter;
class WGButton;
class WGPopUpButton;
class WGSlider;
class WGTextField;

/// A number channel's row: a slider over the channel's slider range and a
/// number field through a QVInspNumberFormatter (the channel's display
/// scale, unit suffix, limits and digits: percent, angle in degrees,
/// decibel, integer and plain numbers). Every change edits the channel and
/// its associated channels; a slider drag is one capture.
class PN_EXPORT QVChanDoubleController : public QVLabeledParamController {
public:
    QVChanDoubleController(QVChannelBase* channel, YNBuildContext* context);
    /// withSlider false: the number field alone.
    QVChanDoubleController(QVChannelBase* channel, YNBuildContext* context, bool withSlider);
    ~QVChanDoubleController() override;

    WGSlider* slider() const { return _slider.get(); }
    WGTextField* field() const { return _field.get(); }
    QVInspNumberFormatter* formatter() const { return _formatter.get(); }

    /// One edit: every channel takes value (model units).
    virtual void setChannelValue(double value);
    /// The slider was pressed, moved to values, released.
    void beginSliderDrag();
    void sliderMovedTo(double value);
    void endSliderDrag();

    void update() override;
    void enable() override;
    void disable() override;
    std::string displayedValue() override;
    bool setValueFromString(const std::string& text) override;
    /// The formatter a channel's field uses.
    static std::shared_ptr<QVInspNumberFormatter> formatterForChannel(const QVChannel* channel);
    /// What the field adds to the channel's value (and takes off a typed
    /// one); 0 here.
    virtual double valueBias() const { return 0.0; }

protected:
    void layOutValue() override;

private:
    std::shared_ptr<WGSlider> _slider;
    std::shared_ptr<WGTextField> _field;
    std::shared_ptr<QVInspNumberFormatter> _formatter;
};

/// A switch channel's row: a check box, mixed (−1) when the selected
/// channels differ.
class PN_EXPORT QVChanBoolController : public QVLabeledParamController {
public:
    QVChanBoolController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanBoolController() override;
    WGButton* checkBox() const { return _box.get(); }
    void setChannelValue(bool on);
    void update() override;
    void enable() override;
    void disable() override;
    std::string displayedValue() override;
    bool setValueFromString(const std::string& text) override;

protected:
    void layOutValue() override;

private:
    std::shared_ptr<WGButton> _box;
};

/// The colour space a colour well shows a colour channel in: the one the
/// channel's object root reports for parameter colours, else (a channel
/// outside any object) the channel's own.
PN_EXPORT int QVColorWellSpaceIDForChannel(const QVChannelColorNoAlpha& channel);
/// The channel's colour at t in the well's colour space (its components as
/// they stand for a channel without a colour space).
PN_EXPORT KWColor QVColorWellColorOfChannel(const QVChannelColorNoAlpha& channel, const CMTime& t, int wellSpaceID);
/// A well's colour (in the well's colour space) as a colour of the channel's
/// colour space.
PN_EXPORT KWColor QVColorWellColorForChannel(const ui::Color& color, int wellSpaceID,
                                             const QVChannelColorNoAlpha& channel);

/// A colour channel's row: a colour well in the colour space of the
/// channel's object root, with alpha only for a full colour channel
/// (QVChannelColor).
class PN_EXPORT QVChanColorController : public QVLabeledParamController {
public:
    QVChanColorController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanColorController() override;
    QVColorWell* colorWell() const { return _well.get(); }
    /// One edit: every colour channel takes the colour (red, green, blue,
    /// alpha in the channel's colour space).
    void setChannelColor(double red, double green, double blue, double alpha);
    void update() override;
    void enable() override;
    void disable() override;
    std::string displayedValue() override;
    /// "r, g, b" or "r, g, b, a" (0 to 1).
    bool setValueFromString(const std::string& text) override;

protected:
    void layOutValue() override;

private:
    std::shared_ptr<QVColorWell> _well;
};

/// A choice channel's row: a pop-up of the channel's choices. When the
/// selected channels differ the pop-up gets two leading items, the first
/// "Enum Unequal Multiselection" (shown), so item i stands for choice
/// i − 2; the display-value map gives the value (the choice's tag, else its
/// index) of each choice.
class PN_EXPORT QVChanEnumController : public QVLabeledParamController {
public:
    QVChanEnumController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanEnumController() override;
    WGPopUpButton* popUp() const { return _popUp.get(); }
    /// The pop-up's item was chosen: its choice becomes every channel's
    /// value; an item that names no choice does nothing.
    void selectItem(int index);
    /// Sets the chosen value on one channel at time (each edited channel in
    /// turn, inside the edit's order); subclasses bracket it.
    virtual void setValue(double value, QVChannelBase* channel, const CMTime& time);
    /// Whether the pop-up shows the two leading mixed items.
    bool showsMixedItems() const { return _mixed; }
    const std::map<int, double>& displayValueMap() const { return _pDisplayValueMap; }
    void update() override;
    void enable() override;
    void disable() override;
    std::string displayedValue() override;
    /// A choice's name, else its index.
    bool setValueFromString(const std::string& text) override;

protected:
    /// Fills the pop-up from the channel's choices (mixed as given).
    virtual void rebuildItems(bool mixed);
    void layOutValue() override;
    std::vector<std::string> choiceTitles() const;

private:
    std::shared_ptr<WGPopUpButton> _popUp;
    std::map<int, double> _pDisplayValueMap;
    bool _mixed = false;
};

/// A text channel's row: an editable text field.
class PN_EXPORT QVChanTextController : public QVLabeledParamController {
public:
    QVChanTextController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanTextController() override;
    WGTextField* field() const { return _field.get(); }
    void setChannelString(const std::string& text);
    void update() override;
    std::string displayedValue() override;
    bool setValueFromString(const std::string& text) override;

protected:
    void layOutValue() override;

private:
    std::shared_ptr<WGTextField> _field;
};

/// A button channel's row: a push button titled with the channel's title
/// that calls the channel's callback.
class PN_EXPORT QVChanButtonController : public QVLabeledParamController {
public:
    QVChanButtonController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanButtonController() override;
    WGButton* button() const { return _button.get(); }
    void press();
    bool setValueFromString(const std::string& text) override;

protected:
    void layOutValue() override;

private:
    std::shared_ptr<WGButton> _button;
};

/// A timecode channel's row: the number field alone, in seconds.
class PN_EXPORT QVChanTimecodeController : public QVChanDoubleController {
public:
    QVChanTimecodeController(QVChannelBase* channel, YNBuildContext* context);
};

/// A compound channel's rows (2D and 3D position, scale, rotation, anchor):
/// the heading shows one number field per sub-channel on one row; the
/// folder twiddles open to the full rows of the sub-channels.
class PN_EXPORT QVChanCompoundController : public QVChanFolderController {
public:
    QVChanCompoundController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanCompoundController() override;
    /// The heading's fields, in sub-channel order.
    const std::vector<QVChanDoubleController*>& fields() const { return _fields; }

protected:
    std::vector<QVChanDoubleController*>& mutableFields() { return _fields; }

private:
    std::vector<QVChanDoubleController*> _fields;
};

/// A position given as percentages of the object's size.
class PN_EXPORT QVChanPositionPercentController : public QVChanCompoundController {
public:
    using QVChanCompoundController::QVChanCompoundController;
    /// The size 100 % stands for at time: width and height as given (100
    /// each here); subclasses measure the object.
    virtual void imageWidthAndHeight(float* width, float* height, const CMTime* time);
    /// imageWidthAndHeight of the current time; a side that is not positive
    /// and finite (an object that draws nothing) counts as 100.
    void referenceSize(double& width, double& height);
    /// A share of the reference size (0.5: the middle) in points along axis
    /// 0 (x) or 1 (y), and back.
    double pointsForValue(int axis, double value);
    double valueForPoints(int axis, double points);
};

/// A 3D rotation (angles in degrees).
class PN_EXPORT QVChanAngle3DController : public QVChanCompoundController {
public:
    using QVChanCompoundController::QVChanCompoundController;
    /// The angle the row edits; the channel itself (all three angles) here.
    virtual QVChannelBase* angleChannelFromChannel(QVChannelBase* channel) { return channel; }

protected:
    /// Leaves only the field of `angle` (a sub-channel) in the heading, the
    /// whole value column wide; nothing when it is not one of them.
    void editOnlyAngle(QVChannelBase* angle);
};

/// A row whose value spans the whole width (no label column).
class PN_EXPORT QVFullWidthParamController : public QVLabeledParamController {
public:
    QVFullWidthParamController(QVChannelBase* channel, YNBuildContext* context);
};

/// An empty row that spaces the rows around it.
class PN_EXPORT QVBlankRowController : public QVViewController {
public:
    static constexpr double kHeight = 8;
    explicit QVBlankRowController(YNBuildContext* context);
    /// A blank row `height` points high.
    QVBlankRowController(YNBuildContext* context, double height);
};
