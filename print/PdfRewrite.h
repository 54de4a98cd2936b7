#pragma once

#include <QString>

class JpegPassThrough;

// The one pass over a PDF after Qt has written it: every font's ToUnicode map is fixed (see
// PdfTextMap) and, when `jpegs` is given, every JPEG stand-in object becomes the JPEG it
// stands for, with its mask. A file of up to `wholeUpTo` objects (a sheet, a short batch) is
// written anew by qpdf, so what it replaces leaves the file. A longer one, when it is Qt's
// plain form (objects and one classic xref), keeps its bytes and gets the new objects
// appended as an update: the objects are found through the xref on disk, so the cost follows
// the fonts and pictures, never the pages, and a long batch's file never sits in memory whole.
class PdfRewrite {
public:
    // About 200 sheets of a certificate batch. Past that the file is mostly its pages, and
    // writing it anew (some 20 us an object) would cost more time than its fonts weigh.
    static constexpr int kWholeRewriteObjects = 1000;

    // The file is replaced atomically; one that needs no change is left alone. On failure the
    // file is as it was and `error` (when given) holds a message for the user. A stand-in that
    // was drawn but is not found in the file is a failure: the page would show it.
    static bool rewriteFile(const QString& path, const JpegPassThrough* jpegs,
                            QString* error = nullptr, int wholeUpTo = kWholeRewriteObjects);
};
