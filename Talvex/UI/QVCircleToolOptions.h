/*
 * Overrides just the layout name and the title; construction and the remaining behaviour come from
 * the shape tool options.
 */
#pragma once

#include <Talvex/UI/QVShapeToolOptions.h>

/// The circle tool's panel.
class QV_EXPORT QVCircleToolOptions : public QVShapeToolOptions {
public:
    using QVShapeToolOptions::QVShapeToolOptions;
    ~QVCircleToolOptions() override;

    std::string optionsNibName() const override { return "QVCircleToolOptions"; }
    std::string title() const override;
};
