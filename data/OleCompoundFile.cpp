#include "data/OleCompoundFile.h"

#include <QtEndian>
#include <algorithm>
#include <vector>

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr qint64 kHeaderSize = 512;
constexpr qint64 kMiniSectorSize = 64;
constexpr qint64 kEntrySize = 128;

quint16 u16(QByteArrayView data, qint64 at) {
    return qFromLittleEndian<quint16>(data.data() + at);
}
quint32 u32(QByteArrayView data, qint64 at) {
    return qFromLittleEndian<quint32>(data.data() + at);
}

void appendU32s(QByteArrayView bytes, QList<quint32>* out) {
    for (qint64 at = 0; at + 4 <= bytes.size(); at += 4)
        out->append(u32(bytes, at));
}

} // namespace

OleCompoundFile::Status OleCompoundFile::open() {
    if (m_inMemory) {
        m_data = m_copy;
    } else if (!m_file.open(QIODevice::ReadOnly)) {
        return Status::CannotOpen;
    }
    const qint64 fileSize = m_inMemory ? 0 : m_file.size();
    if (fileSize > 0) {
        if (uchar* mapped = m_file.map(0, fileSize)) {
            m_data = QByteArrayView(reinterpret_cast<const char*>(mapped), fileSize);
        } else {
            m_copy = m_file.readAll();
            m_data = m_copy;
        }
    }
    static const QByteArray signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (!m_data.startsWith(signature))
        return Status::NotCompound;
    if (m_data.size() < kHeaderSize)
        return Status::Damaged;
    const quint16 major = u16(m_data, 26);
    const quint16 sectorShift = u16(m_data, 30);
    if (!((major == 3 && sectorShift == 9) || (major == 4 && sectorShift == 12)) ||
        u16(m_data, 32) != 6)
        return Status::Damaged;
    m_sectorSize = qint64(1) << sectorShift;
    // A last sector cut short still counts; reads past the end are refused one by one.
    m_sectorCount = (m_data.size() - 1) / m_sectorSize;
    m_miniCutoff = u32(m_data, 56);
    Status status = readFat();
    if (status == Status::Ok)
        status = readDirectory();
    return status;
}

QByteArrayView OleCompoundFile::sector(quint32 index) const {
    const qint64 at = (qint64(index) + 1) * m_sectorSize;
    if (index >= m_sectorCount || at >= m_data.size())
        return {};
    return m_data.sliced(at, std::min(m_sectorSize, m_data.size() - at));
}

// Follows `count` links of a chain (all of it up to its end when count < 0). A sector
// met twice means the chain loops.
OleCompoundFile::Status OleCompoundFile::walk(quint32 start, const QList<quint32>& table,
                                              qint64 count, QList<quint32>* chain) const {
    chain->clear();
    std::vector<bool> seen(table.size(), false);
    quint32 current = start;
    while (count < 0 || chain->size() < count) {
        if (current == kEndOfChain && count < 0)
            return Status::Ok;
        if (current >= table.size() || seen[current])
            return Status::Damaged;
        seen[current] = true;
        chain->append(current);
        current = table.at(current);
    }
    return Status::Ok;
}

OleCompoundFile::Status OleCompoundFile::readChain(quint32 start, qint64 size,
                                                   QByteArray* out) const {
    out->clear();
    if (size > kMaxStreamSize)
        return Status::TooLarge;
    QList<quint32> chain;
    const Status status = walk(start, m_fat, (size + m_sectorSize - 1) / m_sectorSize, &chain);
    if (status != Status::Ok)
        return status;
    out->reserve(size);
    for (qsizetype k = 0; k < chain.size(); ++k) {
        const QByteArrayView data = sector(chain.at(k));
        const qint64 wanted = std::min(m_sectorSize, size - out->size());
        if (data.size() < wanted) {
            // Some writers leave the file's last sector short, past the records the stream
            // holds: the stream ends with the file. Whether its content is whole is for the
            // reader of the stream to say.
            if (k + 1 == chain.size() && !data.isEmpty()) {
                out->append(data);
                break;
            }
            return Status::Damaged;
        }
        out->append(data.first(wanted));
    }
    return Status::Ok;
}

OleCompoundFile::Status OleCompoundFile::readMiniChain(quint32 start, qint64 size,
                                                       QByteArray* out) const {
    out->clear();
    QList<quint32> chain;
    const Status status =
        walk(start, m_miniFat, (size + kMiniSectorSize - 1) / kMiniSectorSize, &chain);
    if (status != Status::Ok)
        return status;
    out->reserve(size);
    for (quint32 index : chain) {
        const qint64 at = qint64(index) * kMiniSectorSize;
        const qint64 wanted = std::min(kMiniSectorSize, size - out->size());
        if (at + wanted > m_miniStream.size())
            return Status::Damaged;
        out->append(m_miniStream.constData() + at, wanted);
    }
    return Status::Ok;
}

