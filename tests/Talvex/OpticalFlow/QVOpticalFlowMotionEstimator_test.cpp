// The motion estimator's bookkeeping over a fake Ostrel estimator that
// records its calls: triples first, pairs once flushed or full, eviction by
// add order, the continuation frame that spares a new set-up, and the grids.

#include <Talvex/OpticalFlow/QVOpticalFlowMotionEstimator.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qvopticalflowmotionestimatortest {

using QVOpticalFlow::Private::MotionEstimator;
using QVOpticalFlow::Private::VectorFieldInfo;

namespace {

/// Records every call; fills output buffer A with its start frame and B with
/// start + 1, so that a field shows which estimation made it.
class FakeEstimator : public JGOpticalFlowAnalyzerInterface {
public:
    // The log is held by reference, so it must outlive the estimator.
    explicit FakeEstimator(std::vector<std::string>& log) : _log(log) {}
    std::int32_t SetInputClipFrameRange(std::uint32_t start, std::uint32_t last) override
    {
        _log.push_back("range " + std::to_string(start) + " " + std::to_string(last));
        return 0;
    }
    // Size and field type are kept because the buffer size reported later depends on them.
    std::int32_t SetInputBufferInfo(std::uint32_t w, std::uint32_t h, std::uint32_t extra, std::uint32_t fieldType,
                                    std::uint32_t, std::uint32_t) override
    {
        _w = w;
        _h = h;
        _fieldType = fieldType;
        _log.push_back("info " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(extra) + " " +
                       std::to_string(fieldType));
        return 0;
    }
    // A value of 2 switches to half resolution, whichever parameter carries it.
    std::int32_t SetIntParameter(std::int32_t parameter, std::int32_t value) override
    {
        _half = value == 2;
        _log.push_back("param " + std::to_string(parameter) + "=" + std::to_string(value));
        return 0;
    }
    // Half resolution halves both sides, and a nonzero field type doubles the floats per cell from
    // 2 to 4. For 8x6 at half resolution with type 0 that is 4 * 3 * 2 = 24 floats.
    std::int32_t GetOpticalFlowBufferInfo(std::uint32_t* floats) override
    {
        *floats = (_half ? _w / 2 : _w) * (_half ? _h / 2 : _h) * (_fieldType ? 4 : 2);
        _floats = *floats;
        return 0;
    }
    // A null third frame means a pair. The call is logged before its arguments are checked, so
    // failing calls show up in the log too.
    std::int32_t EstimateMotion(std::uint32_t start, const void* f0, const void* f1, const void* f2, float* a,
                                float* b) override
    {
        _log.push_back(std::string(f2 ? "three " : "two ") + std::to_string(start));
        // Three frames yield two fields, so the second output buffer is required then; a pair may
        // go without it.
        if (!f0 || !f1 || (f2 && !b))
            return -4;
        // A forced failure returns before either buffer is written.
        if (status != 0)
            return status;
        // The count comes from the last buffer size query; without one it is 0 and nothing is
        // filled.
        for (std::uint32_t i = 0; i < _floats; ++i) {
            a[i] = float(start);
            if (b)
                b[i] = float(start + 1);
        }
        return 0;
    }
    std::int32_t status = 0;

private:
    std::vector<std::string>& _log;
    std::uint32_t _w = 0, _h = 0, _fieldType = 0, _floats = 0;
    bool _half = false;
};

// Joins a motion estimator to the fake one and its log. The factory captures this object's
// address, so a rig must stay where it was built.
struct Rig {
    // Declared before the estimator so that it is destroyed after it, since the fake writes into
    // it.
    std::vector<std::string> log;
    // Stays null until the estimator first calls the factory; the estimator owns the object.
    FakeEstimator* fake = nullptr;
    MotionEstimator estimator{[this] {
        auto made = std::make_unique<FakeEstimator>(log);
        fake = made.get();
        return made;
    }};

