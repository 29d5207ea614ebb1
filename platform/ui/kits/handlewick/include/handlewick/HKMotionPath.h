#pragma once

#include <handlewick/HKMotionPathBase.h>

class QVObjectManipulator;
class QVSceneNode;

/// The path of a motion-path behaviour: the kit asks the subclass for the
/// behaviour's channels and its path shape, and for the samples of a shape
/// whose outline is the path. The subclass observes its document while
/// _isObserving and marks the path dirty when something it draws changed
/// (notify).
class HK_EXPORT HKMotionPath : public HKMotionPathBase {
public:
    HKMotionPath(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKMotionPath() override;

    /// The behaviour's channels (null in the base: no behaviour).
    virtual QVChannelBase* getPosition();
    virtual QVChannelBase* getEndPointChan();
    virtual QVChannelBase* getGeometryChan();
    virtual QVChannelBase* getOffsetChan();
    virtual QVChannelBase* getRadiusChan();
    virtual QVChannelBase* getRectSizeChan();
    virtual QVChannelBase* getWaveAmplitudeChan();
    virtual QVChannelBase* getWaveFrequencyChan();
    virtual QVChannelBase* getWavePhaseChan();
    virtual QVChannelBase* getWaveDampingChan();
    /// The path shape (0 in the base) and whether the path follows the
    /// object's transform.
    virtual int getShape();
    virtual bool transformPath();
    virtual QVSceneNode* getSceneNode();
    virtual QVSceneNode* getAssociatedSceneNode();
    virtual QVObjectManipulator* getObjectManipulator();
    /// The samples of the shape whose outline is the path: the number of X
    /// samples, plus one when the shape is closed; 0 (the base) for none.
    virtual int getShapeSamples(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
                                std::vector<double>& t);
    /// A document notification pass with flags (the base ignores it).
    virtual void notify(unsigned flags);

    /// The path by shape: 0 and 1 the keyframed position between its first
    /// and last key (1 closed); 2 an ellipse, 3 a rectangle, 4 a wave from
    /// the channels' values at time zero; any other the samples of the
    /// geometry's outline (getShapeSamples), closed when it answered one
    /// more than its X samples.
    bool buildPathSamples(std::vector<KWVector3<double>>& samples) override;

    bool isObserving() const { return _isObserving; }

protected:
    bool _isObserving = false;
};
