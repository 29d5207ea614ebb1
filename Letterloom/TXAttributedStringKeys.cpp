/*
 * Translates alignment and tab numbers between three numberings. Values 1 and 2 trade places
 * between the text model and the other two, so converting them there and back restores them.
 */
#include <Letterloom/TXAttributedStringKeys.h>

unsigned CTToTXAlignment(unsigned alignment)
{
    switch (alignment) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

unsigned TXToNSAlignment(unsigned alignment)
{
    switch (alignment) {
    case 2:
        return 1;
    case 1:
        return 2;
    default:
        return 0;
    }
}

unsigned NSToTXTabAlignment(unsigned type)
{
    switch (type) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}

unsigned CTToTXTabAlignment(unsigned alignment)
{
    switch (alignment) {
    case 1:
        return 2;
    case 2:
        return 1;
    // The layout's 4 becomes the decimal tab; its 3 has no case here and falls to 0.
    case 4:
        return 3;
    default:
        return 0;
    }
}

unsigned TXToNSTabAlignment(std::uint16_t type)
{
    switch (type) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}
