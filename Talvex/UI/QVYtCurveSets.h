#pragma once

#include <Talvex/TalvexExport.h>

#include <splinery/QVCurveSet.h>

class QVBehavior;
class QVObjectManipulator;

/// The application's animated set: besides the animated channels of the
/// selected objects, a folder of the object that a behaviour met on the way
/// drives (the object owning a parameter behaviour's channel, or the object
/// another behaviour sits on) when that object is not selected itself.
class QV_EXPORT QVYtCurveSetAnimated : public QVCurveSetAnimated {
public:
    using QVCurveSetAnimated::QVCurveSetAnimated;
    std::shared_ptr<QVCurveSet> copy() const override { return std::make_shared<QVYtCurveSetAnimated>(*this); }
    void addObjectsAffectedByBehavior(QVChannelObjectRootBase* root, QVCurveSet& set,
                                      unsigned numberOfSamples) override;
    /// The object the behaviour drives for this set, or null.
    static QVObjectManipulator* affectedObject(QVBehavior& behavior);
};

/// The application's modified set: besides the modified channels of the
/// selected objects, a folder of the object a behaviour met on the way sits
/// on, when that object is not selected itself.
class QV_EXPORT QVYtCurveSetModified : public QVCurveSetModified {
public:
    using QVCurveSetModified::QVCurveSetModified;
    std::shared_ptr<QVCurveSet> copy() const override { return std::make_shared<QVYtCurveSetModified>(*this); }
    void addObjectsAffectedByBehavior(QVChannelObjectRootBase* root, QVCurveSet& set,
                                      unsigned numberOfSamples) override;
    static QVObjectManipulator* affectedObject(QVBehavior& behavior);
};
