#include <Vantrix/VxNbEdgeNodeWithXFormFragment.h>
