#pragma once

#include "QVTransformationTrackerBehavior.h"

#include <kernwell/KWMutex.h>

#include <array>
#include <atomic>

class QVChannelDouble;
struct KWScope;

/// The base of Stabilize and Unstabilize: works out how the source footage
/// moved at any time (translation, rotation, scale), from the Quenvar
/// tracker's smoothed or stabilised transforms and from the Tracewise
/// tracker's first two tracks, and adds that motion to (Stabilize) or
/// removes it from (Unstabilize) the element's position X/Y, scale X/Y and
/// rotation Z. With borders 0 ("fit") a fit scale and translation, computed
/// once from the crop rectangle of the analysed range, keep the picture
/// filling the frame.
///
/// Settings come from the settings source (the source reference when it is
/// a stabiliser, else this one); the analysis from the analysing owner (the
/// source when it is a tracker behaviour, else this one).
///
/// Locks: the fit lock guards the four fit fields and is always taken
/// before the Quenvar tracker's lock, never the other way round.
class BH_EXPORT QVGenericStabilizeBehavior : public QVTransformationTrackerBehavior {
public:
    static constexpr std::uint32_t kBordersID = 1401;
    static constexpr std::uint32_t kModeID = 1402;
    static constexpr std::uint32_t kTranslationSmoothID = 1403;
    static constexpr std::uint32_t kRotationSmoothID = 1404;
    static constexpr std::uint32_t kScaleSmoothID = 1405;
    static constexpr std::uint32_t kQualityID = 1406;
    static constexpr std::uint32_t kUseMaskID = 1407;

    QVGenericStabilizeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVGenericStabilizeBehavior(const QVGenericStabilizeBehavior& other, std::uint32_t copyFlags);
    ~QVGenericStabilizeBehavior() override;
    /// std::bad_cast unless `other` is a stabiliser.
    QVGenericStabilizeBehavior& operator=(const QVBehavior& other) override;

    void didAddToNode(QVSceneNode* node) override;
    void willReset() override;
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    void notify(unsigned int flags) override;
    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;
    bool needsToObserve() override;
    void updateTrackerFlags() override;
    bool canRemoveTracks() override;
    double solveNode(QVChannel* channel, const CMTime& t, double first, double value) override;
    void solveNode(QVChannel* channel, QVCurveNodeParam& param) override;
    bool applyToPosition() override;
    bool applyToScale() override;
    bool applyToRotation() override;
    void didSetTrackerSource() override;

    // --- Added operations, in slot order --------------------------------------------------

    virtual double getScaleSmoothValue();
    virtual double getRotationSmoothValue();
    virtual double getTranslationSmoothValue();
    virtual int getStabilizeMode();
    virtual int getBorders();
    virtual int getAxis();
    virtual bool shouldInvert();
    virtual bool useOwnSettings();
    virtual void updateCropRect();

    // --- Non-virtual members --------------------------------------------------------------

    QVGenericStabilizeBehavior* getSettingsSource();
    QVTrackerBehavior* getAnalysingOwner();
    bool wasAnalyzed();
    bool isAnalyzing();
    bool hasTrackAtTime(const CMTime& t);
    /// The motion at a scene time; null outputs are skipped, the others
    /// written only where a step reaches them (preset 0 and 1).
    void getMotion(const CMTime& t, double* tx, double* ty, double* rotation, double* sx, double* sy,
                   double* aspect);
    void refreshMotionVectors(const CMTime& t);
    /// Recomputes the fit when not computed. The caller holds the fit lock.
    void computeCropRect();
    double getFitScale(const CMTime& t);
    double getFitTransX(const CMTime& t);
    double getFitTransY(const CMTime& t);
    /// Clears fit computed (notifications; without the lock).
    void invalidateFit() { _fitComputed = false; }
    bool isFitComputed() const { return _fitComputed; }
    /// How often the crop rectangle was computed (tests).
    int cropComputations() const { return _cropComputations; }

    QVChannelEnum* getModeChannel() const { return _mode; }
    QVChannelBool* getUseMaskChannel() const { return _useMask; }
    QVChannelDouble* getTranslationSmoothChannel() const { return _translationSmooth; }
    QVChannelDouble* getRotationSmoothChannel() const { return _rotationSmooth; }
    QVChannelDouble* getScaleSmoothChannel() const { return _scaleSmooth; }
    QVChannelEnum* getBordersChannel() const { return _borders; }
    QVChannelEnum* getQualityChannel() const { return _quality; }
    std::int32_t getExpectedLastTrackID() const { return _expectedLastTrackID; }

protected:
    KWMutex& fitLock() { return _fitLock; }

private:
    void bindChannels();
    bool decompose(QVTrackerBehavior* owner, const CMTime& u, std::array<double, 5>& out);
    std::array<double, 9> transformAt(QVTrackerBehavior* owner, const CMTime& u);
    void fitValues(double& scale, double& tx, double& ty);

    QVChannelEnum* _mode = nullptr;
    QVChannelBool* _useMask = nullptr;
    QVChannelDouble* _translationSmooth = nullptr;
    QVChannelDouble* _rotationSmooth = nullptr;
    QVChannelDouble* _scaleSmooth = nullptr;
    QVChannelEnum* _borders = nullptr;
    QVChannelEnum* _quality = nullptr;
    double _fitScale = 1.0;
    double _fitTransX = 0, _fitTransY = 0;
    std::atomic<bool> _fitComputed{false};
    mutable KWMutex _fitLock;
    std::int32_t _expectedLastTrackID = -1;
    int _cropComputations = 0;
};
