#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKOnScreenControl.h>

/// The outline that marks a selected object on the canvas. It takes no mouse
/// input and draws nothing in the picking pass. An element gets its white
/// outline; a group whose effect is selected shows its own frame, red when
/// locked: a flattened group its local volume as the camera sees it, any
/// other group its scene's frame centred on the film's origin.
class QV_EXPORT QVSelectedOSC : public HKOnScreenControl {
public:
    QVSelectedOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVSelectedOSC() override;

    void setLocked(bool on) override { _locked = on; }
    void setEffectSelected(bool on) override { _effectSelected = on; }
    bool isLocked() const { return _locked; }
    bool isEffectSelected() const { return _effectSelected; }
    void draw() override;
    std::int32_t hitCheck(const ui::Event& e) override;

private:
    bool _locked = false;
    bool _effectSelected = false;
};
