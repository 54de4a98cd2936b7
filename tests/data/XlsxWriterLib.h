/*
 * Opens libxlsxwriter at run time and offers its functions as typed pointers. One list of names
 * drives both the members and their lookups, so a name added there gets both. get() loads the
 * library on its first call and returns that same object afterwards. Check loaded before using a
 * pointer: it is true only when the library opened and every listed name resolved.
 */
#pragma once

#include <dlfcn.h>
#include <xlsxwriter.h>

// libxlsxwriter, loaded into a link namespace of its own. The process also loads QuaZip,
// which exports minizip's zipOpen & co. with other signatures; linked normally,
// libxlsxwriter's calls bind to QuaZip's and crash. dlmopen gives it its own minizip.
struct XlsxWriterLib {
#define PRINTDESK_LXW_FUNCTIONS(X)                                                                 \
    X(workbook_new_opt)                                                                            \
    X(workbook_add_worksheet)                                                                      \
    X(workbook_add_format)                                                                         \
    X(workbook_close)                                                                              \
    X(format_set_num_format)                                                                       \
    X(format_set_num_format_index)                                                                 \
    X(format_set_bold)                                                                             \
    X(worksheet_write_string)                                                                      \
    X(worksheet_write_number)                                                                      \
    X(worksheet_write_datetime)                                                                    \
    X(worksheet_write_rich_string)                                                                 \
    X(worksheet_write_boolean)                                                                     \
    X(worksheet_write_formula_str)
// The type comes from the declaration in xlsxwriter.h, so a misspelt name fails to compile. The
// leading :: reaches the library's function rather than the member of the same name.
#define PRINTDESK_LXW_MEMBER(name) decltype(&::name) name = nullptr;
    PRINTDESK_LXW_FUNCTIONS(PRINTDESK_LXW_MEMBER)
#undef PRINTDESK_LXW_MEMBER

    bool loaded = false;

    static const XlsxWriterLib& get() {
        static const XlsxWriterLib lib = [] {
            XlsxWriterLib l;
            // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the
            // open and not some later call.
            void* handle = dlmopen(LM_ID_NEWLM, "libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return l;
            l.loaded = true;
// One missing name leaves loaded false, whatever the names after it give.
#define PRINTDESK_LXW_LOAD(name)                                                                   \
    l.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                            \
    l.loaded = l.loaded && l.name;
            PRINTDESK_LXW_FUNCTIONS(PRINTDESK_LXW_LOAD)
#undef PRINTDESK_LXW_LOAD
            return l;
        }();
        return lib;
    }
#undef PRINTDESK_LXW_FUNCTIONS
};
