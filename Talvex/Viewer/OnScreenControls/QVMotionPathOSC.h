#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVNotificationManager.h>

#include <handlewick/HKMotionPath.h>

#include <cmtime/CMTime.h>

class QVDocument;
class QVMotionPathBehavior;
class QVOSCObjectDelegate;

/// The canvas control of a motion-path behaviour: the kit's motion path,
/// told the behaviour's channels, its samples, its time offset and the
/// offset its path sits at. The object delegate's channel is always the
/// behaviour's position channel. From its making until it goes the control
/// observes its document and marks the path dirty when what it draws
/// changed.
class QV_EXPORT QVMotionPathOSC : public HKMotionPath, public QVNotificationManager::QVInterfaceObserver {
public:
    QVMotionPathOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVMotionPathOSC() override;

    /// Both bases' notify: one pass of the document's notifications.
    void notify(std::uint32_t flags) override;

    QVChannelBase* getPosition() override;
    QVChannelBase* getEndPointChan() override;
    QVChannelBase* getGeometryChan() override;
    QVChannelBase* getOffsetChan() override;
    QVChannelBase* getRadiusChan() override;
    QVChannelBase* getRectSizeChan() override;
    QVChannelBase* getWaveAmplitudeChan() override;
    QVChannelBase* getWaveFrequencyChan() override;
    QVChannelBase* getWavePhaseChan() override;
    QVChannelBase* getWaveDampingChan() override;
    int getShape() override;
    bool transformPath() override;
    QVSceneNode* getSceneNode() override;
    QVSceneNode* getAssociatedSceneNode() override;
    QVObjectManipulator* getObjectManipulator() override;
    /// The start of the scene node's time extent.
    CMTime getTimeOffset();
    /// Adds the behaviour's initial translation at the host's time.
    void applyObjectTransform(double* x, double* y, double* z) override;
    KWVector3<double> calculateOwnerOffset() override;
    int getShapeSamples(std::vector<double>& x, std::vector<double>& y, std::vector<double>& z,
                        std::vector<double>& t) override;

    /// The behaviour behind the position channel, or none.
    QVMotionPathBehavior* behavior();
    std::string description() const override { return "QVMotionPathOSC"; }

private:
    QVOSCObjectDelegate* delegate() const;
    /// The document the control observes (through the object's scene).
    QVDocument* observedDocument();
    QVDocument* _observed = nullptr;
};