    Rig(std::uint32_t width = 8, std::uint32_t height = 6, std::int32_t dominance = 0)
    {
        estimator.initForNextSequence(0, 99, width, height, 0, dominance, 1);
    }
    // The bitmap is 8x6 whatever size the rig was given, which is enough because the fake only
    // tests the pixel pointers for null.
    void add(std::uint32_t frame, std::uint8_t mark = 0)
    {
        auto bitmap = std::make_shared<KWBitmap>(8, 6, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
        bitmap->getRowAddress(0)[0] = mark;
        estimator.addFrame(frame, bitmap);
    }
    // Expands the half-open intervals into single frame numbers in ascending order, so add order
    // cannot be read from the result.
    std::vector<std::uint32_t> cached() const
    {
        Chronalg::IntervalSet<std::uint32_t> set;
        estimator.getFrames(set);
        std::vector<std::uint32_t> frames;
        for (const auto& interval : set.getIntervals())
            for (std::uint32_t f = interval.begin; f < interval.end; ++f)
                frames.push_back(f);
        return frames;
    }
};

std::vector<std::uint32_t> indices(const std::vector<VectorFieldInfo>& fields)
{
    std::vector<std::uint32_t> out;
    for (const VectorFieldInfo& f : fields)
        out.push_back(f.field);
    return out;
}

} // namespace

TEST(QVOpticalFlowMotionEstimatorTest, TriplesFirstThenPairsWhenFlushed)
{
    Rig rig;
    // Frame 6 is absent, so 4 and 5 can only form a pair while 7, 8 and 9 form a triple. The
    // triple goes first although its frames were added later.
    for (std::uint32_t f : {4u, 5u, 7u, 8u, 9u})
        rig.add(f);
    std::vector<VectorFieldInfo> fields;
    ASSERT_EQ(rig.estimator.estimateMotion(fields), 0);
    EXPECT_EQ(indices(fields), (std::vector<std::uint32_t>{7, 8}));
    EXPECT_FLOAT_EQ(fields[0].vectors->getRow(0)[0], 7.0f);
    // Field 8 comes from the second buffer, filled with 7 + 1. The grid is 4x3 with two floats per
    // vector, so row 2, index 7 is its very last float.
    EXPECT_FLOAT_EQ(fields[1].vectors->getRow(2)[7], 8.0f);
    // Frames 7 and 8 are used up, while 9 stays because the next estimation could start from it.
    EXPECT_EQ(rig.cached(), (std::vector<std::uint32_t>{4, 5, 9}));
    EXPECT_EQ(rig.estimator.getContinuationFrame(), 9u);

    // A pair is left: nothing until the sequence is flushed.
    fields.clear();
    ASSERT_EQ(rig.estimator.estimateMotion(fields), 0);
    EXPECT_TRUE(fields.empty());
    rig.estimator.flush();
    ASSERT_EQ(rig.estimator.estimateMotion(fields), 0);
    EXPECT_EQ(indices(fields), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(rig.cached(), (std::vector<std::uint32_t>{5, 9}));
    EXPECT_EQ(rig.estimator.getContinuationFrame(), 5u);
    // The jump from 7 to 4 made a new set-up; each set-up in order.
    const std::vector<std::string> expected = {"range 7 99", "info 8x6 0 0", "param 3=2", "three 7",
                                               "range 4 99", "info 8x6 0 0", "param 3=2", "two 4"};
    EXPECT_EQ(rig.log, expected);
}

TEST(QVOpticalFlowMotionEstimatorTest, ContinuationSparesASetUp)
{
    Rig rig;
    for (std::uint32_t f = 0; f < 5; ++f)
        rig.add(f);
    std::vector<VectorFieldInfo> fields;
    ASSERT_EQ(rig.estimator.estimateMotion(fields), 0);
    // The first triple 0, 1, 2 leaves frame 2 as the continuation, and the second one, 2, 3, 4,
    // starts there. The output vector is not cleared in between, so the call must replace its
    // contents.
    ASSERT_EQ(rig.estimator.estimateMotion(fields), 0);
    EXPECT_EQ(indices(fields), (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "range 0 99"), 1);
    EXPECT_EQ(std::count_if(rig.log.begin(), rig.log.end(), [](const std::string& s) { return s.rfind("range", 0) == 0; }),
              1);
}

TEST(QVOpticalFlowMotionEstimatorTest, CacheEvictsByAddOrderAndKeepsTheFirstBitmap)
{
    Rig rig;
    // Frame 50 comes first, then 0 .. 8: the eleventh frame evicts 50.
    rig.add(50, 1);
    // Even frames go in before odd ones, so that add order differs from frame order.
    for (std::uint32_t f = 0; f < 9; f += 2)
        rig.add(f);
    for (std::uint32_t f = 1; f < 9; f += 2)
        rig.add(f);
    EXPECT_EQ(rig.cached().size(), 10u);
    // The cache is full at ten frames, which permits pairs without a flush.
    EXPECT_TRUE(rig.estimator.shouldEstimate2());
    rig.add(20);
    EXPECT_EQ(rig.cached(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 20}));
    EXPECT_EQ(rig.estimator.getAddCounter(), 11u);
    // Frame 3 again: the older bitmap stays, the counter still rises (and
    // the oldest, frame 0, went to make room).
    const auto before = rig.estimator.getCachedFrame(3);
    // Adding to a full cache evicts before the duplicate is noticed, so this call leaves nine
    // frames.
    rig.add(3, 9);
    EXPECT_EQ(rig.estimator.getCachedFrame(3), before);
    EXPECT_EQ(rig.estimator.getAddCounter(), 12u);
    EXPECT_EQ(rig.cached().front(), 1u);
}

TEST(QVOpticalFlowMotionEstimatorTest, FailuresKeepTheFramesAndGridsFollowTheMode)
{
    Rig rig;
    rig.add(0);
    rig.add(1);
    rig.add(2);
    std::vector<VectorFieldInfo> fields;
    // Forces the factory to run; until then the pointer to the fake is null and the next line
    // would crash.
    rig.estimator.getQuenvarEstimator();
    rig.fake->status = -7;
    // The estimator's status is passed on unchanged, no field is delivered and all three frames
    // stay cached.
    EXPECT_EQ(rig.estimator.estimateMotion(fields), -7);
    EXPECT_TRUE(fields.empty());
    EXPECT_EQ(rig.cached(), (std::vector<std::uint32_t>{0, 1, 2}));

    struct Case {
        std::uint32_t width, height;
        std::int32_t dominance;
        std::uint32_t vectorsWidth, vectorsHeight;
    };
    // Dominance 0 halves both sides, 1920x1080 to 960x540. Dominance 2 keeps the full width, since
    // twice the floats over the same 540 rows make 1920 vectors per row.
    for (const Case& c : {Case{1920, 1080, 0, 960, 540}, Case{1920, 1080, 2, 1920, 540}}) {
        Rig grid(c.width, c.height, c.dominance);
        grid.add(0);
        grid.add(1);
        // Two frames make only a pair, which waits for the flush.
        grid.estimator.flush();
        ASSERT_EQ(grid.estimator.estimateMotion(fields), 0);
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0].vectors->getWidth(), c.vectorsWidth);
        EXPECT_EQ(fields[0].vectors->getHeight(), c.vectorsHeight);
        // Entry 0 is the frame range, so the buffer info is entry 1; the dominance arrives there
        // as the field type.
        EXPECT_EQ(grid.log[1], "info 1920x1080 0 " + std::to_string(c.dominance));
    }
}

} // namespace qvopticalflowmotionestimatortest
