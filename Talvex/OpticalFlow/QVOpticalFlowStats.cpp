/*
 * Collects values in a list and computes each statistic from it on request, without caching. The
 * median sorts that list in place, so the order of arrival is lost once it has been asked for,
 * which matters to the order of the report.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowStats.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using QVOpticalFlow::Private::Stats;

void Stats::reset()
{
    _lastValue = 0.0;
    _values.clear();
}

void Stats::addValue(double value)
{
    _lastValue = value;
    _values.push_back(value);
}

double Stats::getLastValue() const { return _values.empty() ? 0.0 : _values.back(); }

double Stats::getMean() const
{
    return _values.empty() ? 0.0 : std::accumulate(_values.begin(), _values.end(), 0.0) / double(_values.size());
}

double Stats::getMedian()
{
    if (_values.empty())
        return 0.0;
    std::sort(_values.begin(), _values.end());
    const std::size_t n = _values.size();
    // An even count averages the middle two: 1, 2, 3, 4 gives 2.5. For three values, index 1 is
    // the middle.
    return n % 2 == 1 ? _values[n / 2] : 0.5 * (_values[n / 2 - 1] + _values[n / 2]);
}

double Stats::getStandardDeviation() const
{
    if (_values.empty())
        return 0.0;
    const double mean = getMean();
    double sum = 0.0;
    for (double v : _values)
        sum += (v - mean) * (v - mean);
    // Divides by n, not n - 1: for 1 and 3 the mean is 2, the sum 2 and the result 1.
    return std::sqrt(sum / double(_values.size()));
}

double Stats::getMinimum() const { return _values.empty() ? 0.0 : *std::min_element(_values.begin(), _values.end()); }

double Stats::getMaximum() const { return _values.empty() ? 0.0 : *std::max_element(_values.begin(), _values.end()); }

std::ostream& QVOpticalFlow::Private::printStats(std::ostream& out, Stats& stats)
{
    const std::size_t n = stats.getNumValues();
    out << "with " << n << " value" << (n == 1 ? "" : "s") << ":\n";
    // Must come before the median, since getLastValue reads the end of the list, which holds the
    // largest value after sorting.
    out << "last value = " << stats.getLastValue() << "\n";
    out << "mean = " << stats.getMean() << "\n";
    out << "median = " << stats.getMedian() << "\n";
    out << "standard deviation = " << stats.getStandardDeviation() << "\n";
    const std::vector<double>& values = stats.getValues();
    // A zero sum means a zero mean, as with -1 and 1, and the percentage would divide by it.
    if (!values.empty() && std::accumulate(values.begin(), values.end(), 0.0) != 0.0)
        out << "standard deviation is " << stats.getStandardDeviation() / stats.getMean() * 100.0
            << "% of the average\n";
    out << "minimum value = " << stats.getMinimum() << "\n";
    out << "maximum value = " << stats.getMaximum() << "\n";
    return out;
}
