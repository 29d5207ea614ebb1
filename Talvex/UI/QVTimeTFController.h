#pragma once

#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/TalvexExport.h>

#include <paneline/QVViewController.h>

#include <memory>

class QVChannelObjectRoot;
class QVDocument;
class QVFootage;
class QVProScrubber;
class QVTimecodeFormatter;

/// A time field of the inspector's timing group: the In point, Out point or
/// Duration of the object whose root channel it shows, and of the objects
/// whose roots are associated with it, in whole frames of the scene. Equal
/// values show as one; different ones show an empty (mixed) field, and a
/// scrub then moves each object by the same number of frames from its own
/// value. One edit (begin … end) is one undo step; typed and scrubbed
/// values round to whole frames (floor(value + 0.5 + 1e-7)).
class QV_EXPORT QVTimeTFController : public QVViewController {
public:
    QVTimeTFController(QVChannelBase* channel, YNBuildContext* context, void* retimingController = nullptr,
                       bool useSceneStartTimecode = false);
    ~QVTimeTFController() override;

    QVProScrubber* scrubber() const { return _pTF.get(); }
    /// Tab reaches the field at its scrubber and leaves it from there.
    QVProScrubber* firstKeyView() const { return scrubber(); }
    QVProScrubber* lastKeyView() const { return scrubber(); }
    bool isRelativeEdit() const { return _relativeValues; }

    /// Another selected object's root: appended to the associated channels
    /// whatever its kind (the field reads its time extent); true. A null
    /// channel is refused.
    bool addAssociatedChannel(QVChannelBase* channel) override;

    void update() override;
    void notify(std::uint32_t flags) override;
    void enable() override;
    void disable() override;
    void startScrubberAction(void* sender) override;
    void endScrubberAction(void* sender) override;
    /// The scrubber's action.
    void setTimeValue();

    bool areAllValuesEqual();
    double getMinValue();
    double getMaxValue();

    // --- What each field reads and writes (the subclasses) ---------------------------------
    virtual double getValueFromChannel(QVChannelObjectRoot* root) { return 0; }
    virtual double getMinValueFromChannel(QVChannelObjectRoot* root) { return 0; }
    virtual double getMaxValueFromChannel(QVChannelObjectRoot* root) { return 0; }
    virtual double getInitialValue(const QVRetimingUtil::RootInfo& info, QVChannelObjectRoot* root) { return 0; }
    virtual void setValueForRoots(double value, const QVRetimingUtil::RootSet& roots, bool constrainToDependents) {}
    virtual void setValueForFootage(double value, QVChannelObjectRoot* footageRoot) {}
    /// Collects the roots an edit changes with their starting values.
    virtual void collectRoots(const std::vector<QVChannelObjectRoot*>& roots, QVRetimingUtil::RootSet& set) {}
    virtual const char* undoName() const { return ""; }

    /// The object roots of the primary and associated channels.
    std::vector<QVChannelObjectRoot*> getBaseRoots() const;
    /// Frames of a time in the root's scene (time ÷ frame duration).
    static double framesOf(QVChannelObjectRoot* root, const CMTime& time);
    static CMTime frameDurationOf(QVChannelObjectRoot* root);
    static QVFootage* footageOf(QVChannelObjectRoot* root);
    /// The whole frame a field value stands for.
    static double roundToFrame(double value) { return std::floor(value + 0.5 + 1e-7); }

protected:
    QVDocument* document();
    QVChannelObjectRoot* primaryRoot() const;

    std::shared_ptr<QVProScrubber> _pTF;
    std::shared_ptr<QVTimecodeFormatter> _formatter;
    bool _relativeValues = false;
    void* _retimingController = nullptr;
    std::unique_ptr<QVRetimingUtil::RootSet> _pRoots;
};

/// The In point: the extent's start.
class QV_EXPORT QVTimeTFControllerStart : public QVTimeTFController {
public:
    QVTimeTFControllerStart(QVChannelBase* channel, YNBuildContext* context, void* retimingController = nullptr,
                            bool useSceneStartTimecode = false);
    double getValueFromChannel(QVChannelObjectRoot* root) override;
    double getMinValueFromChannel(QVChannelObjectRoot* root) override;
    double getMaxValueFromChannel(QVChannelObjectRoot* root) override;
    double getInitialValue(const QVRetimingUtil::RootInfo& info, QVChannelObjectRoot* root) override;
    void setValueForRoots(double value, const QVRetimingUtil::RootSet& roots, bool constrainToDependents) override;
    void setValueForFootage(double value, QVChannelObjectRoot* footageRoot) override;
    void collectRoots(const std::vector<QVChannelObjectRoot*>& roots, QVRetimingUtil::RootSet& set) override;
    const char* undoName() const override { return "Undo Timing In Point Change"; }
};

/// The Out point: the extent's last frame.
class QV_EXPORT QVTimeTFControllerEnd : public QVTimeTFController {
public:
    QVTimeTFControllerEnd(QVChannelBase* channel, YNBuildContext* context, void* retimingController = nullptr,
                          bool useSceneStartTimecode = false);
    double getValueFromChannel(QVChannelObjectRoot* root) override;
    double getMinValueFromChannel(QVChannelObjectRoot* root) override;
    double getMaxValueFromChannel(QVChannelObjectRoot* root) override;
    double getInitialValue(const QVRetimingUtil::RootInfo& info, QVChannelObjectRoot* root) override;
    void setValueForRoots(double value, const QVRetimingUtil::RootSet& roots, bool constrainToDependents) override;
    void setValueForFootage(double value, QVChannelObjectRoot* footageRoot) override;
    void collectRoots(const std::vector<QVChannelObjectRoot*>& roots, QVRetimingUtil::RootSet& set) override;
    const char* undoName() const override { return "Undo Timing Out Point Change"; }
};

/// The Duration: the extent's length (a duration: no first-frame offset).
class QV_EXPORT QVTimeTFControllerDuration : public QVTimeTFController {
public:
    QVTimeTFControllerDuration(QVChannelBase* channel, YNBuildContext* context, void* retimingController = nullptr,
                               bool useSceneStartTimecode = false);
    double getValueFromChannel(QVChannelObjectRoot* root) override;
    double getMinValueFromChannel(QVChannelObjectRoot* root) override;
    double getMaxValueFromChannel(QVChannelObjectRoot* root) override;
    double getInitialValue(const QVRetimingUtil::RootInfo& info, QVChannelObjectRoot* root) override;
    void setValueForRoots(double value, const QVRetimingUtil::RootSet& roots, bool constrainToDependents) override;
    void setValueForFootage(double value, QVChannelObjectRoot* footageRoot) override;
    void collectRoots(const std::vector<QVChannelObjectRoot*>& roots, QVRetimingUtil::RootSet& set) override;
    const char* undoName() const override { return "Undo Timing Duration Change"; }
};
