#include <rasterine/GL_Base.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <iterator>

namespace Rasterine {

namespace {

struct ParameterCount {
    int parameter;
    int count;
};

// Value counts of GL state parameters, by enum value, sorted for binary
// search. Parameters used with the fixed-function calls (glLight, glMaterial,
// glTexGen, glTexEnv, glTexParameter, glFog) are included: their enum values
// do not collide with the glGet parameters.
constexpr ParameterCount kCounts[] = {
    {0x0B00, 4},  // CURRENT_COLOR
    {0x0B01, 1},  // CURRENT_INDEX
    {0x0B02, 3},  // CURRENT_NORMAL
    {0x0B03, 4},  // CURRENT_TEXTURE_COORDS
    {0x0B04, 4},  // CURRENT_RASTER_COLOR
    {0x0B05, 1},  // CURRENT_RASTER_INDEX
    {0x0B06, 4},  // CURRENT_RASTER_TEXTURE_COORDS
    {0x0B07, 4},  // CURRENT_RASTER_POSITION
    {0x0B08, 1},  // CURRENT_RASTER_POSITION_VALID
    {0x0B09, 1},  // CURRENT_RASTER_DISTANCE
    {0x0B10, 1},  // POINT_SMOOTH
    {0x0B11, 1},  // POINT_SIZE
    {0x0B12, 2},  // POINT_SIZE_RANGE
    {0x0B13, 1},  // POINT_SIZE_GRANULARITY
    {0x0B20, 1},  // LINE_SMOOTH
    {0x0B21, 1},  // LINE_WIDTH
    {0x0B22, 2},  // LINE_WIDTH_RANGE
    {0x0B23, 1},  // LINE_WIDTH_GRANULARITY
    {0x0B24, 1},  // LINE_STIPPLE
    {0x0B25, 1},  // LINE_STIPPLE_PATTERN
    {0x0B26, 1},  // LINE_STIPPLE_REPEAT
    {0x0B30, 1},  // LIST_MODE
    {0x0B31, 1},  // MAX_LIST_NESTING
    {0x0B32, 1},  // LIST_BASE
    {0x0B33, 1},  // LIST_INDEX
    {0x0B40, 2},  // POLYGON_MODE
    {0x0B41, 1},  // POLYGON_SMOOTH
    {0x0B42, 1},  // POLYGON_STIPPLE
    {0x0B44, 1},  // CULL_FACE
    {0x0B45, 1},  // CULL_FACE_MODE
    {0x0B46, 1},  // FRONT_FACE
    {0x0B50, 1},  // LIGHTING
    {0x0B51, 1},  // LIGHT_MODEL_LOCAL_VIEWER
    {0x0B52, 1},  // LIGHT_MODEL_TWO_SIDE
    {0x0B53, 4},  // LIGHT_MODEL_AMBIENT
    {0x0B54, 1},  // SHADE_MODEL
    {0x0B55, 1},  // COLOR_MATERIAL_FACE
    {0x0B56, 1},  // COLOR_MATERIAL_PARAMETER
    {0x0B57, 1},  // COLOR_MATERIAL
    {0x0B60, 1},  // FOG
    {0x0B61, 1},  // FOG_INDEX
    {0x0B62, 1},  // FOG_DENSITY
    {0x0B63, 1},  // FOG_START
    {0x0B64, 1},  // FOG_END
    {0x0B65, 1},  // FOG_MODE
    {0x0B66, 4},  // FOG_COLOR
    {0x0B70, 2},  // DEPTH_RANGE
    {0x0B71, 1},  // DEPTH_TEST
    {0x0B72, 1},  // DEPTH_WRITEMASK
    {0x0B73, 1},  // DEPTH_CLEAR_VALUE
    {0x0B74, 1},  // DEPTH_FUNC
    {0x0B80, 4},  // ACCUM_CLEAR_VALUE
    {0x0B90, 1},  // STENCIL_TEST
    {0x0B91, 1},  // STENCIL_CLEAR_VALUE
    {0x0B92, 1},  // STENCIL_FUNC
    {0x0B93, 1},  // STENCIL_VALUE_MASK
    {0x0B94, 1},  // STENCIL_FAIL
    {0x0B95, 1},  // STENCIL_PASS_DEPTH_FAIL
    {0x0B96, 1},  // STENCIL_PASS_DEPTH_PASS
    {0x0B97, 1},  // STENCIL_REF
    {0x0B98, 1},  // STENCIL_WRITEMASK
    {0x0BA0, 1},  // MATRIX_MODE
    {0x0BA1, 1},  // NORMALIZE
    {0x0BA2, 4},  // VIEWPORT
    {0x0BA3, 1},  // MODELVIEW_STACK_DEPTH
    {0x0BA4, 1},  // PROJECTION_STACK_DEPTH
    {0x0BA5, 1},  // TEXTURE_STACK_DEPTH
    {0x0BA6, 16}, // MODELVIEW_MATRIX
    {0x0BA7, 16}, // PROJECTION_MATRIX
    {0x0BA8, 16}, // TEXTURE_MATRIX
    {0x0BB0, 1},  // ATTRIB_STACK_DEPTH
    {0x0BB1, 1},  // CLIENT_ATTRIB_STACK_DEPTH
    {0x0BC0, 1},  // ALPHA_TEST
    {0x0BC1, 1},  // ALPHA_TEST_FUNC
    {0x0BC2, 1},  // ALPHA_TEST_REF
    {0x0BD0, 1},  // DITHER
    {0x0BE0, 1},  // BLEND_DST
    {0x0BE1, 1},  // BLEND_SRC
    {0x0BE2, 1},  // BLEND
    {0x0BF0, 1},  // LOGIC_OP_MODE
    {0x0C01, 1},  // DRAW_BUFFER
    {0x0C02, 1},  // READ_BUFFER
    {0x0C10, 4},  // SCISSOR_BOX
    {0x0C11, 1},  // SCISSOR_TEST
    {0x0C20, 1},  // INDEX_CLEAR_VALUE
    {0x0C21, 1},  // INDEX_WRITEMASK
    {0x0C22, 4},  // COLOR_CLEAR_VALUE
    {0x0C23, 4},  // COLOR_WRITEMASK
    {0x0C30, 1},  // INDEX_MODE
    {0x0C31, 1},  // RGBA_MODE
    {0x0C32, 1},  // DOUBLEBUFFER
    {0x0C33, 1},  // STEREO
    {0x0C40, 1},  // RENDER_MODE
    {0x0C50, 1},  // PERSPECTIVE_CORRECTION_HINT
    {0x0C51, 1},  // POINT_SMOOTH_HINT
    {0x0C52, 1},  // LINE_SMOOTH_HINT
    {0x0C53, 1},  // POLYGON_SMOOTH_HINT
    {0x0C54, 1},  // FOG_HINT
    {0x0C60, 1},  // TEXTURE_GEN_S
    {0x0C61, 1},  // TEXTURE_GEN_T
    {0x0C62, 1},  // TEXTURE_GEN_R
    {0x0C63, 1},  // TEXTURE_GEN_Q
    {0x0CF0, 1},  // UNPACK_SWAP_BYTES
    {0x0CF1, 1},  // UNPACK_LSB_FIRST
    {0x0CF2, 1},  // UNPACK_ROW_LENGTH
    {0x0CF3, 1},  // UNPACK_SKIP_ROWS
    {0x0CF4, 1},  // UNPACK_SKIP_PIXELS
    {0x0CF5, 1},  // UNPACK_ALIGNMENT
    {0x0D00, 1},  // PACK_SWAP_BYTES
    {0x0D01, 1},  // PACK_LSB_FIRST
    {0x0D02, 1},  // PACK_ROW_LENGTH
    {0x0D03, 1},  // PACK_SKIP_ROWS
    {0x0D04, 1},  // PACK_SKIP_PIXELS
    {0x0D05, 1},  // PACK_ALIGNMENT
    {0x0D10, 1},  // MAP_COLOR
    {0x0D11, 1},  // MAP_STENCIL
    {0x0D12, 1},  // INDEX_SHIFT
    {0x0D13, 1},  // INDEX_OFFSET
    {0x0D14, 1},  // RED_SCALE
    {0x0D15, 1},  // RED_BIAS
    {0x0D16, 1},  // ZOOM_X
    {0x0D17, 1},  // ZOOM_Y
    {0x0D18, 1},  // GREEN_SCALE
    {0x0D19, 1},  // GREEN_BIAS
    {0x0D1A, 1},  // BLUE_SCALE
    {0x0D1B, 1},  // BLUE_BIAS
    {0x0D1C, 1},  // ALPHA_SCALE
    {0x0D1D, 1},  // ALPHA_BIAS
    {0x0D1E, 1},  // DEPTH_SCALE
    {0x0D1F, 1},  // DEPTH_BIAS
    {0x0D30, 1},  // MAX_EVAL_ORDER
    {0x0D31, 1},  // MAX_LIGHTS
    {0x0D32, 1},  // MAX_CLIP_PLANES
    {0x0D33, 1},  // MAX_TEXTURE_SIZE
    {0x0D34, 1},  // MAX_PIXEL_MAP_TABLE
    {0x0D35, 1},  // MAX_ATTRIB_STACK_DEPTH
    {0x0D36, 1},  // MAX_MODELVIEW_STACK_DEPTH
    {0x0D37, 1},  // MAX_NAME_STACK_DEPTH
    {0x0D38, 1},  // MAX_PROJECTION_STACK_DEPTH
    {0x0D39, 1},  // MAX_TEXTURE_STACK_DEPTH
    {0x0D3A, 2},  // MAX_VIEWPORT_DIMS
    {0x0D3B, 1},  // MAX_CLIENT_ATTRIB_STACK_DEPTH
    {0x0D50, 1},  // SUBPIXEL_BITS
    {0x0D51, 1},  // INDEX_BITS
    {0x0D52, 1},  // RED_BITS
    {0x0D53, 1},  // GREEN_BITS
    {0x0D54, 1},  // BLUE_BITS
    {0x0D55, 1},  // ALPHA_BITS
    {0x0D56, 1},  // DEPTH_BITS
    {0x0D57, 1},  // STENCIL_BITS
    {0x0D58, 1},  // ACCUM_RED_BITS
    {0x0D59, 1},  // ACCUM_GREEN_BITS
    {0x0D5A, 1},  // ACCUM_BLUE_BITS
    {0x0D5B, 1},  // ACCUM_ALPHA_BITS
    {0x0D70, 1},  // NAME_STACK_DEPTH
    {0x0D80, 1},  // AUTO_NORMAL
    {0x0DE0, 1},  // TEXTURE_1D
    {0x0DE1, 1},  // TEXTURE_2D
    {0x0DF1, 1},  // FEEDBACK_BUFFER_SIZE
    {0x0DF2, 1},  // FEEDBACK_BUFFER_TYPE
    {0x0DF4, 1},  // SELECTION_BUFFER_SIZE
    {0x1000, 1},  // TEXTURE_WIDTH
    {0x1001, 1},  // TEXTURE_HEIGHT
    {0x1003, 1},  // TEXTURE_INTERNAL_FORMAT
    {0x1004, 4},  // TEXTURE_BORDER_COLOR
    {0x1200, 4},  // AMBIENT
    {0x1201, 4},  // DIFFUSE
    {0x1202, 4},  // SPECULAR
    {0x1203, 4},  // POSITION
    {0x1204, 3},  // SPOT_DIRECTION
    {0x1205, 1},  // SPOT_EXPONENT
    {0x1206, 1},  // SPOT_CUTOFF
    {0x1207, 1},  // CONSTANT_ATTENUATION
    {0x1208, 1},  // LINEAR_ATTENUATION
    {0x1209, 1},  // QUADRATIC_ATTENUATION
    {0x1600, 4},  // EMISSION
    {0x1601, 1},  // SHININESS
    {0x1602, 4},  // AMBIENT_AND_DIFFUSE
    {0x1603, 3},  // COLOR_INDEXES
    {0x2200, 1},  // TEXTURE_ENV_MODE
    {0x2201, 4},  // TEXTURE_ENV_COLOR
    {0x2500, 1},  // TEXTURE_GEN_MODE
    {0x2501, 4},  // OBJECT_PLANE
    {0x2502, 4},  // EYE_PLANE
    {0x2800, 1},  // TEXTURE_MAG_FILTER
    {0x2801, 1},  // TEXTURE_MIN_FILTER
    {0x2802, 1},  // TEXTURE_WRAP_S
    {0x2803, 1},  // TEXTURE_WRAP_T
    {0x2A00, 1},  // POLYGON_OFFSET_UNITS
    {0x2A01, 1},  // POLYGON_OFFSET_POINT
    {0x2A02, 1},  // POLYGON_OFFSET_LINE
    {0x8005, 4},  // BLEND_COLOR
    {0x8009, 1},  // BLEND_EQUATION
    {0x8037, 1},  // POLYGON_OFFSET_FILL
    {0x8038, 1},  // POLYGON_OFFSET_FACTOR
    {0x8068, 1},  // TEXTURE_BINDING_1D
    {0x8069, 1},  // TEXTURE_BINDING_2D
    {0x806A, 1},  // TEXTURE_BINDING_3D
    {0x806B, 1},  // PACK_SKIP_IMAGES
    {0x806C, 1},  // PACK_IMAGE_HEIGHT
    {0x806D, 1},  // UNPACK_SKIP_IMAGES
    {0x806E, 1},  // UNPACK_IMAGE_HEIGHT
    {0x8072, 1},  // TEXTURE_WRAP_R
    {0x8073, 1},  // MAX_3D_TEXTURE_SIZE
    {0x8074, 1},  // VERTEX_ARRAY
    {0x8075, 1},  // NORMAL_ARRAY
    {0x8076, 1},  // COLOR_ARRAY
    {0x8078, 1},  // TEXTURE_COORD_ARRAY
    {0x807A, 1},  // VERTEX_ARRAY_SIZE
    {0x807B, 1},  // VERTEX_ARRAY_TYPE
    {0x807C, 1},  // VERTEX_ARRAY_STRIDE
    {0x807E, 1},  // NORMAL_ARRAY_TYPE
    {0x807F, 1},  // NORMAL_ARRAY_STRIDE
    {0x8081, 1},  // COLOR_ARRAY_SIZE
    {0x8082, 1},  // COLOR_ARRAY_TYPE
    {0x8083, 1},  // COLOR_ARRAY_STRIDE
    {0x8088, 1},  // TEXTURE_COORD_ARRAY_SIZE
    {0x8089, 1},  // TEXTURE_COORD_ARRAY_TYPE
    {0x808A, 1},  // TEXTURE_COORD_ARRAY_STRIDE
    {0x809D, 1},  // MULTISAMPLE
    {0x80A8, 1},  // SAMPLE_BUFFERS
    {0x80A9, 1},  // SAMPLES
    {0x80B1, 16}, // COLOR_MATRIX
    {0x80C8, 1},  // BLEND_DST_RGB
    {0x80C9, 1},  // BLEND_SRC_RGB
    {0x80CA, 1},  // BLEND_DST_ALPHA
    {0x80CB, 1},  // BLEND_SRC_ALPHA
    {0x80E8, 1},  // MAX_ELEMENTS_VERTICES
    {0x80E9, 1},  // MAX_ELEMENTS_INDICES
    {0x8126, 1},  // POINT_SIZE_MIN
    {0x8127, 1},  // POINT_SIZE_MAX
    {0x8128, 1},  // POINT_FADE_THRESHOLD_SIZE
    {0x8129, 3},  // POINT_DISTANCE_ATTENUATION
    {0x813A, 1},  // TEXTURE_MIN_LOD
    {0x813B, 1},  // TEXTURE_MAX_LOD
    {0x813C, 1},  // TEXTURE_BASE_LEVEL
    {0x813D, 1},  // TEXTURE_MAX_LEVEL
    {0x8191, 1},  // GENERATE_MIPMAP
    {0x8192, 1},  // GENERATE_MIPMAP_HINT
    {0x81F8, 1},  // LIGHT_MODEL_COLOR_CONTROL
    {0x821B, 1},  // MAJOR_VERSION
    {0x821C, 1},  // MINOR_VERSION
    {0x821D, 1},  // NUM_EXTENSIONS
    {0x846D, 2},  // ALIASED_POINT_SIZE_RANGE
    {0x846E, 2},  // ALIASED_LINE_WIDTH_RANGE
    {0x84E0, 1},  // ACTIVE_TEXTURE
    {0x84E1, 1},  // CLIENT_ACTIVE_TEXTURE
    {0x84E2, 1},  // MAX_TEXTURE_UNITS
    {0x84E3, 16}, // TRANSPOSE_MODELVIEW_MATRIX
    {0x84E4, 16}, // TRANSPOSE_PROJECTION_MATRIX
    {0x84E5, 16}, // TRANSPOSE_TEXTURE_MATRIX
    {0x84E6, 16}, // TRANSPOSE_COLOR_MATRIX
    {0x84E8, 1},  // MAX_RENDERBUFFER_SIZE
    {0x84F6, 1},  // TEXTURE_BINDING_RECTANGLE
    {0x84F8, 1},  // MAX_RECTANGLE_TEXTURE_SIZE
    {0x84FD, 1},  // MAX_TEXTURE_LOD_BIAS
    {0x84FE, 1},  // TEXTURE_MAX_ANISOTROPY
    {0x84FF, 1},  // MAX_TEXTURE_MAX_ANISOTROPY
    {0x8501, 1},  // TEXTURE_LOD_BIAS
    {0x8514, 1},  // TEXTURE_BINDING_CUBE_MAP
    {0x851C, 1},  // MAX_CUBE_MAP_TEXTURE_SIZE
    {0x85B5, 1},  // VERTEX_ARRAY_BINDING
    {0x86A2, 1},  // NUM_COMPRESSED_TEXTURE_FORMATS
    {0x8824, 1},  // MAX_DRAW_BUFFERS
    {0x883D, 1},  // BLEND_EQUATION_ALPHA
    {0x884B, 1},  // DEPTH_TEXTURE_MODE
    {0x884C, 1},  // TEXTURE_COMPARE_MODE
    {0x884D, 1},  // TEXTURE_COMPARE_FUNC
    {0x8869, 1},  // MAX_VERTEX_ATTRIBS
    {0x8871, 1},  // MAX_TEXTURE_COORDS
    {0x8872, 1},  // MAX_TEXTURE_IMAGE_UNITS
    {0x8894, 1},  // ARRAY_BUFFER_BINDING
    {0x8895, 1},  // ELEMENT_ARRAY_BUFFER_BINDING
    {0x88ED, 1},  // PIXEL_PACK_BUFFER_BINDING
    {0x88EF, 1},  // PIXEL_UNPACK_BUFFER_BINDING
    {0x8B49, 1},  // MAX_FRAGMENT_UNIFORM_COMPONENTS
    {0x8B4A, 1},  // MAX_VERTEX_UNIFORM_COMPONENTS
    {0x8B4B, 1},  // MAX_VARYING_FLOATS
    {0x8B4C, 1},  // MAX_VERTEX_TEXTURE_IMAGE_UNITS
    {0x8B4D, 1},  // MAX_COMBINED_TEXTURE_IMAGE_UNITS
    {0x8B8D, 1},  // CURRENT_PROGRAM
    {0x8CA6, 1},  // FRAMEBUFFER_BINDING (DRAW_FRAMEBUFFER_BINDING)
    {0x8CA7, 1},  // RENDERBUFFER_BINDING
    {0x8CAA, 1},  // READ_FRAMEBUFFER_BINDING
    {0x8CDF, 1},  // MAX_COLOR_ATTACHMENTS
    {0x8D57, 1},  // MAX_SAMPLES
};

static_assert(std::is_sorted(std::begin(kCounts), std::end(kCounts),
    [](const ParameterCount& a, const ParameterCount& b) { return a.parameter < b.parameter; }));

} // namespace

int GL_Base::getNumValues(int parameter)
{
    const auto it = std::lower_bound(std::begin(kCounts), std::end(kCounts), parameter,
        [](const ParameterCount& entry, int value) { return entry.parameter < value; });
    return it != std::end(kCounts) && it->parameter == parameter ? it->count : 0;
}

void GL_Base::checkNumValues(int parameter, int count, const char* callName)
{
    const int expected = getNumValues(parameter);
    if (expected != 0 && expected != count)
        KW_THROW(KWIllegalArgumentException, callName ? callName : "");
}

} // namespace Rasterine
