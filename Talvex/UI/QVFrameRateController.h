#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <memory>
#include <string>
#include <vector>

class QVFootage;
class WGPopUpButton;
class WGTextField;

/// The family of rows that edit one number through a pop-up of presets
/// beside a field for any other value: the pop-up lists the presets first,
/// in order, then the item selected when no preset matches, then (where
/// the row has one) the item that takes the value from the media file.
class QV_EXPORT QVPresetValueController : public QVViewController {
public:
    ~QVPresetValueController() override;

    const std::vector<double>& presets() const { return *_presets; }
    /// How close a value must be to a preset to select it.
    double tolerance() const { return _tolerance; }
    /// The item selected when no preset matches.
    int customIndex() const { return _customIndex; }
    /// The from-file item, or -1.
    int fromFileIndex() const { return _fromFileIndex; }

    /// The field shows the value at time zero; the pop-up its preset.
    void update() override;
    /// Selects the first preset within the tolerance, else the custom item.
    void updatePopUp(double value);
    /// The preset at the item's index is written, as one edit.
    virtual void setPreset(int index);
    /// The field's number is written, as one edit.
    virtual void setCustom();
    /// Takes the value from the media file (footage only).
    virtual void setFromFile() {}
    void enable() override {}
    void disable() override {}

    /// Outlets of the nibs.
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<WGPopUpButton> _pPopUp;
    std::shared_ptr<WGTextField> _pTF;

protected:
    QVPresetValueController(QVChannelBase* channel, YNBuildContext* context, const char* nib,
                            const std::vector<double>& presets, double tolerance, int customIndex,
                            int fromFileIndex);
    /// The footage owning the channel, or null.
    QVFootage* footage() const;
    /// The channel's value at time zero.
    virtual double storedValue() const;
    /// Writes x to the channel and every associated one, as one edit.
    virtual void writeValue(double x);
    virtual void showValue(double x);

private:
    void popUpChose(int index);

    const std::vector<double>* _presets;
    double _tolerance;
    int _customIndex;
    int _fromFileIndex;
};

/// A footage item's frame rate: presets 10 to 120 frames per second; what
/// it writes is the footage's user frame rate, a value of 0 or less as 1.
class QV_EXPORT QVFrameRateController : public QVPresetValueController {
public:
    QVFrameRateController(QVChannelBase* channel, YNBuildContext* context);
    ~QVFrameRateController() override;

    static const std::vector<double>& presetFrameRates();
    static int customFrameRateIndex();
    void update() override;
    void setCustom() override;
    /// The media's own rate becomes the user frame rate (no undo step).
    void setFromFile() override;

protected:
    double storedValue() const override;
    void writeValue(double x) override;
    void showValue(double x) override;
};

/// A pixel aspect ratio of any channel (presets within 0.01).
class QV_EXPORT QVPixelAspectController : public QVPresetValueController {
public:
    QVPixelAspectController(QVChannelBase* channel, YNBuildContext* context);
    ~QVPixelAspectController() override;
    static const std::vector<double>& presetPixelAspects();
};

/// A footage item's pixel aspect ratio (presets within 1e-7).
class QV_EXPORT QVPixelAspectFootageController : public QVPresetValueController {
public:
    QVPixelAspectFootageController(QVChannelBase* channel, YNBuildContext* context);
    ~QVPixelAspectFootageController() override;
    void setFromFile() override;
};

/// A footage item's gamma: 1.8, 2.2 and 2.22 (within 1e-7).
class QV_EXPORT QVGammaFootageController : public QVPresetValueController {
public:
    QVGammaFootageController(QVChannelBase* channel, YNBuildContext* context);
    ~QVGammaFootageController() override;
    static const std::vector<double>& presetGammas();
    void setFromFile() override;
};

/// Truncates a text field's text in the middle (or as set) to fit.
class QV_EXPORT QVTruncatingFormatter {
public:
    enum class LineBreakMode { truncateHead = 3, truncateTail = 4, truncateMiddle = 5 };
    LineBreakMode lineBreakMode() const { return _mode; }
    void setLineBreakMode(LineBreakMode mode) { _mode = mode; }
    /// The text itself.
    std::string stringForObjectValue(const std::string& value) const { return value; }
    /// Stores the string itself; always accepted.
    bool getObjectValue(std::string* value, const std::string& string) const;

private:
    LineBreakMode _mode = LineBreakMode::truncateMiddle;
};

/// Registers the nibs "FrameRate", "PixelAspect", "PixelAspectFootage" and
/// "QVChanGammaFootageController".
QV_EXPORT void QVRegisterPresetValueNibs();
