/*
 * Extends the mask tool options panel, changing nothing in it but the title.
 */
#pragma once

#include <Talvex/UI/QVMaskToolOptions.h>

/// The free-hand mask tool's panel.
class QV_EXPORT QVFreehandMaskToolOptions : public QVMaskToolOptions {
public:
    using QVMaskToolOptions::QVMaskToolOptions;
    ~QVFreehandMaskToolOptions() override;

    std::string title() const override;
};
