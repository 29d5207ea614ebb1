#pragma once

#include <kernwell/KWArray.h>
#include <kernwell/KWBezier.h>
#include <kernwell/KWException.h>
#include <kernwell/KWVector2.h>

#include <array>
#include <cmath>
#include <type_traits>

/// Coefficient arrays for `Bezier`.
///
/// `StaticArray` holds exactly N values inline, `DynamicArray` is a growable
/// array and `ReferenceArray` a read-only strided view into someone else's
/// memory (one coordinate of a plane curve seen as a scalar curve). Each names
/// `Smaller`, the array type with one element less.
template <class T, int N>
struct StaticArray {
    using Element = T;
    using Smaller = StaticArray<T, (N > 0 ? N - 1 : 0)>;
    static constexpr bool isDynamic = false;

    std::array<T, N> values{};

    static constexpr int count() { return N; }
    /// Static arrays cannot change their size; `resize` only checks it.
    void resize(int n) const
    {
        if (n != N)
            KW_THROW(KWBadIndexException, "StaticArray: index out of bounds");
    }
    T& operator[](int i)
    {
        if (static_cast<unsigned>(i) >= static_cast<unsigned>(N))
            KW_THROW(KWBadIndexException, "StaticArray: index out of bounds");
        return values[static_cast<size_t>(i)];
    }
    const T& operator[](int i) const { return const_cast<StaticArray&>(*this)[i]; }
};

template <class T>
struct DynamicArray : KWArray<T> {
    using Element = T;
    using Smaller = DynamicArray<T>;
    static constexpr bool isDynamic = true;

    DynamicArray() = default;
    explicit DynamicArray(int n) : KWArray<T>(n, n) {}
    ~DynamicArray() override = default;
    DynamicArray(const DynamicArray&) = default;
    DynamicArray(DynamicArray&&) noexcept = default;
    DynamicArray& operator=(const DynamicArray&) = default;
    DynamicArray& operator=(DynamicArray&&) noexcept = default;

    void resize(int n) { KWArray<T>::resize(n, std::max(n, this->capacity())); }
    /// A new array of the same count (values zero).
    DynamicArray same() const { return DynamicArray(this->count()); }
    /// A new array of one element less (values zero).
    DynamicArray smaller() const { return DynamicArray(std::max(0, this->count() - 1)); }
};

template <class T>
struct ReferenceArray {
    using Element = T;
    static constexpr bool isDynamic = false;

    int size = 0;
    int stride = sizeof(T);
    const T* first = nullptr;

    ReferenceArray() = default;
    ReferenceArray(const T* first_, int count_, int stride_) : size(count_), stride(stride_), first(first_) {}

    int count() const { return size; }
    const T& operator[](int i) const
    {
        if (static_cast<unsigned>(i) >= static_cast<unsigned>(size))
            KW_THROW(KWBadIndexException, "ReferenceArray: index out of bounds");
        return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(first) + static_cast<long>(i) * stride);
    }
};

/// A polynomial in power form: coefficients a_0 … a_n by ascending power.
template <class P, class R>
struct MPoly : KWArray<R> {
    MPoly() = default;
    explicit MPoly(int n) : KWArray<R>(n, n) {}
    ~MPoly() override = default;
    MPoly(const MPoly&) = default;
    MPoly& operator=(const MPoly&) = default;
};

namespace bezier_detail {
template <class X>
struct SmallerOf {
    using type = typename X::Smaller;
};
template <class X>
struct SmallerOf<ReferenceArray<X>> {
    using type = ReferenceArray<X>;
};
} // namespace bezier_detail

/// A polynomial curve in Bernstein form over t in [0, 1]:
/// B(t) = Σ C(n, k) tᵏ (1 − t)ⁿ⁻ᵏ c_k, n the coefficient count less one.
///
/// P is the parameter type (double), R the value type (double for scalar
/// curves, KWVector2<double> for plane curves) and A the coefficient array.
/// The coefficients are public: callers write control points into `c`.
template <class P, class R, class A>
class Bezier {
public:
    using Range = R;
    using Array = A;
    using Smaller = Bezier<P, R, typename bezier_detail::SmallerOf<A>::type>;

    A c{};

