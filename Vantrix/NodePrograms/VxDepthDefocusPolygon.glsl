//!SIG 0x0 80 1 0 10 10 1 1
#define VX_DEPTH_Z 0
#define VX_BILINEAR 0
#define VX_STATIC 0
//!INCLUDE VxDepthDefocusPolygon
