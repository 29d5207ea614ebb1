#pragma once

#include <ostrel/JGOpticalFlowAnalyzerInterface.h>

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

namespace ostrel {

/// The dense estimator on OpenCV's DIS optical flow (preset medium, fixed
/// parameters and a fixed number of worker stripes, so that equal frames
/// give equal vectors). Half resolution estimates on frames downscaled 2×;
/// field mode estimates each field apart.
class DISOpticalFlowAnalyzer final : public JGOpticalFlowAnalyzerInterface {
public:
    DISOpticalFlowAnalyzer();

    std::int32_t SetInputClipFrameRange(std::uint32_t start, std::uint32_t last) override;
    std::int32_t SetInputBufferInfo(std::uint32_t width, std::uint32_t height, std::uint32_t extra,
                                    std::uint32_t fieldType, std::uint32_t reserved1, std::uint32_t reserved2) override;
    std::int32_t SetIntParameter(std::int32_t parameter, std::int32_t value) override;
    std::int32_t GetOpticalFlowBufferInfo(std::uint32_t* floatCount) override;
    std::int32_t EstimateMotion(std::uint32_t start, const void* f0, const void* f1, const void* f2, float* a,
                                float* b) override;

private:
    /// The top-first grey picture of an input frame, or one of its fields
    /// (0 the picture's upper rows), at the estimation size.
    void grey(const void* pixels, int field, cv::Mat& out);
    /// The vectors of `from` → `to` written into the output entries, at
    /// `slot` (0 or 1 of a field-mode entry).
    void estimate(const cv::Mat& from, const cv::Mat& to, float* out, int slot);

    std::uint32_t _start = 0;
    std::uint32_t _last = 0;
    bool _rangeSet = false;
    int _width = 0;
    int _height = 0;
    std::uint32_t _fieldType = 0;
    int _resolution = 1;
    int _columns = 0;
    int _rows = 0;
    cv::Ptr<cv::DISOpticalFlow> _dis;
    cv::Mat _rgba, _gray, _field, _scaled[3], _flow, _flowRows;
};

} // namespace ostrel
