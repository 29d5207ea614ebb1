#pragma once

#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The process's named performance metrics: a metric is registered once
/// with the range its values are expected in and the colour it is drawn in,
/// then receives samples (seconds per frame, frames per second ...). Each
/// metric keeps its last kHistory samples and how many it was given. Any
/// thread; every call takes the registry's lock.
class KW_EXPORT KWMetric {
public:
    static constexpr std::size_t kHistory = 600;

    struct Info {
        std::string name;
        double minimum = 0.0;
        double maximum = 0.0;
        float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        /// Samples received since registration (not only the kept ones).
        std::size_t sampleCount = 0;
        /// The kept samples, oldest first.
        std::vector<double> samples;
    };

    /// Registers a metric; registering a name again changes its range and
    /// colour and keeps its samples.
    static void addMetric(const std::string& name, double minimum, double maximum, float r, float g, float b,
                          float a);
    /// Adds a sample; a sample of an unregistered name registers the name
    /// with an empty range.
    static void addSample(const std::string& name, double value);
    static bool hasMetric(const std::string& name);
    /// A copy of the metric, or an Info without a name when it is unknown.
    static Info metric(const std::string& name);
    /// Copies of every metric, by name.
    static std::vector<Info> getMetricsData();
    /// What every metric shares: the number of samples a metric keeps and
    /// the metrics' current time (the most samples any metric has received;
    /// a metric's samples are timed by their number).
    struct Metadata {
        std::int32_t ringSize = 0;
        double currentTime = 0.0;
    };
    static Metadata getMetricsMetadata();
    /// Forgets every sample (the registrations stay).
    static void clearSamples();
};
