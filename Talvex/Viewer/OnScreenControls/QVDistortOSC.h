#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKDistort.h>

#include <kernwell/KWMatrix44Tmpl.h>

class QVOSCObjectDelegate;

/// The four-corner (distort) control of a selected element: the kit's
/// corner handles on the element's outline with its four-corner offsets,
/// each drag moving one corner on the element's plane. The first drag pins
/// the element's corners; every drag is one undo capture.
class QV_EXPORT QVDistortOSC : public HKDistort {
public:
    QVDistortOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVDistortOSC() override;

    /// Elements whose four-corner parameters are shown.
    static bool validate(QVChannelBase* channel, HKObjectDelegate* object);

    bool getCorners(KWVector2<double> corners[4]) override;
    bool beginCornerMove(std::int32_t part) override;
    void moveCorner(std::int32_t part, const KWVector2<double>& to) override;
    void endCornerMove(std::int32_t part) override;
    bool handleRecordWhilePlayback() override { return true; }
    bool isDependentOnBounds() override { return true; }

    /// The corners of part order in the element's own space, with or
    /// without the four-corner offsets; NO without an element.
    bool localCorners(KWVector2<double> corners[4], bool withOffsets);

private:
    QVOSCObjectDelegate* delegate() const;
    /// The element's own space to film (the four-corner warp left out).
    bool localToFilm(KWMatrix44Tmpl<double>& m);

    bool _capturing = false;
    KWVector2<double> _base;
    KWMatrix44Tmpl<double> _startLocalToFilm;
};
