# Debian 12 ships MuPDF 1.21 as static libraries with a pkg-config file that names the wrong
# version and leaves out harfbuzz, so the link line is spelled out here once.
find_path(MUPDF_INCLUDE_DIR mupdf/fitz.h REQUIRED)
find_library(MUPDF_LIBRARY NAMES libmupdf.a mupdf REQUIRED)
find_library(MUPDF_THIRD_LIBRARY NAMES libmupdf-third.a mupdf-third REQUIRED)
# MuPDF shapes with the system's harfbuzz.
find_library(HARFBUZZ_LIBRARY NAMES harfbuzz libharfbuzz.so.0 REQUIRED)

file(STRINGS "${MUPDF_INCLUDE_DIR}/mupdf/fitz/version.h" _fz_version_line REGEX "#define FZ_VERSION \"")
string(REGEX MATCH "[0-9]+\\.[0-9]+" _fz_version "${_fz_version_line}")
if(NOT _fz_version VERSION_EQUAL 1.21)
  message(FATAL_ERROR "MuPDF 1.21 is required, found ${_fz_version}")
endif()

add_library(MuPDF::MuPDF INTERFACE IMPORTED)
target_include_directories(MuPDF::MuPDF SYSTEM INTERFACE ${MUPDF_INCLUDE_DIR})
target_link_libraries(MuPDF::MuPDF INTERFACE
  ${MUPDF_LIBRARY} ${MUPDF_THIRD_LIBRARY} mujs gumbo openjp2 jbig2dec jpeg z m freetype png16
  brotlidec brotlicommon ${HARFBUZZ_LIBRARY})
