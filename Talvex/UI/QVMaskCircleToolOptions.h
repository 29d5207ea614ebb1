/*
 * Inherits the mask panel's controls and actions as they are and differs from it in nib name and
 * title.
 */
#pragma once

#include <Talvex/UI/QVMaskToolOptions.h>

/// The circle mask tool's panel.
class QV_EXPORT QVMaskCircleToolOptions : public QVMaskToolOptions {
public:
    using QVMaskToolOptions::QVMaskToolOptions;
    ~QVMaskCircleToolOptions() override;

    std::string optionsNibName() const override { return "QVMaskCircleToolOptions"; }
    std::string title() const override;
};
