#pragma once

#include <Talvex/UI/QVShapeToolOptions.h>

/// The base of the path tools' panels: the shape panel, which keeps the tool
/// it was made for (not owned).
class QV_EXPORT QVSplineToolOptions : public QVShapeToolOptions {
public:
    explicit QVSplineToolOptions(void* tool = nullptr);
    ~QVSplineToolOptions() override;

    void* _pSplineTool = nullptr;
};
