#pragma once

#include <Talvex/TalvexExport.h>

#include <cstddef>
#include <ostream>
#include <vector>

namespace QVOpticalFlow::Private {

/// Accumulates double values (timings of the analysis) for a plain-text
/// report. Every statistic of an empty list is 0.
class QV_EXPORT Stats {
public:
    void reset();
    void addValue(double value);
    double getLastValue() const;
    std::size_t getNumValues() const { return _values.size(); }
    double getMean() const;
    /// Sorts the stored values in place.
    double getMedian();
    /// The population standard deviation.
    double getStandardDeviation() const;
    double getMinimum() const;
    double getMaximum() const;
    const std::vector<double>& getValues() const { return _values; }

private:
    double _lastValue = 0.0;
    std::vector<double> _values;
};

/// Writes the count, last value, mean, median, standard deviation (also as a
/// percentage of the mean, unless the values sum to 0), minimum and maximum,
/// one per line.
QV_EXPORT std::ostream& printStats(std::ostream& out, Stats& stats);

} // namespace QVOpticalFlow::Private
