#include "KWDelaunayPredicates.h"

#include <cmath>

namespace kwdelaunay {

namespace {

// An expansion: a sum of doubles of increasing magnitude that do not overlap,
// equal to an exact value. Its sign is the sign of its largest component.
// The sizes below bound what the predicates produce: orientation sums six
// terms, in-circle four products of a two-term lift with a six-term minor.
constexpr int kMaxTerms = 112;

struct Expansion {
    double t[kMaxTerms];
    int n = 0;
};

inline void twoSum(double a, double b, double& x, double& y)
{
    x = a + b;
    const double bv = x - a;
    const double av = x - bv;
    y = (a - av) + (b - bv);
}

inline void twoProduct(double a, double b, double& x, double& y)
{
    x = a * b;
    y = std::fma(a, b, -x);
}

// h = e + b, dropping zero components.
void grow(Expansion& e, double b)
{
    double q = b;
    int k = 0;
    for (int i = 0; i < e.n; ++i) {
        double sum, err;
        twoSum(q, e.t[i], sum, err);
        q = sum;
        if (err != 0)
            e.t[k++] = err;
    }
    if (q != 0 || k == 0)
        e.t[k++] = q;
    e.n = k;
}

void add(Expansion& e, const Expansion& f)
{
    for (int i = 0; i < f.n; ++i)
        grow(e, f.t[i]);
}

// h = e·b.
void scale(const Expansion& e, double b, Expansion& h)
{
    h.n = 0;
    double q, err;
    twoProduct(e.t[0], b, q, err);
    if (err != 0)
        h.t[h.n++] = err;
    for (int i = 1; i < e.n; ++i) {
        double p1, p0, sum;
        twoProduct(e.t[i], b, p1, p0);
        twoSum(q, p0, sum, err);
        if (err != 0)
            h.t[h.n++] = err;
        twoSum(p1, sum, q, err);
        if (err != 0)
            h.t[h.n++] = err;
    }
    if (q != 0 || h.n == 0)
        h.t[h.n++] = q;
}

int sign(const Expansion& e)
{
    const double top = e.t[e.n - 1];
    return top > 0 ? 1 : (top < 0 ? -1 : 0);
}

// The orientation determinant of float points as an expansion: the six
// products are exact.
void orientExpansion(double ax, double ay, double bx, double by, double cx, double cy, Expansion& e)
{
    e.n = 0;
    grow(e, ax * by);
    grow(e, -(ax * cy));
    grow(e, -(cx * by));
    grow(e, -(ay * bx));
    grow(e, ay * cx);
    grow(e, cy * bx);
}

// lift·minor added to acc, with lift = x² + y² (two exact squares).
void addLifted(double x, double y, const Expansion& minor, bool negate, Expansion& acc)
{
    double hi, lo;
    twoSum(x * x, y * y, hi, lo);
    if (negate) {
        hi = -hi;
        lo = -lo;
    }
    Expansion part;
    if (lo != 0) {
        scale(minor, lo, part);
        add(acc, part);
    }
    scale(minor, hi, part);
    add(acc, part);
}

} // namespace

int orientExact(double ax, double ay, double bx, double by, double cx, double cy)
{
    Expansion e;
    orientExpansion(ax, ay, bx, by, cx, cy, e);
    return sign(e);
}

double orientValue(double ax, double ay, double bx, double by, double cx, double cy)
{
    Expansion e;
    orientExpansion(ax, ay, bx, by, cx, cy, e);
    double v = 0;
    for (int i = 0; i < e.n; ++i)
        v += e.t[i];
    return v;
}

// The 4×4 determinant with rows (x, y, x² + y², 1), expanded along the lift
// column: lift(a)·|bcd| − lift(b)·|acd| + lift(c)·|abd| − lift(d)·|abc|.
int inCircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
    Expansion acc;
    Expansion minor;
    orientExpansion(bx, by, cx, cy, dx, dy, minor);
    addLifted(ax, ay, minor, false, acc);
    orientExpansion(ax, ay, cx, cy, dx, dy, minor);
    addLifted(bx, by, minor, true, acc);
    orientExpansion(ax, ay, bx, by, dx, dy, minor);
    addLifted(cx, cy, minor, false, acc);
    orientExpansion(ax, ay, bx, by, cx, cy, minor);
    addLifted(dx, dy, minor, true, acc);
    // The determinant is positive when d lies inside the circle through a
    // counter-clockwise a, b, c, matching the filtered form.
    return acc.n == 0 ? 0 : sign(acc);
}

} // namespace kwdelaunay
