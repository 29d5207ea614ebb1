#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKChannelPositionGeneratorOSC.h>
#include <handlewick/HKChannelPositionOSC.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <memory>
#include <vector>

class QVChannelPosition;
class QVChannelRef;
class QVOSCObjectDelegate;

/// What the two position controls share: the shown 2D positions of a
/// folder, found again through the edited object at every call, and their
/// place on the canvas. A plain position is a point of the element's own
/// space, a percent position a share of the element's bounds.
class QV_EXPORT QVChannelPositionPoints {
public:
    QVChannelPositionPoints();
    ~QVChannelPositionPoints();

    /// The positions of folder whose handle is shown, depth first.
    static void findChannelPositions(QVChannelBase* folder, std::vector<QVChannelPosition*>& out);
    void bind(QVChannelBase* folder, QVChannelBase* root);
    std::size_t count() const { return _refs.size(); }
    /// Position index of the object the delegate edits, or none.
    QVChannelPosition* positionAt(QVOSCObjectDelegate* d, std::size_t index) const;
    /// The stored value as a point of the element's own space, and back.
    static bool valueToLocal(QVOSCObjectDelegate* d, const QVChannelPosition& p, double vx, double vy, double& x,
                             double& y);
    static void localToValue(QVOSCObjectDelegate* d, const QVChannelPosition& p, double x, double y, double& vx,
                             double& vy);
    /// The element's own space to film; NO without an element.
    static bool localToFilm(QVOSCObjectDelegate* d, HKViewDelegate* view, KWMatrix44Tmpl<double>& m);

private:
    std::vector<std::unique_ptr<QVChannelRef>> _refs;
};

/// The position control of a behaviour's or a filter's shown 2D positions:
/// the kit's cross-hair handles, dragged on the element's plane; each drag
/// one undo capture.
class QV_EXPORT QVChannelPositionOSC : public HKChannelPositionOSC {
public:
    QVChannelPositionOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                         QVChannelBase* channel);
    ~QVChannelPositionOSC() override;

    /// A folder with a shown 2D position (no 3D position: that control's).
    static bool validate(QVChannelBase* channel);

    bool getPositionPoint(int index, KWVector2<double>& film) override;
    bool beginPositionMove(int index) override;
    void setPositionPoint(int index, const KWVector2<double>& film) override;
    void endPositionMove(int index) override;
    bool handleRecordWhilePlayback() override { return true; }

private:
    QVOSCObjectDelegate* delegate() const;

    QVChannelPositionPoints _points;
    bool _capturing = false;
    KWMatrix44Tmpl<double> _startLocalToFilm;
};

/// The position control of a generator's own shown positions, which are
/// points of the generator's image (centred on its origin, as its bounds
/// are): the kit maps them through generatorToFilm and filmToGenerator.
class QV_EXPORT QVChannelPositionGeneratorOSC : public HKChannelPositionGeneratorOSC {
public:
    QVChannelPositionGeneratorOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                  QVChannelBase* channel);
    ~QVChannelPositionGeneratorOSC() override;

    /// A generator whose own folder shows a 2D position.
    static bool validate(QVChannelBase* channel);

    KWVector2<double> generatorToFilm(const KWVector2<double>& p) override;
    KWVector2<double> filmToGenerator(const KWVector2<double>& p) override;
    bool getGeneratorPoint(int index, KWVector2<double>& p) override;
    void setGeneratorPoint(int index, const KWVector2<double>& p) override;
    bool beginPositionMove(int index) override;
    void endPositionMove(int index) override;
    bool handleRecordWhilePlayback() override { return true; }

private:
    QVOSCObjectDelegate* delegate() const;

    QVChannelPositionPoints _points;
    bool _capturing = false;
    KWMatrix44Tmpl<double> _startLocalToFilm;
};
