#pragma once

#include "QVTracker.h"

#include <Behaviors/BehaviorsExport.h>

#include <kernwell/KWMutex.h>
#include <kernwell/KWVector2.h>

#include <array>
#include <memory>
#include <vector>

class JGDominantMotionTrackerInterface;
class QVChannel2D;
class QVChannelAngle;
class QVChannelDouble;
class QVChannelPercent;
class QVChannelPosition3D;

/// The dominant-motion tracker: hands overlapping triples of (downscaled)
/// frames, two frame durations apart, with the mattes of an optional
/// rotated rectangular mask, to the motion estimator; keys its thirteen
/// motion values and its confidence per frame when the session ends; and
/// smooths or stabilises that motion through a second estimator instance
/// for the stabilise behaviours, under its mutex.
class BH_EXPORT QVQuenvarTracker : public QVTracker {
public:
    static constexpr std::uint32_t kMaskCenterID = 100;
    static constexpr std::uint32_t kMaskSizeID = 101;
    static constexpr std::uint32_t kMaskRotationID = 102;
    static constexpr std::uint32_t kMotionVectorID = 103;
    static constexpr int kMotionVectorCount = 13;
    static constexpr std::uint32_t kConfidenceID = 116;

    QVQuenvarTracker(QVChannelFolder* parent, int noGlue, std::uint32_t rootID, int kind);
    QVQuenvarTracker(const QVQuenvarTracker& other, QVChannelFolder* parent);
    ~QVQuenvarTracker() override;
    QVTracker& operator=(const QVTracker& other) override;

    void updateChannelFlags() override;
    void setTrackerSource(QVSceneNode* node) override;
    void track(const CMTime& time) override;
    bool beginTrackingSession(const CMTime& time) override;
    void endTrackingSession(const CMTime& time) override;
    /// The base check; the validated range's start is written into `time`.
    bool validateTracker(KWTimeRange& range, const CMTime& time) const override;
    /// True without confidence keys; else the confidence at `time` above 0.6.
    virtual bool frameSucceeded(const CMTime& time) const;

    /// Enabled, with both sizes of at least 1e-7 in magnitude and a finite
    /// centre and size.
    bool isValidMask(const CMTime& time) const;
    bool isMaskAnimated() const;
    void getMask(const CMTime& time, KWVector2<double>& centre, KWVector2<double>& size, double& angle) const;
    void setMask(const CMTime& time, const KWVector2<double>& centre, const KWVector2<double>& size, double angle);
    void resetMask();
    void setMaskEnabled(bool on) { _maskEnabled = on; }
    bool isMaskEnabled() const { return _maskEnabled; }
    void setHighQuality(bool on) { _highQuality = on; }

    bool hasMotionVectors() const;
    bool hasMotionVectorsAt(const CMTime& time) const;
    bool getPreviousMotionVectorTime(CMTime& time) const;
    bool getNextMotionVectorTime(CMTime& time) const;

    void smoothMotion(double translation, double rotation, double scale);
    void stabilizeMotion(bool f1, bool f2, bool f3, bool f4);
    void computeCropRect();
    void getCropRect(double& left, double& bottom, double& right, double& top) const;
    /// The 3 × 3 (row-major) smoothing transform of the frame at `time`.
    std::array<double, 9> getSmoothMotion(const CMTime& time, double translation, double rotation, double scale);
    std::array<double, 9> getStabilizedMotion(const CMTime& time, bool f1, bool f2, bool f3, bool f4);

    /// The size every buffer has: the larger side at most 2048.
    static void downscaledSize(int w, int h, int& sw, int& sh);
    /// The field order handed to the estimator for a source of height h.
    int fieldOrderValue(int h);
    /// The matte of the mask at `time` into `buffer` (sw × sh bytes, 0 inside).
    void generateMaskBuffers(const CMTime& time, unsigned char* buffer);

    QVChannelPosition3D* getMaskCenterChannel() const { return _maskCenter; }
    QVChannel2D* getMaskSizeChannel() const { return _maskSize; }
    QVChannelAngle* getMaskRotationChannel() const { return _maskRotation; }
    QVChannelDouble* getMotionVectorChannel(int k) const { return _motion[std::size_t(k)]; }
    QVChannelPercent* getConfidenceChannel() const { return _confidence; }
    unsigned char* buffer(int i) { return _images[std::size_t(i)].data(); }
    unsigned char* mask(int i) { return _mattes[std::size_t(i)].empty() ? nullptr : _mattes[std::size_t(i)].data(); }
    /// Frames handed to the estimator (tests).
    int estimateCalls() const { return _estimateCalls; }
    /// Smoothing passes run (tests).
    int smoothingPasses() const { return _smoothingPasses; }

private:
    void makeChannels();
    void copyChannels(const QVQuenvarTracker& other, bool construct);
    bool render(const CMTime& time, int index);
    void makeMattes(const CMTime& time, int first, int count);
    std::int32_t indexOf(const CMTime& time) const;
    void loadMotionVectors();
    void setUpBuffers(JGDominantMotionTrackerInterface& library, std::int32_t frames, const CMTime& at);

    QVChannelPosition3D* _maskCenter = nullptr;
    QVChannel2D* _maskSize = nullptr;
    QVChannelAngle* _maskRotation = nullptr;
    std::array<QVChannelDouble*, kMotionVectorCount> _motion{};
    QVChannelPercent* _confidence = nullptr;

    CMTime _sessionStart = kCMTimeZero;
    CMTime _lastProcessed = kCMTimeZero;
    std::array<std::vector<unsigned char>, 3> _images;
    std::array<std::vector<unsigned char>, 3> _mattes;
    double _crop[4] = {0, 1, 0, 1};
    bool _maskEnabled = false;
    std::unique_ptr<JGDominantMotionTrackerInterface> _estimator;
    std::unique_ptr<JGDominantMotionTrackerInterface> _stabilizer;
    mutable KWMutex _mutex;
    bool _stabilizeFlags[4] = {false, false, false, false};
    bool _stabilizedValid = false;
    bool _smoothedValid = false;
    bool _highQuality = false;
    double _smoothAmounts[3] = {0, 0, 0};
    int _fieldOrder = 0;
    int _sw = 0, _sh = 0, _w = 0, _h = 0;
    int _estimateCalls = 0;
    int _smoothingPasses = 0;
};
