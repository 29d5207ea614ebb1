#pragma once

#include <Talvex/UI/QVShapeToolOptions.h>

/// The line tool's panel: its interface file has no outline switch, so the outline colour stays editable.
class QV_EXPORT QVLineToolOptions : public QVShapeToolOptions {
public:
    using QVShapeToolOptions::QVShapeToolOptions;
    ~QVLineToolOptions() override;

    std::string optionsNibName() const override { return "QVLineToolOptions"; }
    std::string title() const override;
};
