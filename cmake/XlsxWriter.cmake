# libxlsxwriter from Debian (libxlsxwriter-dev): writes the comment matrix as a workbook. The program
# loads it when it first writes a workbook, not at its start (see src/reports/matrix_workbook.cpp):
# only its header is used here, and the name the library is loaded by.
find_path(XLSXWRITER_INCLUDE_DIR xlsxwriter.h REQUIRED)
find_library(XLSXWRITER_LIBRARY NAMES xlsxwriter REQUIRED)
get_filename_component(XLSXWRITER_FILE ${XLSXWRITER_LIBRARY} REALPATH)
get_filename_component(XLSXWRITER_FILE ${XLSXWRITER_FILE} NAME)
add_library(XlsxWriter::XlsxWriter INTERFACE IMPORTED)
set_target_properties(XlsxWriter::XlsxWriter PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${XLSXWRITER_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS "TALLIMAR_XLSXWRITER_FILE=\"${XLSXWRITER_FILE}\""
  INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")
