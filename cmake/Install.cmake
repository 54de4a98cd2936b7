# The installed program and its Debian package (scripts/package.sh):
#   bin/printdesk
#   lib/<triplet>/printdesk/    printdesk-scan.so, printdesk-mysql.so: the modules it opens for a
#                               scan or a MySQL source (PRINTDESK_MODULE_DIR)
#   share/printdesk/            mb.db (empty), sys.ini, help.txt: what a first start lays out in
#                               ~/.local/share/printdesk (store/ProgramHome)
#   share/applications/, share/metainfo/, share/mime/packages/, share/icons/hicolor/
#   share/man/man1/printdesk.1.gz, share/doc/printdesk/
include(GNUInstallDirs)

set(PRINTDESK_APP_ID cn.lanzhou.printdesk)
set(PRINTDESK_MAINTAINER "Lanzhou <packages@lanzhou.cn>")
set(DESKTOP_SOURCE_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)
set(DESKTOP_BUILD_DIR ${CMAKE_BINARY_DIR}/desktop)
set(desktop_outputs)

# The delivered database is made afresh: program/data/mb.db holds the templates of whoever
# works in this build folder.
set(DELIVERED_DB ${DESKTOP_BUILD_DIR}/mb.db)
add_custom_command(OUTPUT ${DELIVERED_DB}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DESKTOP_BUILD_DIR}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${DELIVERED_DB}
    COMMAND printdesk-mkdb ${DELIVERED_DB}
    DEPENDS printdesk-mkdb
    VERBATIM)
list(APPEND desktop_outputs ${DELIVERED_DB})

# The icons are drawn once, as SVG; the theme's fixed sizes are rendered from it.
set(PRINTDESK_ICONS apps/${PRINTDESK_APP_ID} mimetypes/application-x-printdesk-template)
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
    message(WARNING "rsvg-convert (Debian: librsvg2-bin) not found: the icons' PNG sizes are "
                    "not made, and installing fails")
    install(CODE "message(FATAL_ERROR \"the icons need rsvg-convert (librsvg2-bin)\")")
endif()
foreach(icon IN LISTS PRINTDESK_ICONS)
    get_filename_component(context ${icon} DIRECTORY)
    get_filename_component(name ${icon} NAME)
    set(svg ${DESKTOP_SOURCE_DIR}/${name}.svg)
    install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/${context})
    if(RSVG_CONVERT)
        foreach(size 48 128 256)
            set(dir ${DESKTOP_BUILD_DIR}/icons/${size}x${size}/${context})
            add_custom_command(OUTPUT ${dir}/${name}.png
                COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${dir}/${name}.png ${svg}
                DEPENDS ${svg}
                VERBATIM)
            list(APPEND desktop_outputs ${dir}/${name}.png)
            install(FILES ${dir}/${name}.png
                    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/${context})
        endforeach()
    endif()
endforeach()

# The metainfo's release and the package's changelog say this version; their date is the
# build's, or SOURCE_DATE_EPOCH's (scripts/package.sh takes the last commit's).
string(TIMESTAMP PRINTDESK_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP PRINTDESK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${DESKTOP_SOURCE_DIR}/${PRINTDESK_APP_ID}.metainfo.xml.in
               ${DESKTOP_BUILD_DIR}/${PRINTDESK_APP_ID}.metainfo.xml @ONLY)
configure_file(${DESKTOP_SOURCE_DIR}/changelog.in ${DESKTOP_BUILD_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${DESKTOP_BUILD_DIR}/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${DESKTOP_BUILD_DIR}/changelog
    DEPENDS ${DESKTOP_BUILD_DIR}/changelog
    VERBATIM)
list(APPEND desktop_outputs ${DESKTOP_BUILD_DIR}/changelog.gz)

add_custom_target(desktop_files ALL DEPENDS ${desktop_outputs})
# Everything the package holds, for a build that makes only the package.
add_custom_target(package_payload DEPENDS printdesk printdesk_scan_module printdesk_mysql_module
    desktop_files man_page)

install(TARGETS printdesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS printdesk_scan_module printdesk_mysql_module
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/printdesk)
# A stripped install (the package's) also drops the compiler's notes, as Debian's tools do.
foreach(installed ${CMAKE_INSTALL_BINDIR}/printdesk
        ${CMAKE_INSTALL_LIBDIR}/printdesk/printdesk-scan.so
        ${CMAKE_INSTALL_LIBDIR}/printdesk/printdesk-mysql.so)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\")
endif()")
endforeach()
install(FILES ${DELIVERED_DB} ${CMAKE_SOURCE_DIR}/resources/sys.ini
              ${CMAKE_SOURCE_DIR}/resources/help.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/printdesk)
install(FILES ${DESKTOP_SOURCE_DIR}/${PRINTDESK_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DESKTOP_BUILD_DIR}/${PRINTDESK_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${DESKTOP_SOURCE_DIR}/${PRINTDESK_APP_ID}.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${PRINTDESK_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${DESKTOP_SOURCE_DIR}/copyright ${DESKTOP_BUILD_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/printdesk)
install(FILES ${DESKTOP_SOURCE_DIR}/lintian-overrides DESTINATION
        ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME printdesk)

# The Debian package. Its library dependencies come from dpkg-shlibdeps; what the program
# loads by name is listed: the SQLite driver of Qt and the faces it prints Chinese text in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME printdesk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PRINTDESK_MAINTAINER})
set(CPACK_PACKAGE_VENDOR Lanzhou)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "prints texts, pictures and codes onto pre-printed stationery")
# The extended description: lines within 80 columns, paragraphs parted by an empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Lanzhou PrintDesk (蓝舟排印台) prints at exact positions onto paper that is
already printed: certificates, badges, name plates, contracts and forms. A
template holds the paper, a scan of the blank form to place things by, and
the texts, pictures and codes (QR, Data Matrix, PDF417, Code 128, Code 39,
EAN-13, GS1-128) with their running numbers.

It prints single sheets, or batches with one sheet a row of an Excel, ODS or
CSV file, onto printers (each calibrated once) and into PDF files. The
templates are kept in an SQLite database; one template travels as one .pdt
file. The command line lists, exports and prints without a window.]=])
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, fonts-noto-cjk, fonts-lxgw-wenkai | fonts-arphic-ukai, fonts-cwtex-fs, tesseract-ocr-chi-sim")
# Qt's own dialogs in Chinese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# Qt's drivers for a database as the data rows; SQLite's is there already.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-psql, libqt6sql6-mysql, libqt6sql6-odbc")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://lanzhou.cn/printdesk)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
