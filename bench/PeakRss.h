#pragma once

#include <QByteArray>
#include <QFile>

// A memory figure of this process from /proc/self/status in KiB, -1 when it cannot be read.
inline long statusKb(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
}

// The process's peak resident memory in KiB (VmHWM), -1 when it cannot be read.
inline long peakRssKb() {
    return statusKb("VmHWM");
}

// The process's resident memory now in KiB (VmRSS).
inline long currentRssKb() {
    return statusKb("VmRSS");
}
