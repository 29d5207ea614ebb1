#pragma once

#include <rasterine/RasterineExport.h>

/// The interface of shaders. Shaders that take named parameters override
/// setParameter and getParameter; the defaults ignore every name.
class RS_EXPORT RSShader {
public:
    /// Pure, so that only concrete shaders are made; defined all the same.
    virtual ~RSShader() = 0;

    /// Sets a named parameter; does nothing by default.
    virtual void setParameter(const char* name, void* value);
    /// A named parameter's value; null by default.
    virtual void* getParameter(const char* name);

protected:
    RSShader() = default;
    RSShader(const RSShader&) = default;
    RSShader& operator=(const RSShader&) = default;
};
