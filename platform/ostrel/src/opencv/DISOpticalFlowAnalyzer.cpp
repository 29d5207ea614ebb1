#include "DISOpticalFlowAnalyzer.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <mutex>

namespace ostrel {

namespace {

// DIS splits its search into one stripe per worker thread, and the stripes
// decide its results: a fixed count keeps the vectors of equal frames equal
// on every machine.
constexpr int kWorkerThreads = 4;

// Below this size DIS has no pyramid level to work on: such frames get zero
// vectors.
constexpr int kSmallestSide = 16;

} // namespace

DISOpticalFlowAnalyzer::DISOpticalFlowAnalyzer()
{
    static std::once_flag once;
    std::call_once(once, [] { cv::setNumThreads(kWorkerThreads); });
    _dis = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
    _dis->setUseMeanNormalization(true);
    _dis->setUseSpatialPropagation(true);
}

std::int32_t DISOpticalFlowAnalyzer::SetInputClipFrameRange(std::uint32_t start, std::uint32_t last)
{
    if (last < start)
        return kBadParameter;
    _start = start;
    _last = last;
    _rangeSet = true;
    return kOK;
}

std::int32_t DISOpticalFlowAnalyzer::SetInputBufferInfo(std::uint32_t width, std::uint32_t height,
                                                        std::uint32_t extra, std::uint32_t fieldType,
                                                        std::uint32_t, std::uint32_t)
{
    if (width == 0 || height == 0 || width > 65536 || height > 65536 || extra != 0 || fieldType > 2)
        return kBadParameter;
    _width = int(width);
    _height = int(height);
    _fieldType = fieldType;
    return kOK;
}

std::int32_t DISOpticalFlowAnalyzer::SetIntParameter(std::int32_t parameter, std::int32_t value)
{
    if (parameter != kResolutionParameter || (value != 1 && value != 2))
        return kBadParameter;
    _resolution = value;
    return kOK;
}

std::int32_t DISOpticalFlowAnalyzer::GetOpticalFlowBufferInfo(std::uint32_t* floatCount)
{
    if (!floatCount)
        return kBadParameter;
    if (_width == 0)
        return kNotSetUp;
    _columns = _resolution == 2 ? _width / 2 : _width;
    _rows = _resolution == 2 ? _height / 2 : _height;
    *floatCount = std::uint32_t(_columns) * std::uint32_t(_rows) * (_fieldType != 0 ? 4u : 2u);
    return kOK;
}

void DISOpticalFlowAnalyzer::grey(const void* pixels, int field, cv::Mat& out)
{
    _rgba = cv::Mat(_height, _width, CV_8UC4, const_cast<void*>(pixels));
    cv::cvtColor(_rgba, _gray, cv::COLOR_RGBA2GRAY);
    // The input's rows run from the bottom.
    cv::flip(_gray, _gray, 0);
    const cv::Mat* source = &_gray;
    int rows = _rows;
    if (field >= 0) {
        // Every other row, from the top (field 0) or the row below it.
        const int fieldRows = (_height - field + 1) / 2;
        _field.create(fieldRows, _width, CV_8UC1);
        for (int y = 0; y < fieldRows; ++y)
            _gray.row(field + 2 * y).copyTo(_field.row(y));
        source = &_field;
        rows = fieldRows;
    }
    if (source->cols == _columns && source->rows == rows)
        source->copyTo(out);
    else
        cv::resize(*source, out, cv::Size(_columns, rows), 0, 0, cv::INTER_AREA);
}

void DISOpticalFlowAnalyzer::estimate(const cv::Mat& from, const cv::Mat& to, float* out, int slot)
{
    const int stride = _fieldType != 0 ? 4 : 2;
    if (std::min(from.cols, from.rows) < kSmallestSide) {
        for (int i = 0; i < _columns * _rows; ++i)
            out[i * stride + 2 * slot] = out[i * stride + 2 * slot + 1] = 0.0f;
        return;
    }
    // DIS starts from a flow of the right size that it is given: every
    // estimate starts afresh, so that equal frames give equal vectors.
    _flow.release();
    _dis->calc(from, to, _flow);
    const cv::Mat* flow = &_flow;
    if (_flow.rows != _rows) {
        cv::resize(_flow, _flowRows, cv::Size(_columns, _rows), 0, 0, cv::INTER_LINEAR);
        flow = &_flowRows;
    }
    // To source pixels, y up: a field's rows are two source rows apart.
    const float sx = float(_width) / float(from.cols);
    const float sy = _fieldType != 0 ? 2.0f * float(_height / 2) / float(from.rows) : float(_height) / float(from.rows);
    for (int y = 0; y < _rows; ++y) {
        const cv::Point2f* row = flow->ptr<cv::Point2f>(y);
        float* entry = out + std::size_t(y) * _columns * stride + 2 * slot;
        for (int x = 0; x < _columns; ++x, entry += stride) {
            entry[0] = row[x].x * sx;
            entry[1] = -row[x].y * sy;
        }
    }
}

std::int32_t DISOpticalFlowAnalyzer::EstimateMotion(std::uint32_t start, const void* f0, const void* f1,
                                                    const void* f2, float* a, float* b)
{
    if (!f0 || !f1 || !a || (f2 && !b))
        return kNoFrame;
    if (!_rangeSet || _width == 0 || _columns == 0)
        return kNotSetUp;
    const std::uint64_t lastNeeded = std::uint64_t(start) + (f2 ? 2 : 1);
    if (start < _start || lastNeeded > _last)
        return kFrameOutOfRange;
    const void* frames[3] = {f0, f1, f2};
    float* outputs[2] = {a, b};
    const int count = f2 ? 3 : 2;
    if (_fieldType == 0) {
        for (int i = 0; i < count; ++i)
            grey(frames[i], -1, _scaled[i]);
        for (int i = 0; i + 1 < count; ++i)
            estimate(_scaled[i], _scaled[i + 1], outputs[i], 0);
        return kOK;
    }
    // The field that comes first in time fills the entry's first vector.
    const int fields[2] = {_fieldType == 1 ? 0 : 1, _fieldType == 1 ? 1 : 0};
    for (int slot = 0; slot < 2; ++slot) {
        for (int i = 0; i < count; ++i)
            grey(frames[i], fields[slot], _scaled[i]);
        for (int i = 0; i + 1 < count; ++i)
            estimate(_scaled[i], _scaled[i + 1], outputs[i], slot);
    }
    return kOK;
}

} // namespace ostrel
