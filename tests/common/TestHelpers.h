#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QLockFile>
#include <QTemporaryDir>
#include <memory>

namespace testing_helpers {

// A fresh program home: data/mb.db from the delivered schema, ini/, help.txt absent.
struct TempHome {
    TempHome();
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    QString dbPath() const { return dir.path() + "/data/mb.db"; }
};

QByteArray readFile(const QString& path);
// A well-formed PNG header claiming width x height pixels, with no picture data behind it.
QByteArray pngHeaderClaiming(quint32 width, quint32 height);
bool writeFile(const QString& path, const QByteArray& bytes);
// Pictures whose header reads well and whose body does not decode: a PNG with a damaged
// compressed stream, and one cut short inside its picture data.
QByteArray damagedPng();
QByteArray truncatedPng();
// A progressive JPEG of a patterned picture with its last scan repeated `extraScans` times:
// each repeat is one more pass over the whole picture for the decoder.
QByteArray jpegWithRepeatedScans(int extraScans, int width = 800, int height = 600);
// A PNG of one colour.
QByteArray solidPng(int width, int height, const QColor& colour);

// A tool's standard output (pdfinfo, pdftotext, lpstat), empty when it cannot run.
QString toolOutput(const QString& program, const QStringList& args);
// Each page's text as pdftotext reads it, white space made single; none when there is no file.
QStringList pdfPageTexts(const QString& pdf);

// Printing through a real queue; defined in PrintQueue.cpp, which only test_common holds.
// The cups-pdf queue named PDF that scripts/cups-queue.sh sets up: tests that print through a
// real queue skip without it.
bool pdfQueueRunning();
// cups-pdf's files for a document, in the submitting user's ~/PDF, oldest job first.
QStringList queueOutputs(const QString& documentName);
// Waits until the queue has finished and `count` non-empty files for the document are there,
// leaving out those in `before`; empty when that does not happen in time. cups-pdf writes each
// file empty first.
QStringList waitForQueueOutputs(const QString& documentName, int count,
                                const QStringList& before = {});
// Held while a test counts the queue's files of `documentName`: ctest runs tests side by side,
// and tests that print the same document (the calibration sheet, one template's pages) would
// count each other's files.
std::unique_ptr<QLockFile> holdQueueDocument(const QString& documentName);

} // namespace testing_helpers
