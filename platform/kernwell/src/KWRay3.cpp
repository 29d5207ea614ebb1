#include <kernwell/KWRay3.h>

#include <kernwell/KWMatrix44Tmpl.h>

template <class T>
void KWRay3<T>::transform(const KWMatrix44Tmpl<T>& m)
{
    const KWVector3<T> end = origin + direction;
    const KWVector3<T> o = m.transform(origin);
    const KWVector3<T> e = m.transform(end);
    origin = o;
    direction = e - o;
    // A degenerate direction is kept as it is rather than blown up.
    direction.normalize(static_cast<T>(1.0000000116860974e-7));
}

template class KWRay3<double>;
template class KWRay3<float>;
