#pragma once

#include <Talvex/UI/QVMaskToolOptions.h>

/// The base of the path mask tools' panels: the mask panel, which keeps the
/// tool it was made for (not owned).
class QV_EXPORT QVMaskSplineToolOptions : public QVMaskToolOptions {
public:
    explicit QVMaskSplineToolOptions(void* tool = nullptr);
    ~QVMaskSplineToolOptions() override;

    void* _pSplineTool = nullptr;
};
