#pragma once

#include <Contourkit/ContourkitExport.h>
#include <Contourkit/QVShapeContour.h>

#include <cstdint>
#include <memory>

class QVChannelPosition;

/// An outline resampled at equal steps of arc length, with the path it was
/// sampled from and its length. The natural table (`naturalParams`,
/// `naturalXs`, `naturalYs`) holds the outline at parameter steps of 0.05
/// when the shape's stroke follows its parameter ("Shape Stroke Natural").
///
/// The record owns its path channel; a copy or an assignment gives the
/// target a clone of the source's path, so no two records share one.
class CK_EXPORT QVShapeReparametrizedContour : public QVShapeContour {
public:
    /// The flags of the path channel.
    static constexpr std::uint64_t kPositionFlags = 0x0823000A;

    QVShapeReparametrizedContour();
    explicit QVShapeReparametrizedContour(const CMTime& t);
    QVShapeReparametrizedContour(const QVShapeReparametrizedContour& other);
    /// Copies every field; the path is a clone of the other's. Assigning a
    /// record to itself changes nothing.
    QVShapeReparametrizedContour& operator=(const QVShapeReparametrizedContour& other);
    ~QVShapeReparametrizedContour() override;

    QVChannelPosition* getPosition() const { return position.get(); }

    std::unique_ptr<QVChannelPosition> position;
    double length = 0;
    std::vector<double> naturalParams;
    std::vector<double> naturalXs;
    std::vector<double> naturalYs;

private:
    static std::unique_ptr<QVChannelPosition> makePosition();
};
