#pragma once

#include "QVTrackerBehavior.h"

class QVChanTrackerMixedRefWithPicker;
class QVChannelBool;
class QVChannelDouble;
class QVChannelTransformSwitch;
struct QVCurveNodeParam;

/// The base of the tracking behaviours that turn motion into a transform
/// of an object (Match Move and the stabilisers): the source the motion
/// comes from, the kind of transform (0 transform, 1 four corners), the
/// axis (0 both, 1 horizontal, 2 vertical), which parts of the transform
/// apply (position, scale, rotation) and a reference frame. A project
/// object dropped onto the behaviour's row becomes its source. It solves
/// nothing itself.
///
/// The apply-to compound is a transform switch (IDs 1 position, 2 scale, 3
/// rotation).
class BH_EXPORT QVTransformationTrackerBehavior : public QVTrackerBehavior {
public:
    static constexpr std::uint32_t kTypeID = 1300;
    static constexpr std::uint32_t kAxisID = 1305;
    static constexpr std::uint32_t kApplyToID = 1306;
    static constexpr std::uint32_t kReferenceFrameID = 1307;
    static constexpr std::uint32_t kSourceID = 1308;

    QVTransformationTrackerBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVTransformationTrackerBehavior(const QVTransformationTrackerBehavior& other, std::uint32_t copyFlags);
    ~QVTransformationTrackerBehavior() override;
    /// std::bad_cast unless `other` is a transformation tracker behaviour.
    QVTransformationTrackerBehavior& operator=(const QVBehavior& other) override;

    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;
    /// The base's, then the axis enabled exactly when position applies.
    void updateTrackerFlags() override;
    /// A pasted or duplicated behaviour starts without a source.
    void didInsert(QVSceneNode* node, QVBehavior* previous) override;
    /// The base's answer, never inside a 360° group.
    bool canAddToSceneNode(QVSceneNode* node) override;
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowedOps, std::uint32_t* outOp,
                   std::uint32_t* position, std::uint32_t count) override;
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op,
                              std::uint32_t position, std::uint32_t count, std::uint32_t flags,
                              const CMTime& t) override;

    // --- Added operations, in slot order --------------------------------------------------

    /// 0 here.
    virtual double solveNode(QVChannel* channel, const CMTime& t, double first, double value);
    /// Nothing here.
    virtual void solveNode(QVChannel* channel, QVCurveNodeParam& param);
    virtual bool applyToPosition();
    virtual bool applyToScale();
    virtual bool applyToRotation();
    /// An image-element source becomes both trackers' source.
    virtual void didSetTrackerSource();

    // --- Non-virtual members --------------------------------------------------------------

    QVChanTrackerMixedRefWithPicker* getSourceChannel() const { return _source; }
    QVChannelEnum* getTypeChannel() const { return _type; }
    QVChannelEnum* getAxisChannel() const { return _axis; }
    QVChannelTransformSwitch* getApplyToChannel() const { return _applyTo; }
    QVChannelBool* getApplyPositionChannel() const { return _applyPosition; }
    QVChannelBool* getApplyScaleChannel() const { return _applyScale; }
    QVChannelBool* getApplyRotationChannel() const { return _applyRotation; }
    QVChannelDouble* getReferenceFrameChannel() const { return _referenceFrame; }
    /// The source's object, or null.
    QVObjectManipulator* getSourceObject() const;

private:
    void bindChannels();
    void bindSwitches();
    bool acceptsDrop(QVFactoryBase* source, QVChannelBase* target) const;

    QVChanTrackerMixedRefWithPicker* _source = nullptr;
    QVChannelEnum* _type = nullptr;
    QVChannelEnum* _axis = nullptr;
    QVChannelTransformSwitch* _applyTo = nullptr;
    QVChannelBool* _applyPosition = nullptr;
    QVChannelBool* _applyScale = nullptr;
    QVChannelBool* _applyRotation = nullptr;
    QVChannelDouble* _referenceFrame = nullptr;
};