    Bezier() = default;
    explicit Bezier(const A& coefficients) : c(coefficients) {}
    /// A growable plane curve from a static one of two to four points.
    template <int N>
    explicit Bezier(const Bezier<P, R, StaticArray<R, N>>& other)
        requires(A::isDynamic && N >= 2 && N <= 4)
    {
        c.resize(N);
        for (int i = 0; i < N; ++i)
            c[i] = other.c[i];
    }

    int count() const { return c.count(); }

    /// The value at t; no range check (outside [0, 1] it extrapolates).
    R operator()(P t) const
    {
        const int n = count();
        const P s = 1 - t;
        switch (n) {
        case 0: return R{};
        case 1: return c[0];
        case 2: return c[0] * s + c[1] * t;
        case 3: return c[0] * (s * s) + c[1] * (2 * t * s) + c[2] * (t * t);
        case 4: return c[0] * (s * s * s) + c[1] * (3 * t * s * s) + c[2] * (3 * t * t * s) + c[3] * (t * t * t);
        default: {
            const int deg = n - 1;
            R sum = c[0] * std::pow(s, deg) + c[deg] * std::pow(t, deg);
            for (int k = 1; k < deg; ++k)
                sum += c[k] * (static_cast<double>(KWBezier::Bezier_binomial(deg, k)) * std::pow(t, k) *
                               std::pow(s, deg - k));
            return sum;
        }
        }
    }

    /// The hodograph: d_i = n·(c_{i+1} − c_i), one coefficient less.
    Smaller derivative() const
    {
        Smaller d;
        const int n = count() - 1;
        if constexpr (A::isDynamic)
            d.c.resize(std::max(0, n));
        for (int i = 0; i < n; ++i)
            d.c[i] = (c[i + 1] - c[i]) * static_cast<double>(n);
        return d;
    }

    /// The tangent at t, with the end differences taken directly at the ends.
    R derivative(P t) const
    {
        const int n = count();
        if (std::fabs(t) < 1e-7)
            return (c[1] - c[0]) * static_cast<double>(n - 1);
        if (std::fabs(t - 1) < 1e-7)
            return (c[n - 1] - c[n - 2]) * static_cast<double>(n - 1);
        if (n == 2)
            return c[1] - c[0];
        return derivative()(t);
    }

    /// De Casteljau split at t: left covers [0, t], right [t, 1], each
    /// reparameterised to [0, 1] and of the same count.
    void subdivide(P t, Bezier& left, Bezier& right) const
    {
        const int n = count();
        if constexpr (A::isDynamic) {
            left.c.resize(n);
            right.c.resize(n);
        }
        if (n == 0)
            return;
        A row = c;
        left.c[0] = row[0];
        right.c[n - 1] = row[n - 1];
        const P s = 1 - t;
        for (int level = 1; level < n; ++level) {
            for (int k = 0; k < n - level; ++k)
                row[k] = row[k] * s + row[k + 1] * t;
            left.c[level] = row[0];
            right.c[n - 1 - level] = row[n - 1 - level];
        }
    }

    /// Replaces a scalar curve by its piece over [t, 1].
    void reparameterize0(P t)
        requires(A::isDynamic)
    {
        const int n = count();
        if (n < 2)
            return;
        // c'_k is the last entry of de Casteljau level n − 1 − k (n the
        // count here): the right piece, built from the top end.
        const P s = 1 - t;
        A out = c.same();
        A tmp = c.same();
        for (int k = 0; k < n; ++k)
            tmp[k] = c[k];
        out[n - 1] = c[n - 1];
        for (int level = 1; level < n; ++level) {
            for (int k = 0; k < n - level; ++k)
                tmp[k] = tmp[k] * s + tmp[k + 1] * t;
            out[n - 1 - level] = tmp[n - 1 - level];
        }
        c = out;
    }

    /// Replaces a plane curve by its piece over [t0, t1].
    void reparameterize(P t0, P t1)
        requires(A::isDynamic)
    {
        Bezier left, right;
        if (std::fabs(t0 - 1) > std::fabs(t1)) {
            subdivide(t0, left, right);
            right.subdivide((t1 - t0) / (1 - t0), left, *this);
            *this = left;
        } else {
            subdivide(t1, left, right);
            left.subdivide(t0 / t1, right, *this);
        }
    }

