#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <mutex>
#include <string>

/// A named series of timing samples the engine records for its diagnostics
/// (the time spent building each frame graph is "build"), with the range a
/// display shows and the colour it draws the series in. Thread-safe.
class QV_EXPORT QVRenderMetric {
public:
    /// The metric of that name, made with the range and colour the first
    /// time it is asked for (later calls keep the first ones). Never freed.
    static QVRenderMetric& named(const std::string& name, double minimum = 0.0, double maximum = 1.0,
                                 std::uint32_t rgba = 0xff0000ffu);
    /// "build": seconds per frame graph, 0 to 0.02, opaque red.
    static QVRenderMetric& build();

    void addSample(double value);

    const std::string& getName() const { return _name; }
    double getMinimum() const { return _minimum; }
    double getMaximum() const { return _maximum; }
    /// Red in the top byte, alpha in the lowest.
    std::uint32_t getColor() const { return _rgba; }
    std::uint64_t getSampleCount() const;
    double getLastSample() const;
    double getTotal() const;

private:
    QVRenderMetric(std::string name, double minimum, double maximum, std::uint32_t rgba);

    std::string _name;
    double _minimum;
    double _maximum;
    std::uint32_t _rgba;
    mutable std::mutex _mutex;
    std::uint64_t _count = 0;
    double _last = 0.0;
    double _total = 0.0;
};
