#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <memory>

class QVChannelObjectRoot;
class QVDocument;
class QVInspNumberFormatter;
class WGScrubber;

/// The speed row of an object's timing, in percent. Over several objects of
/// different speeds a scrub moves all of them by the same amount (the row
/// shows the mixed state); a typed value, or objects of one speed, set
/// every speed to the value. The retiming utility changes each object's
/// speed with its timing; one scrub is one undo step.
class QV_EXPORT QVTimeScaleController : public QVViewController {
public:
    QVTimeScaleController(QVChannelBase* channel, YNBuildContext* context);
    ~QVTimeScaleController() override;

    WGScrubber* scrubber() const { return _pScale.get(); }
    QVInspNumberFormatter* formatter() const { return _formatter.get(); }
    WGScrubber* firstKeyView() const { return _pScale.get(); }
    WGScrubber* lastKeyView() const { return _pScale.get(); }
    bool isRelative() const { return _relativeValues; }

    /// Whether every selected object runs at the speed of the first.
    bool areAllScalesEqual() const;
    static double getMinValueFromChannel(QVChannelBase* channel);
    static double getMaxValueFromChannel(QVChannelBase* channel);
    /// The range in percent that holds for every selected object (while
    /// relative, the offset's range).
    double getMinValue() const;
    double getMaxValue() const;

    void startSegmentedScrubberAction(WGScrubber& scrubber);
    void endSegmentedScrubberAction(WGScrubber& scrubber);
    void setTimeScaleValue(WGScrubber& scrubber);

    void update() override;
    void notify(std::uint32_t flags) override;
    void enable() override;
    void disable() override;
    QVDocument* document() const;

private:
    void refreshRange();

    std::shared_ptr<WGScrubber> _pScale;
    bool _relativeValues = false;
    /// Each object's timing at the start of the scrub (the retiming
    /// utility's root set).
    struct Roots;
    std::unique_ptr<Roots> _pRoots;
    std::shared_ptr<QVInspNumberFormatter> _formatter;
};
