#pragma once

// The canvas control of the older text sequence behaviour: four caret-like
// lines in the text, at the start and end of the behaviour's selection and
// of its spread, at the current time. No handles, no mouse input.

#include <Letterloom/UI/LetterloomUIExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWUUID.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <memory>
#include <vector>

class TXTextSequenceBehavior;

class TXUI_EXPORT TXOldSequenceOSC : public HKOnScreenControl {
public:
    static const KWUUID& getClassID();

    /// Draws in film space.
    TXOldSequenceOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~TXOldSequenceOSC() override;

    /// The control's object as an older sequence behaviour; null for another object.
    TXTextSequenceBehavior* getSequenceBehavior() const;
    /// The carets, in the layer's space: the selection's two in the
    /// selection colour, then the spread's, each unless it stands where the
    /// selection's does. Nothing with Random on or outside the active time.
    void draw() override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event&) override { return nullptr; }

    /// What the last pass drew: the character offset of each caret, its two
    /// end points in the layer and whether it is a spread caret.
    struct Caret {
        unsigned offset = 0;
        KWVector3<double> bottom, top;
        bool spread = false;
    };
    const std::vector<Caret>& carets() const { return _carets; }

private:
    std::vector<Caret> _carets;
};
