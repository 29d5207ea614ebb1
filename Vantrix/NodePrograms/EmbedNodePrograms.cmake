# Writes a C++ source holding the program text of every generated node whose
# GLSL body is a *.glsl file of PROGRAM_DIR, in the node program layout: the
# kind line, the LEN line, the precision prelude and the body, the MD5 line
# and the SIG line. The first line of each file is "//!SIG" followed by eight
# numbers (usage mask, instructions, fetches, constants, parameters,
# temporaries, coordinate sets, textures); the rest is the body. A body line
# "//!INCLUDE name" stands for the text of PROGRAM_DIR/include/name.glsl,
# for functions that several programs share.
# Run as: cmake -DPROGRAM_DIR=... -DOUTPUT=... [-DFUNCTION=name] -P EmbedNodePrograms.cmake
# FUNCTION names the look-up function the source defines (default
# vxNodeProgramGLSL); each library that embeds programs gives its own.
if(NOT FUNCTION)
  set(FUNCTION vxNodeProgramGLSL)
endif()
file(GLOB _files "${PROGRAM_DIR}/*.glsl")
list(SORT _files)

function(_hex value width out)
  math(EXPR _h "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${_h}" 2 -1 _h)
  string(TOLOWER "${_h}" _h)
  string(LENGTH "${_h}" _n)
  while(_n LESS width)
    string(PREPEND _h "0")
    math(EXPR _n "${_n} + 1")
  endwhile()
  set(${out} "${_h}" PARENT_SCOPE)
endfunction()

set(_prelude "#ifndef GL_ES\n#define lowp\n#define mediump\n#define highp\n#endif\n#define defaultp mediump\n")
set(_body "// Generated from the node program bodies; do not edit.\n#include <cstring>\n\nnamespace {\n\n")
set(_table "")
set(_index 0)
set(_work "${OUTPUT}.text")
foreach(_file IN LISTS _files)
  get_filename_component(_name "${_file}" NAME_WE)
  file(READ "${_file}" _text)
  string(FIND "${_text}" "\n" _eol)
  string(SUBSTRING "${_text}" 0 ${_eol} _sigLine)
  math(EXPR _start "${_eol} + 1")
  string(SUBSTRING "${_text}" ${_start} -1 _program)
  string(REGEX MATCHALL "//!INCLUDE [A-Za-z0-9_]+\n" _includes "${_program}")
  foreach(_include IN LISTS _includes)
    string(REGEX REPLACE "//!INCLUDE ([A-Za-z0-9_]+)\n" "\\1" _includeName "${_include}")
    set(_includeFile "${PROGRAM_DIR}/include/${_includeName}.glsl")
    if(NOT EXISTS "${_includeFile}")
      message(FATAL_ERROR "${_file}: no ${_includeFile} to include")
    endif()
    file(READ "${_includeFile}" _includeText)
    string(REPLACE "${_include}" "${_includeText}" _program "${_program}")
  endforeach()
  string(REGEX MATCHALL "[0-9a-fA-Fx]+" _numbers "${_sigLine}")
  list(LENGTH _numbers _count)
  if(NOT _count EQUAL 8)
    message(FATAL_ERROR "${_file}: the first line must be //!SIG and eight numbers")
  endif()
  list(GET _numbers 0 _usage)
  list(GET _numbers 1 _instructions)
  list(GET _numbers 2 _fetches)
  list(GET _numbers 3 _constants)
  list(GET _numbers 4 _parameters)
  list(GET _numbers 5 _temporaries)
  list(GET _numbers 6 _sets)
  list(GET _numbers 7 _textures)
  set(_fields "")
  foreach(_pair IN ITEMS "${_usage}:8" "${_instructions}:8" "${_fetches}:4" "${_constants}:4" "${_parameters}:4"
                         "${_temporaries}:4" "0:4" "0:4" "0:4" "0:4" "0:4" "${_sets}:4" "${_textures}:2" "0:1"
                         "1:1" "0:1")
    string(REPLACE ":" ";" _pv "${_pair}")
    list(GET _pv 0 _v)
    list(GET _pv 1 _w)
    _hex(${_v} ${_w} _h)
    list(APPEND _fields "${_h}")
  endforeach()
  list(JOIN _fields ":" _sig)
  set(_sig "//SIG=${_sig}\n")
  set(_first "//GLfs2.0      \n")
  set(_middle "${_prelude}${_program}")
  string(LENGTH "${_first}" _l1)
  string(LENGTH "${_middle}" _l2)
  string(LENGTH "${_sig}" _l3)
  # LEN line 17, MD5 line 42.
  math(EXPR _total "${_l1} + 17 + ${_l2} + 42 + ${_l3}")
  _hex(${_total} 10 _len)
  set(_head "${_first}//LEN=${_len}\n${_middle}")
  string(MD5 _md5 "${_head}")
  string(SUBSTRING "${_md5}" 0 8 _g0)
  string(SUBSTRING "${_md5}" 8 8 _g1)
  string(SUBSTRING "${_md5}" 16 8 _g2)
  string(SUBSTRING "${_md5}" 24 8 _g3)
  file(WRITE "${_work}" "${_head}//MD5=${_g0}:${_g1}:${_g2}:${_g3}\n${_sig}")
  file(READ "${_work}" _hexText HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hexText}")
  string(APPEND _body "const char program${_index}[] = {${_bytes} 0};\n")
  string(APPEND _table "    {\"${_name}\", program${_index}},\n")
  math(EXPR _index "${_index} + 1")
endforeach()
file(REMOVE "${_work}")
string(APPEND _body "
struct Entry {
    const char* name;
    const char* text;
};

const Entry table[] = {
${_table}    {nullptr, nullptr},
};

} // namespace

const char* ${FUNCTION}(const char* className)
{
    for (const Entry* e = table; e->name; ++e)
        if (std::strcmp(e->name, className) == 0)
            return e->text;
    return nullptr;
}
")
file(WRITE "${OUTPUT}.new" "${_body}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
