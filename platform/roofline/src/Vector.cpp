/*
 * Writes a vector as text, "(x, y)".
 */
#include <roofline/Vector.h>

#include <ostream>

namespace roofline {

// A field width set beforehand pads only the "(".
std::ostream& operator<<(std::ostream& out, const Vector& v) { return out << "(" << v.x << ", " << v.y << ")"; }

} // namespace roofline
