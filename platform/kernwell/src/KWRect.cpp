#include <kernwell/KWRect.h>

#include <kernwell/KWVector2.h>

#include <algorithm>
#include <cmath>

template <class T>
KWRect<T>& KWRect<T>::subtract(const KWRect& other)
{
    if (isEmpty() || other.isEmpty())
        return *this;

    const T a0 = x, a1 = x + width, b0 = y, b1 = y + height;
    const T oa0 = other.x, oa1 = other.x + other.width;
    const T ob0 = other.y, ob1 = other.y + other.height;

    const bool coversX = oa0 <= a0 && oa1 >= a1;
    const bool coversY = ob0 <= b0 && ob1 >= b1;

    if (coversX && coversY) {
        setEmpty();
    } else if (coversX) {
        // other spans the full width: it can cut off the bottom or the top.
        // Strict tests: other flush with an edge leaves that edge in place.
        const T bottom = (ob0 < b0 && b0 < ob1) ? ob1 : b0;
        const T top = (ob0 < b1 && b1 < ob1) ? ob0 : b1;
        y = bottom;
        height = top - bottom;
    } else if (coversY) {
        const T left = (oa0 < a0 && a0 < oa1) ? oa1 : a0;
        const T right = (oa0 < a1 && a1 < oa1) ? oa0 : a1;
        x = left;
        width = right - left;
    }
    return *this;
}

template <class T>
KWRect<T>& KWRect<T>::operator|=(const KWVector2<T>& p)
{
    // A point at infinity or not a number (from a degenerate direction)
    // would spread the rectangle over everything: it adds nothing.
    if (!std::isfinite(static_cast<double>(p.x)) || !std::isfinite(static_cast<double>(p.y)))
        return *this;
    if (isEmpty()) {
        x = p.x;
        y = p.y;
        width = 0;
        height = 0;
        return *this;
    }
    const T x1 = std::max(x + width, p.x), y1 = std::max(y + height, p.y);
    x = std::min(x, p.x);
    y = std::min(y, p.y);
    width = x1 - x;
    height = y1 - y;
    return *this;
}

template <class T>
KWRect<T>& KWRect<T>::operator|=(const KWRect& r)
{
    if (r.isEmpty())
        return *this;
    if (isEmpty())
        return *this = r;
    const T x1 = std::max(x + width, r.x + r.width), y1 = std::max(y + height, r.y + r.height);
    x = std::min(x, r.x);
    y = std::min(y, r.y);
    width = x1 - x;
    height = y1 - y;
    return *this;
}

template <class T>
KWRect<T>& KWRect<T>::operator&=(const KWRect& r)
{
    if (!intersects(r)) {
        setEmpty();
        return *this;
    }
    const T x1 = std::min(x + width, r.x + r.width), y1 = std::min(y + height, r.y + r.height);
    x = std::max(x, r.x);
    y = std::max(y, r.y);
    width = x1 - x;
    height = y1 - y;
    return *this;
}

template <class T>
bool KWRect<T>::intersects(const KWRect& r) const
{
    if (isEmpty() || r.isEmpty())
        return false;
    return x <= r.x + r.width && r.x <= x + width && y <= r.y + r.height && r.y <= y + height;
}

template <class T>
bool KWRect<T>::clipLine(KWVector2<T>& a, KWVector2<T>& b) const
{
    if (isEmpty())
        return false;
    // Liang–Barsky: the segment a + t (b − a), t in [0, 1], against the four
    // half-planes of the rectangle.
    const T dx = b.x - a.x, dy = b.y - a.y;
    const T p[4] = {-dx, dx, -dy, dy};
    const T q[4] = {a.x - x, x + width - a.x, a.y - y, y + height - a.y};
    T t0 = 0, t1 = 1;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const T t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1)
                return false;
            if (t > t0)
                t0 = t;
        } else {
            if (t < t0)
                return false;
            if (t < t1)
                t1 = t;
        }
    }
    const KWVector2<T> a0 = a;
    if (t1 < 1)
        b = KWVector2<T>(a0.x + t1 * dx, a0.y + t1 * dy);
    if (t0 > 0)
        a = KWVector2<T>(a0.x + t0 * dx, a0.y + t0 * dy);
    return true;
}

template class KWRect<double>;
template class KWRect<float>;
