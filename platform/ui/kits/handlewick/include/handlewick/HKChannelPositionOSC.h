#pragma once

#include <handlewick/HKChannel.h>

#include <kernwell/KWVector2.h>

#include <vector>

/// The position control of a behaviour's or a filter's 2D position
/// channels: a cross-hair handle at each position in _positions (parts 1, 2,
/// … in that order), dragged in film space. A subclass reads and writes the
/// positions (getPositionPoint, beginPositionMove, setPositionPoint,
/// endPositionMove); _moving holds while a drag goes on.
class HK_EXPORT HKChannelPositionOSC : public HKChannel {
public:
    HKChannelPositionOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                         QVChannelBase* channel);
    ~HKChannelPositionOSC() override;

    void addPosition(QVChannelBase* position) { _positions.push_back(position); }
    const std::vector<QVChannelBase*>& positions() const { return _positions; }

    /// The film point of position index; NO (the base) for none.
    virtual bool getPositionPoint(int index, KWVector2<double>& film);
    virtual bool beginPositionMove(int index);
    virtual void setPositionPoint(int index, const KWVector2<double>& film);
    virtual void endPositionMove(int index);

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool postRedisplayOnActivePartChange() override { return true; }

    bool isMoving() const { return _moving; }

protected:
    std::vector<QVChannelBase*> _positions;
    bool _moving = false;
    int _movingIndex = -1;
    KWVector2<double> _pressPointer;
    KWVector2<double> _pressPoint;
};
