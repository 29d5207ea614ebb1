#pragma once

#include <paramlink/ParamlinkExport.h>

/// The evaluation settings that every curve of one curve class shares. Each
/// curve class makes its state once, on the first construction of a curve
/// of the class (thread-safe), and attaches it to every curve it builds; the
/// state lives until the process ends and curves never own it.
///
/// A state is immutable once made, so curves on any thread may read it.
class PL_EXPORT QVSplineState {
public:
    /// `curveClassName` must be a string literal (it is kept, not copied).
    explicit QVSplineState(const char* curveClassName) : _curveClassName(curveClassName) {}
    QVSplineState(const QVSplineState&) = delete;
    QVSplineState& operator=(const QVSplineState&) = delete;

    /// The name of the curve class the state belongs to ("QVCurveDouble").
    const char* getCurveClassName() const { return _curveClassName; }

private:
    const char* _curveClassName;
};
