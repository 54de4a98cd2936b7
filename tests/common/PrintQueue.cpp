#include "TestHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>

// Kept apart from TestHelpers.cpp: the printer list needs Qt's printer support, which the
// document tests do not link.
namespace testing_helpers {

bool pdfQueueRunning() {
    return QPrinterInfo::availablePrinterNames().contains("PDF");
}

QStringList queueOutputs(const QString& documentName) {
    QStringList found;
    for (const QString& dir : {QDir::homePath() + "/PDF", QStringLiteral("/root/PDF")})
        for (const QFileInfo& f : QDir(dir).entryInfoList({documentName + "*.pdf"}, QDir::Files))
            if (!found.contains(f.absoluteFilePath()))
                found << f.absoluteFilePath();
    static const QRegularExpression job(R"(-job_(\d+)\.pdf$)");
    const auto number = [](const QString& path) { return job.match(path).captured(1).toInt(); };
    std::sort(found.begin(), found.end(),
              [&](const QString& a, const QString& b) { return number(a) < number(b); });
    return found;
}

QStringList waitForQueueOutputs(const QString& documentName, int count, const QStringList& before) {
    QElapsedTimer timer;
    timer.start();
    while (!toolOutput("lpstat", {"-o", "PDF"}).trimmed().isEmpty()) {
        if (timer.elapsed() > 120000)
            return {};
        QThread::msleep(200);
    }
    timer.restart();
    for (;;) {
        QStringList files = queueOutputs(documentName);
        files.removeIf([&](const QString& f) { return before.contains(f); });
        if (files.size() == count && std::all_of(files.begin(), files.end(), [](const QString& f) {
                return QFileInfo(f).size() > 0;
            }))
            return files;
        if (timer.elapsed() > 30000)
            return {};
        QThread::msleep(200);
    }
}

std::unique_ptr<QLockFile> holdQueueDocument(const QString& documentName) {
    auto lock = std::make_unique<QLockFile>(QDir::tempPath() + "/printdesk-queue-" +
                                            QString(documentName).replace('/', '_') + ".lock");
    lock->setStaleLockTime(10 * 60 * 1000);
    lock->lock();
    return lock;
}

} // namespace testing_helpers
