#pragma once

#include <Talvex/OpticalFlow/QVOpticalFlowVectorField.h>
#include <Talvex/TalvexExport.h>

#include <kernwell/IntervalSet.h>

#include <ostrel/JGOpticalFlowAnalyzerInterface.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class KWBitmap;

namespace QVOpticalFlow::Private {

/// One vector field a step of estimation delivered.
struct VectorFieldInfo {
    std::uint32_t field = 0;
    std::shared_ptr<VectorField> vectors;
};

/// Keeps the rendered frames of the current sequence (at most 10) and turns
/// them into vector fields with Ostrel's estimator: a run of three frames
/// gives two fields at once; a pair gives one when the sequence is flushed
/// or the cache is full. Used by the analysis loop, one step at a time.
class QV_EXPORT MotionEstimator {
public:
    static constexpr std::size_t kMaxFrames = 10;
    static constexpr std::uint32_t kNoFrame = 0xffffffffu;

    /// Makes the outside estimator (tests give their own).
    using EstimatorFactory = std::function<std::unique_ptr<JGOpticalFlowAnalyzerInterface>()>;

    MotionEstimator();
    explicit MotionEstimator(EstimatorFactory factory);
    MotionEstimator(const MotionEstimator&) = delete;
    MotionEstimator& operator=(const MotionEstimator&) = delete;

    /// Starts a sequence: the frames up to `lastFrame` of a `width` ×
    /// `height` clip; `fieldDominance` 1 or 2 estimates fields; resolution 1
    /// is half resolution.
    void initForNextSequence(std::uint32_t firstFrame, std::uint32_t lastFrame, std::uint32_t width,
                             std::uint32_t height, std::uint32_t extra, std::int32_t fieldDominance,
                             std::uint32_t resolution);
    /// Caches a rendered frame (8-bit RGBA, rows packed), flipping it in
    /// place; the oldest added goes when 10 are held. A frame already held
    /// keeps its first bitmap.
    void addFrame(std::uint32_t frame, std::shared_ptr<KWBitmap> bitmap);
    /// One step: the fields of the first run of three cached frames, else,
    /// when flushed or full, of the first pair; else nothing. 0 or the
    /// outside estimator's status (the frames then stay).
    std::int32_t estimateMotion(std::vector<VectorFieldInfo>& fields);
    /// No more frames come in this sequence: pairs are estimated too.
    void flush() { _flushed = true; }
    void getFrames(Chronalg::IntervalSet<std::uint32_t>& frames) const { frames = _frameSet; }
    /// The outside estimator, made on first use.
    JGOpticalFlowAnalyzerInterface* getQuenvarEstimator();

    bool shouldEstimate2() const { return _flushed || _cache.size() >= kMaxFrames; }
    std::uint32_t getContinuationFrame() const { return _continuation; }
    std::uint32_t getAddCounter() const { return _addCounter; }
    std::uint32_t getVectorsWidth() const { return _vectorsWidth; }
    std::uint32_t getVectorsHeight() const { return _vectorsHeight; }
    /// The bitmap cached for `frame` (null: none).
    std::shared_ptr<KWBitmap> getCachedFrame(std::uint32_t frame) const;

private:
    struct FrameRec {
        std::uint32_t frame = 0;
        std::uint32_t addOrder = 0;
    };
    struct FrameOrder {
        bool operator()(const FrameRec& a, const FrameRec& b) const { return a.frame < b.frame; }
    };
    using FrameCache = std::map<FrameRec, std::shared_ptr<KWBitmap>, FrameOrder>;

    bool findFirstOf3(std::uint32_t& first) const;
    bool findFirstOf2(std::uint32_t& first) const;
    void copyRaw(const std::vector<float>& buffer, VectorField& field) const;
    void overflowCache();
    std::int32_t initIfNecessary(std::uint32_t start);
    std::int32_t estimate3(std::uint32_t first, std::vector<VectorFieldInfo>& fields);
    std::int32_t estimate2(std::uint32_t first, std::vector<VectorFieldInfo>& fields);
    const void* pixelsOf(std::uint32_t frame) const;
    void removeFrame(std::uint32_t frame);

    EstimatorFactory _factory;
    std::atomic_flag _estimatorLock = ATOMIC_FLAG_INIT;
    std::unique_ptr<JGOpticalFlowAnalyzerInterface> _estimator;
    FrameCache _cache;
    Chronalg::IntervalSet<std::uint32_t> _frameSet;
    std::uint32_t _addCounter = 0;
    bool _flushed = false;
    std::uint32_t _lastFrame = 0;
    std::uint32_t _continuation = kNoFrame;
    std::uint32_t _width = 0;
    std::uint32_t _height = 0;
    std::uint32_t _vectorsWidth = 0;
    std::uint32_t _vectorsHeight = 0;
    std::uint32_t _extra = 0;
    std::uint32_t _fieldType = 0;
    std::uint32_t _resolution = 1;
    std::vector<float> _bufferA;
    std::vector<float> _bufferB;
    std::shared_ptr<VectorField> _fieldA;
    std::shared_ptr<VectorField> _fieldB;
};

} // namespace QVOpticalFlow::Private
