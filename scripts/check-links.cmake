# Fails when the executable EXE needs a shared library whose name matches the regular
# expression FORBIDDEN, as ldd lists them (those it needs through other libraries too).
# ctest runs it on tests/link/DocumentOnly.cpp, which links the core below print and nothing
# else: Qt Widgets and PrintSupport, which QPrinter pulls in, stay out of that core.
# And on the program itself: Tesseract, Leptonica, SANE and MySQL's client come only with the
# modules it opens when a scan or a MySQL source needs them.
if(NOT EXE OR NOT FORBIDDEN)
    message(FATAL_ERROR "usage: cmake -DEXE=program -DFORBIDDEN=regex -P check-links.cmake")
endif()
execute_process(COMMAND ldd "${EXE}" OUTPUT_VARIABLE needed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${EXE} failed (${rc})")
endif()
# One line a library: "\tlibX.so.6 => /path/libX.so.6 (0x...)"; the name before "=>".
string(REGEX MATCHALL "[^\n\t ]*(${FORBIDDEN})[^\n\t ]* =>" found "${needed}")
list(TRANSFORM found REPLACE " =>$" "")
if(found)
    list(JOIN found ", " names)
    message(FATAL_ERROR "${EXE} needs ${names}")
endif()
message(STATUS "${EXE} needs none of: ${FORBIDDEN}")
