#include <paramlink/QVCurveData.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

// Curves long enough for the search index, with disabled keys and codes that
// change from segment to segment: every key time gives the key's value, and
// between two linear keys the value is on their line (a search that lands on
// the wrong segment gives neither).
TEST(QVCurveData, LargeCurvesFindTheRightSegment)
{
    for (std::size_t n : {4095u, 4096u, 4097u, 4103u, 20001u}) {
        std::mt19937 random{std::uint32_t(n)};
        std::uniform_real_distribution<double> value(-50, 50);
        std::vector<QVKeyframe> keys(n);
        std::int64_t tick = -300;
        for (std::size_t i = 0; i < n; ++i) {
            tick += 1 + std::int64_t(random() % 5);
            keys[i].time = CMTimeMake(tick, 60);
            keys[i].value = value(random);
            keys[i].interpolation = i % 3 == 2 ? kQVInterpolationEaseIn : kQVInterpolationLinear;
            keys[i].enabled = i % 11 != 5;
        }
        QVCurveDouble curve;
        curve.setLimits(-100, 100);
        curve.setKeyframes(keys);

        std::vector<const QVKeyframe*> enabled;
        for (const QVKeyframe& k : keys)
            if (k.enabled)
                enabled.push_back(&k);
        for (std::size_t j = 0; j < enabled.size(); ++j) {
            const QVKeyframe& k = *enabled[j];
            ASSERT_EQ(curve.getValue(k.time), k.value) << n << " keys, key " << j;
            if (j + 1 == enabled.size() || k.interpolation != kQVInterpolationLinear)
                continue;
            const QVKeyframe& next = *enabled[j + 1];
            const double t0 = CMTimeGetSeconds(k.time), t1 = CMTimeGetSeconds(next.time);
            const double mid = 0.5 * (t0 + t1);
            const double expected = k.value + (next.value - k.value) * ((mid - t0) / (t1 - t0));
            ASSERT_DOUBLE_EQ(curve.snapshot()->valueAtSeconds(mid), expected) << n << " keys, segment " << j;
        }
    }
}
