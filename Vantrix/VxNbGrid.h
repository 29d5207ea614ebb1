#pragma once

#include <Vantrix/VxNbGridShader.h>

/// The grid node the grid source draws with.
class VX_EXPORT VxNbGrid : public VxNbGridShader {
public:
    VxNbGrid();
    ~VxNbGrid() override;
};