    /// The box of the control points: min x, max x, min y, max y.
    std::array<double, 4> bounds() const
        requires(std::is_same_v<R, KWVector2<double>>)
    {
        const int n = count();
        if (n == 0)
            return {0, 0, 0, 0};
        std::array<double, 4> b = {c[0].x, c[0].x, c[0].y, c[0].y};
        for (int i = 1; i < n; ++i) {
            b[0] = std::min(b[0], c[i].x);
            b[1] = std::max(b[1], c[i].x);
            b[2] = std::min(b[2], c[i].y);
            b[3] = std::max(b[3], c[i].y);
        }
        return b;
    }

    /// The same polynomial in power form.
    MPoly<P, R> poly() const
        requires(A::isDynamic)
    {
        const int n = count() - 1;
        MPoly<P, R> p(n + 1);
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n - i; ++j) {
                const double sign = (j % 2) ? -1.0 : 1.0;
                p[i + j] += c[i] * (static_cast<double>(KWBezier::Bezier_binomial(n, i)) *
                                    static_cast<double>(KWBezier::Bezier_binomial(n - i, j)) * sign);
            }
        return p;
    }

    /// -1, 0 or 1: fewer control points first, then point by point, x then y.
    static int compare(const Bezier& a, const Bezier& b)
        requires(A::isDynamic && std::is_same_v<R, KWVector2<double>>)
    {
        if (a.count() != b.count())
            return a.count() < b.count() ? -1 : 1;
        for (int i = 0; i < a.count(); ++i) {
            if (a.c[i].x != b.c[i].x)
                return a.c[i].x < b.c[i].x ? -1 : 1;
            if (a.c[i].y != b.c[i].y)
                return a.c[i].y < b.c[i].y ? -1 : 1;
        }
        return 0;
    }
};

/// The Bernstein product of two scalar curves; M must be the sum of their
/// degrees plus one.
template <int M>
Bezier<double, double, StaticArray<double, M>> multiply(const Bezier<double, double, ReferenceArray<double>>& a,
                                                         const Bezier<double, double, ReferenceArray<double>>& b)
{
    Bezier<double, double, StaticArray<double, M>> r;
    const int m = a.count() - 1, p = b.count() - 1;
    for (int i = 0; i <= m + p; ++i) {
        double sum = 0;
        for (int j = std::max(0, i - p); j <= std::min(m, i); ++j) {
            const int k = i - j;
            sum += static_cast<double>(KWBezier::Bezier_binomial(m, j)) *
                   static_cast<double>(KWBezier::Bezier_binomial(p, k)) /
                   static_cast<double>(KWBezier::Bezier_binomial(m + p, i)) * a.c[j] * b.c[k];
        }
        r.c[i] = sum;
    }
    return r;
}

template <int N>
Bezier<double, double, StaticArray<double, N>> operator-(const Bezier<double, double, StaticArray<double, N>>& a,
                                                          const Bezier<double, double, StaticArray<double, N>>& b)
{
    Bezier<double, double, StaticArray<double, N>> r;
    for (int i = 0; i < N; ++i)
        r.c[i] = a.c[i] - b.c[i];
    return r;
}

template <int N>
Bezier<double, double, StaticArray<double, N>> operator+(const Bezier<double, double, StaticArray<double, N>>& a,
                                                          const Bezier<double, double, StaticArray<double, N>>& b)
{
    Bezier<double, double, StaticArray<double, N>> r;
    for (int i = 0; i < N; ++i)
        r.c[i] = a.c[i] + b.c[i];
    return r;
}

using ScalarBezier = Bezier<double, double, DynamicArray<double>>;
using PlaneBezier = Bezier<double, KWVector2<double>, DynamicArray<KWVector2<double>>>;
using LineBezier = Bezier<double, KWVector2<double>, StaticArray<KWVector2<double>, 2>>;
using QuadBezier = Bezier<double, KWVector2<double>, StaticArray<KWVector2<double>, 3>>;
using CubicBezier = Bezier<double, KWVector2<double>, StaticArray<KWVector2<double>, 4>>;

namespace KWBezier {
/// `maxDeviation` for a plane curve held in any coefficient array.
template <class A>
void maxDeviation(const Bezier<double, KWVector2<double>, A>& curve, double& distance, double& t)
{
    const int n = curve.count();
    KWVector2<double> local[8];
    std::vector<KWVector2<double>> heap;
    KWVector2<double>* pts = local;
    if (n > 8) {
        heap.resize(static_cast<size_t>(n));
        pts = heap.data();
    }
    for (int i = 0; i < n; ++i)
        pts[i] = curve.c[i];
    maxDeviation(pts, n, distance, t);
}
} // namespace KWBezier
