# One text for `printdesk --help` and the man page: resources/usage.txt becomes a header of the
# program when configuring, and printdesk.1 (gzipped, as installed) when building.
set(PRINTDESK_USAGE_FILE ${CMAKE_SOURCE_DIR}/resources/usage.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PRINTDESK_USAGE_FILE})
file(READ ${PRINTDESK_USAGE_FILE} PRINTDESK_USAGE_TEXT)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/cli/HelpText.h
    CONTENT "#pragma once\n\n// Made by the build from resources/usage.txt, as the man page is.\n\
inline constexpr char kHelpText[] = R\"help(@PRINTDESK_USAGE_TEXT@)help\";\n"
    @ONLY)

find_program(AWK_PROGRAM NAMES awk mawk gawk REQUIRED)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(PRINTDESK_MAN_PAGE ${CMAKE_BINARY_DIR}/man/printdesk.1)
add_custom_command(OUTPUT ${PRINTDESK_MAN_PAGE} ${PRINTDESK_MAN_PAGE}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${AWK_PROGRAM} -v version=${PROJECT_VERSION} -v out=${PRINTDESK_MAN_PAGE}
            -f ${CMAKE_SOURCE_DIR}/cmake/manpage.awk ${PRINTDESK_USAGE_FILE}
    COMMAND ${GZIP_PROGRAM} -9 -n -k -f ${PRINTDESK_MAN_PAGE}
    DEPENDS ${PRINTDESK_USAGE_FILE} ${CMAKE_SOURCE_DIR}/cmake/manpage.awk
    VERBATIM)
add_custom_target(man_page ALL DEPENDS ${PRINTDESK_MAN_PAGE}.gz)
