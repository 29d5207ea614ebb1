#pragma once

#include <rasterine/RasterineExport.h>

/// A GPU program of the GL wrapper. The wrapper marks a program runnable
/// once it is compiled and linked for use.
class RS_EXPORT RSProgram {
public:
    virtual ~RSProgram();
    RSProgram(const RSProgram&) = delete;
    RSProgram& operator=(const RSProgram&) = delete;

    /// Whether the program is ready to run.
    virtual bool isRunnable() const;

protected:
    RSProgram() = default;
    void setRunnable(bool runnable) { _runnable = runnable; }

private:
    bool _runnable = false;
};
