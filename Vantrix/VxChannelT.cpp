/*
 * Supplies the printing of 2-D point channels; two points give VxChannel([0,1], [2,3]) and an
 * empty channel gives VxChannel().
 */
#include <Vantrix/VxChannelT.h>

#include <kernwell/KWVector2.h>

#include <ostream>

template <>
void VxChannelT<KWVector2<double>>::print(std::ostream& os) const
{
    os << "VxChannel(";
    for (std::size_t i = 0; i < this->size(); ++i) {
        if (i)
            os << ", ";
        os << "[" << (*this)[i].x << "," << (*this)[i].y << "]";
    }
    os << ")";
}
