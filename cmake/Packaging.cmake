# `make package` (cmake --build build --target package): a Debian package of the installed tree
# under /usr. Its library dependencies come from the program's own links (dpkg-shlibdeps, from
# dpkg-dev); what Qt loads at run time and no link shows is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallimar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "review technical specification PDFs with numbered review points")
# The long description, in lines as the package's control file keeps them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Tallimar helps an engineer review the technical specifications that come\n"
       "with a project request. Open a specification PDF, click the spots that need\n"
       "a remark, and type for each spot an internal remark and a response for the\n"
       "customer. Each spot becomes a numbered review point, drawn as a red dot and\n"
       "saved at once to the document's JSON comment file.\n"
       "\n"
       "From the points Tallimar writes a review report per document, a customer\n"
       "report over a whole project (PDF and text) and a marked copy of the PDF with\n"
       "the dots drawn into its pages.")
set(TALLIMAR_MAINTAINER "Tallimar developers <tallimar@example.org>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TALLIMAR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALLIMAR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time, so no link shows them: Qt's platform plugins (xcb, wayland), the workbook
# library, and the fonts the report writer embeds (Liberation Sans with Helvetica's metrics, DejaVu
# Sans for what it lacks).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libxlsxwriter4, fonts-liberation2 | fonts-liberation, fonts-dejavu-core")
# Opening a finished report in the desktop's viewer; Chinese, Japanese and Korean report text in Noto
# (MuPDF's built-in font stands in without it); Word and text specifications converted to PDF by
# LibreOffice (without it they are refused with a box naming the package); the words of scanned pages
# read in English, German, Dutch and French (without the English data scans are not searchable, and a
# box names the package; without another language's, its words read less well).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "xdg-utils, fonts-noto-cjk, libreoffice-writer-nogui, tesseract-ocr-eng, tesseract-ocr-deu, tesseract-ocr-nld, tesseract-ocr-fra")
# Debian ships programs stripped; the build keeps its debugging information.
set(CPACK_STRIP_FILES ON)
include(CPack)