OleCompoundFile::Status OleCompoundFile::readFat() {
    const quint32 fatCount = u32(m_data, 44);
    if (fatCount > m_sectorCount)
        return Status::Damaged;
    QList<quint32> fatSectors;
    for (qint64 i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
        fatSectors.append(u32(m_data, 76 + 4 * i));
    // Further FAT sector numbers sit in DIFAT sectors, each ending with the next one's number.
    quint32 difat = u32(m_data, 68);
    qint64 difatSeen = 0;
    while (fatSectors.size() < fatCount) {
        if (difat > kMaxRegularSector || ++difatSeen > m_sectorCount)
            return Status::Damaged;
        const QByteArrayView data = sector(difat);
        if (data.size() < m_sectorSize)
            return Status::Damaged;
        for (qint64 at = 0; at + 4 < m_sectorSize && fatSectors.size() < fatCount; at += 4)
            fatSectors.append(u32(data, at));
        difat = u32(data, m_sectorSize - 4);
    }
    m_fat.reserve(fatCount * (m_sectorSize / 4));
    for (quint32 index : fatSectors) {
        const QByteArrayView data = sector(index);
        if (data.size() < m_sectorSize)
            return Status::Damaged;
        appendU32s(data, &m_fat);
    }
    return Status::Ok;
}

OleCompoundFile::Status OleCompoundFile::readDirectory() {
    QList<quint32> chain;
    Status status = walk(u32(m_data, 48), m_fat, -1, &chain);
    if (status != Status::Ok)
        return status;
    for (quint32 index : chain) {
        const QByteArrayView data = sector(index);
        if (data.size() < m_sectorSize)
            return Status::Damaged;
        for (qint64 at = 0; at + kEntrySize <= m_sectorSize; at += kEntrySize) {
            const QByteArrayView raw = data.sliced(at, kEntrySize);
            Entry entry;
            const qint64 nameBytes = std::min<qint64>(u16(raw, 64), 64);
            entry.name = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.data()),
                                            std::max<qint64>(nameBytes / 2 - 1, 0));
            entry.type = quint8(raw.at(66));
            entry.left = u32(raw, 68);
            entry.right = u32(raw, 72);
            entry.child = u32(raw, 76);
            entry.start = u32(raw, 116);
            // Version 3 files may leave garbage in the high half of the size.
            entry.size =
                m_sectorSize == 512 ? u32(raw, 120) : qFromLittleEndian<quint64>(raw.data() + 120);
            m_entries.append(entry);
        }
    }
    if (m_entries.isEmpty() || m_entries.first().type != 5)
        return Status::Damaged;
    // The root's children form a tree through left, right and child links; `seen` stops
    // a link back into it.
    QList<bool> seen(m_entries.size(), false);
    QList<quint32> pending{m_entries.first().child};
    while (!pending.isEmpty()) {
        const quint32 index = pending.takeLast();
        if (index == kNoStream)
            continue;
        if (index >= m_entries.size() || index == 0 || seen.at(index))
            return Status::Damaged;
        seen[index] = true;
        m_rootChildren.append(index);
        pending.append(m_entries.at(index).left);
        pending.append(m_entries.at(index).right);
    }

    const Entry& root = m_entries.first();
    if (root.size > 0) {
        status = readChain(root.start, qint64(std::min<quint64>(root.size, kMaxStreamSize + 1)),
                           &m_miniStream);
        if (status != Status::Ok)
            return status;
        const quint32 miniFatStart = u32(m_data, 60);
        if (miniFatStart != kEndOfChain) {
            status = walk(miniFatStart, m_fat, -1, &chain);
            if (status != Status::Ok)
                return status;
            for (quint32 index : chain) {
                const QByteArrayView data = sector(index);
                if (data.size() < m_sectorSize)
                    return Status::Damaged;
                appendU32s(data, &m_miniFat);
            }
        }
    }
    return Status::Ok;
}

bool OleCompoundFile::hasStream(const QString& name) const {
    return std::any_of(m_rootChildren.cbegin(), m_rootChildren.cend(), [&](qsizetype i) {
        const Entry& entry = m_entries.at(i);
        return entry.type == 2 && entry.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

OleCompoundFile::Status OleCompoundFile::readStream(const QStringList& names,
                                                    QByteArray* out) const {
    for (const QString& name : names) {
        for (qsizetype i : m_rootChildren) {
            const Entry& entry = m_entries.at(i);
            if (entry.type != 2 || entry.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (entry.size > quint64(kMaxStreamSize))
                return Status::TooLarge;
            const qint64 size = qint64(entry.size);
            return size < m_miniCutoff ? readMiniChain(entry.start, size, out)
                                       : readChain(entry.start, size, out);
        }
    }
    return Status::Missing;
}
