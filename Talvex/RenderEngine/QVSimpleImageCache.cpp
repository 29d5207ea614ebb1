/*
 * Compares words lexicographically, giving std::map its strict order: (1, 9, 0, 0) precedes (2, 0,
 * 0, 0).
 */
#include <Talvex/RenderEngine/QVSimpleImageCache.h>

#include <tuple>

bool CompareHash::operator()(const KWHash128& a, const KWHash128& b) const
{
    return std::tie(a.w0, a.w1, a.w2, a.w3) < std::tie(b.w0, b.w1, b.w2, b.w3);
}
