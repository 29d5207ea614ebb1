/*
 * Caches rendered frames by number and hands runs of neighbouring ones to the outside estimator,
 * which fills raw float buffers that are copied into vector fields. A sequence begins with
 * initForNextSequence; then addFrame and estimateMotion alternate, and flush lets the last pair
 * through. A step drops the frames it has used up but keeps its last one, which opens the next
 * run. While the steps follow on from each other, the estimator is set up only once.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowMotionEstimator.h>
#include <Talvex/OpticalFlow/QVOpticalFlowNaming.h>

#include <kernwell/KWBitmap.h>

#include <algorithm>
#include <cstring>
#include <thread>

using QVOpticalFlow::Private::MotionEstimator;
using QVOpticalFlow::Private::VectorFieldInfo;

MotionEstimator::MotionEstimator()
    : MotionEstimator([] { return JGCreateOpticalFlowAnalyzer(QVOpticalFlow::kMotionEstimatorID); })
{
}

MotionEstimator::MotionEstimator(EstimatorFactory factory) : _factory(std::move(factory)) {}

JGOpticalFlowAnalyzerInterface* MotionEstimator::getQuenvarEstimator()
{
    // A spin lock, so that threads asking at the same time make one estimator. A factory that
    // returned null is tried again on the next call.
    while (_estimatorLock.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    if (!_estimator && _factory)
        _estimator = _factory();
    // The raw pointer stays valid after the lock is released: once made, the estimator is not
    // replaced while this object lives.
    JGOpticalFlowAnalyzerInterface* estimator = _estimator.get();
    _estimatorLock.clear(std::memory_order_release);
    return estimator;
}

void MotionEstimator::initForNextSequence(std::uint32_t, std::uint32_t lastFrame, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t extra, std::int32_t fieldDominance,
                                          std::uint32_t resolution)
{
    _lastFrame = lastFrame;
    _width = width;
    _height = height;
    _extra = extra;
    _fieldType = fieldDominance == 1 ? 1u : fieldDominance == 2 ? 2u : 0u;
    _resolution = resolution;
    _flushed = false;
    _addCounter = 0;
    _cache.clear();
    _frameSet.clear();
    // Matches no frame of a run, so the first step of the new sequence sets up the estimator with
    // the values stored here.
    _continuation = kNoFrame;
}

void MotionEstimator::overflowCache()
{
    while (_cache.size() >= kMaxFrames) {
        // The map is sorted by frame number, not by age, so the oldest entry has to be searched
        // for by its add order.
        auto oldest = std::min_element(_cache.begin(), _cache.end(), [](const auto& a, const auto& b) {
            return a.first.addOrder < b.first.addOrder;
        });
        // The set goes first because it needs the frame number from the entry about to be erased.
        // Cache and set must list the same frames, or a run could be found whose bitmaps are gone.
        _frameSet.erase(oldest->first.frame);
        _cache.erase(oldest);
    }
}

void MotionEstimator::addFrame(std::uint32_t frame, std::shared_ptr<KWBitmap> bitmap)
{
    // Makes room before the insertion, so that no more than kMaxFrames are held after it.
    overflowCache();
    if (bitmap)
        bitmap->flip();
    ++_addCounter;
    _cache.emplace(FrameRec{frame, _addCounter}, std::move(bitmap));
    _frameSet.insert(frame);
}

std::shared_ptr<KWBitmap> MotionEstimator::getCachedFrame(std::uint32_t frame) const
{
    // FrameOrder compares only the frame number, so any add order finds the entry.
    auto it = _cache.find(FrameRec{frame, 0});
    return it == _cache.end() ? nullptr : it->second;
}

bool MotionEstimator::findFirstOf3(std::uint32_t& first) const
{
    if (_cache.size() < 3)
        return false;
    // Intervals are half-open: frames 4, 5 and 6 form 4 to 7, whose length 3 is just enough.
    for (const auto& interval : _frameSet.getIntervals())
        if (interval.end - interval.begin >= 3) {
            first = interval.begin;
            return true;
        }
    return false;
}

bool MotionEstimator::findFirstOf2(std::uint32_t& first) const
{
    for (const auto& interval : _frameSet.getIntervals())
        if (interval.end - interval.begin >= 2) {
            first = interval.begin;
            return true;
        }
    return false;
}

void MotionEstimator::copyRaw(const std::vector<float>& buffer, VectorField& field) const
{
    const std::size_t rowFloats = field.getRowFloats();
    for (std::uint32_t y = 0; y < field.getHeight(); ++y) {
        const std::size_t at = rowFloats * y;
        // Rows the buffer can't fill completely are left as they were.
        if (at + rowFloats > buffer.size())
            break;
        std::memcpy(field.getRow(y), buffer.data() + at, rowFloats * sizeof(float));
    }
}

// Sets up the estimator, buffers and fields when the run doesn't start where the last step ended.
// Returns 0 when ready, else a status, and the callers then estimate nothing.
std::int32_t MotionEstimator::initIfNecessary(std::uint32_t start)
{
    if (start == _continuation)
        return 0;
    JGOpticalFlowAnalyzerInterface* estimator = getQuenvarEstimator();
    if (!estimator)
        return JGOpticalFlowAnalyzerInterface::kNotSetUp;
    std::int32_t status = estimator->SetInputClipFrameRange(start, _lastFrame);
    if (status == 0)
        status = estimator->SetInputBufferInfo(_width, _height, _extra, _fieldType, 0, 0);
    if (status == 0)
        status = estimator->SetIntParameter(JGOpticalFlowAnalyzerInterface::kResolutionParameter,
                                            _resolution == 1 ? 2 : 1);
    std::uint32_t floats = 0;
    if (status == 0)
        status = estimator->GetOpticalFlowBufferInfo(&floats);
    if (status != 0) {
        _continuation = kNoFrame;
        return status;
    }
    _bufferA.assign(floats, 0.0f);
    _bufferB.assign(floats, 0.0f);
    // Resolution 1 halves both sides, so 1920 x 1080 gives 960 x 540 vectors. With a field type
    // set, the columns double again to 1920, while getVectorsWidth still reports 960.
    _vectorsWidth = _resolution == 1 ? _width / 2 : _width;
    _vectorsHeight = _resolution == 1 ? _height / 2 : _height;
    const std::uint32_t columns = _fieldType != 0 ? 2 * _vectorsWidth : _vectorsWidth;
    // New objects at each setup, so fields handed out before it are not overwritten.
    _fieldA = std::make_shared<VectorField>(columns, _vectorsHeight);
    _fieldB = std::make_shared<VectorField>(columns, _vectorsHeight);
    return 0;
}

const void* MotionEstimator::pixelsOf(std::uint32_t frame) const
{
    const std::shared_ptr<KWBitmap> bitmap = getCachedFrame(frame);
    return bitmap ? bitmap->getData() : nullptr;
}

void MotionEstimator::removeFrame(std::uint32_t frame)
{
    _cache.erase(FrameRec{frame, 0});
    _frameSet.erase(frame);
}

// Estimates fields n and n + 1 from frames n to n + 2. The results share _fieldA and _fieldB,
// which a following step without a new setup writes again, so the caller must be done with them by
// then.
std::int32_t MotionEstimator::estimate3(std::uint32_t n, std::vector<VectorFieldInfo>& fields)
{
    std::int32_t status = initIfNecessary(n);
    if (status == 0) {
        status = getQuenvarEstimator()->EstimateMotion(n, pixelsOf(n), pixelsOf(n + 1), pixelsOf(n + 2),
                                                       _bufferA.data(), _bufferB.data());
        if (status == 0) {
            copyRaw(_bufferA, *_fieldA);
            copyRaw(_bufferB, *_fieldB);
            fields.clear();
            fields.push_back(VectorFieldInfo{n, _fieldA});
            fields.push_back(VectorFieldInfo{n + 1, _fieldB});
            // Frame n + 2 stays as the first of the next run: frames 0 to 4 give fields 0 and 1,
            // then 2 and 3, and leave frame 4.
            removeFrame(n);
            removeFrame(n + 1);
        }
    }
    _continuation = n + 2;
    return status;
}

// Estimates field n alone; the null third frame and second buffer ask for a single field. Frame n
// + 1 stays for the next run.
std::int32_t MotionEstimator::estimate2(std::uint32_t n, std::vector<VectorFieldInfo>& fields)
{
    std::int32_t status = initIfNecessary(n);
    if (status == 0) {
        status = getQuenvarEstimator()->EstimateMotion(n, pixelsOf(n), pixelsOf(n + 1), nullptr, _bufferA.data(),
                                                       nullptr);
        if (status == 0) {
            copyRaw(_bufferA, *_fieldA);
            fields.clear();
            fields.push_back(VectorFieldInfo{n, _fieldA});
            removeFrame(n);
        }
    }
    _continuation = n + 1;
    return status;
}

std::int32_t MotionEstimator::estimateMotion(std::vector<VectorFieldInfo>& fields)
{
    std::uint32_t first = 0;
    // Runs of three come first even after a flush; pairs only take what they leave. When neither
    // is found, the result is 0 with the list untouched, so a caller can't tell from the status
    // alone whether fields came.
    if (findFirstOf3(first))
        return estimate3(first, fields);
    if (shouldEstimate2() && findFirstOf2(first))
        return estimate2(first, fields);
    return 0;
}
