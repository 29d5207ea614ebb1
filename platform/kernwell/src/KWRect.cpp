#include <kernwell/KWRect.h>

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

template class KWRect<double>;
template class KWRect<float>;
