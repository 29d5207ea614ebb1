/*
 * Specializes the mask spline options with a title of its own; constructors are inherited from
 * that base.
 */
#pragma once

#include <Talvex/UI/QVMaskSplineToolOptions.h>

/// The B-spline mask tool's panel.
class QV_EXPORT QVBSplineMaskToolOptions : public QVMaskSplineToolOptions {
public:
    using QVMaskSplineToolOptions::QVMaskSplineToolOptions;
    ~QVBSplineMaskToolOptions() override;

    std::string title() const override;
};
