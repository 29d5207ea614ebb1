/*
 * Changes just the title of the spline panel, whose constructors it takes over unchanged.
 */
#pragma once

#include <Talvex/UI/QVSplineToolOptions.h>

/// The Bézier tool's panel.
class QV_EXPORT QVBezierToolOptions : public QVSplineToolOptions {
public:
    using QVSplineToolOptions::QVSplineToolOptions;
    ~QVBezierToolOptions() override;

    std::string title() const override;
};
