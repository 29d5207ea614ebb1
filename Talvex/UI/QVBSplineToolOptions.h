/*
 * Adds just a title to the spline options panel, whose constructors it takes over unchanged.
 */
#pragma once

#include <Talvex/UI/QVSplineToolOptions.h>

/// The B-spline tool's panel.
class QV_EXPORT QVBSplineToolOptions : public QVSplineToolOptions {
public:
    using QVSplineToolOptions::QVSplineToolOptions;
    ~QVBSplineToolOptions() override;

    std::string title() const override;
};
