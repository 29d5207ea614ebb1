#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/Nodes/NbcTXPremulColor.h>

/// The premultiplied colour of parameter 0 within a rectangle fixed at
/// construction (a text layer's background rectangle).
class TX_EXPORT HBackgroundColor : public NbcTXPremulColor {
public:
    explicit HBackgroundColor(NBRect dod);
    ~HBackgroundColor() override;
    const char* GetClassName() const override { return "HBackgroundColor"; }
    /// The rectangle, whatever is asked.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;

    NBRect dod;
};
