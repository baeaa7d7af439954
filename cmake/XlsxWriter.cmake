# libxlsxwriter from Debian (libxlsxwriter-dev): writes the comment matrix as a workbook.
find_path(XLSXWRITER_INCLUDE_DIR xlsxwriter.h REQUIRED)
find_library(XLSXWRITER_LIBRARY NAMES xlsxwriter REQUIRED)
add_library(XlsxWriter::XlsxWriter UNKNOWN IMPORTED)
set_target_properties(XlsxWriter::XlsxWriter PROPERTIES
  IMPORTED_LOCATION ${XLSXWRITER_LIBRARY}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${XLSXWRITER_INCLUDE_DIR})
