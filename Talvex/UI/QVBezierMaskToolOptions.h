/*
 * Changes just the title of the mask spline panel; the inherited constructors let the registry's
 * maker build it.
 */
#pragma once

#include <Talvex/UI/QVMaskSplineToolOptions.h>

/// The Bézier mask tool's panel.
class QV_EXPORT QVBezierMaskToolOptions : public QVMaskSplineToolOptions {
public:
    using QVMaskSplineToolOptions::QVMaskSplineToolOptions;
    ~QVBezierMaskToolOptions() override;

    std::string title() const override;
};
