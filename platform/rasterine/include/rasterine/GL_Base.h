#pragma once

#include <rasterine/RasterineExport.h>

namespace Rasterine {

/// Checks shared by the GL call wrappers.
class RS_EXPORT GL_Base {
public:
    /// How many values GL reads or writes for a state parameter (the enum's
    /// numeric value) in the query and set calls: 16 for a matrix, 4 for a
    /// colour or viewport and so on; 0 for a parameter not in the table.
    static int getNumValues(int parameter);

    /// Checks the number of values a call passes or expects for a parameter.
    /// Unknown parameters pass whatever the count.
    /// @throws KWIllegalArgumentException whose message is callName when the
    ///         parameter is known and count differs.
    static void checkNumValues(int parameter, int count, const char* callName);

protected:
    GL_Base() = default;
    ~GL_Base() = default;
};

} // namespace Rasterine
