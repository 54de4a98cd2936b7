#include "data/BiffReader.h"

#include "data/BiffDecryption.h"
#include "data/ReadMessages.h"
#include "data/SheetGrid.h"

#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <optional>

namespace {

enum RecordType : quint16 {
    kFormula = 0x0006,
    kOldFormula = 0x0406, // the BIFF4 type, which some BIFF5 and BIFF8 writers still use
    kFont = 0x0031,
    kCodePage = 0x0042,
    kRString = 0x00D6,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

quint16 u16(QByteArrayView data, qsizetype at) {
    return qFromLittleEndian<quint16>(data.data() + at);
}
quint32 u32(QByteArrayView data, qsizetype at) {
    return qFromLittleEndian<quint32>(data.data() + at);
}
double f64(QByteArrayView data, qsizetype at) {
    return std::bit_cast<double>(qFromLittleEndian<quint64>(data.data() + at));
}

struct Record {
    quint16 type = 0;
    QByteArrayView data;
};

// Walks the records from an offset; a record running past the stream's end marks it damaged.
class RecordStream {
public:
    RecordStream(QByteArrayView stream, qsizetype from) : m_stream(stream), m_pos(from) {}

    bool next(Record* record) {
        if (m_pos + 4 > m_stream.size()) {
            m_damaged = true;
            return false;
        }
        const qsizetype length = u16(m_stream, m_pos + 2);
        if (m_pos + 4 + length > m_stream.size()) {
            m_damaged = true;
            return false;
        }
        record->type = u16(m_stream, m_pos);
        record->data = m_stream.sliced(m_pos + 4, length);
        m_pos += 4 + length;
        return true;
    }
    // The record's data followed by the CONTINUE records after it.
    QList<QByteArrayView> withContinues(const Record& record) {
        QList<QByteArrayView> parts{record.data};
        Record more;
        while (m_pos + 4 <= m_stream.size() && u16(m_stream, m_pos) == kContinue && next(&more))
            parts.append(more.data);
        return parts;
    }
    bool damaged() const { return m_damaged; }
    qsizetype position() const { return m_pos; }

private:
    QByteArrayView m_stream;
    qsizetype m_pos;
    bool m_damaged = false;
};

// Reads across a record and its CONTINUE records. Where a string's characters go on in
// the next record, that record starts with a fresh flags byte (8- or 16-bit characters).
class Pieces {
public:
    explicit Pieces(QList<QByteArrayView> parts) : m_parts(std::move(parts)) {}

    bool atEnd() {
        while (m_part < m_parts.size() && m_at == m_parts.at(m_part).size()) {
            ++m_part;
            m_at = 0;
        }
        return m_part >= m_parts.size();
    }
    bool byte(quint8* value) {
        if (atEnd())
            return false;
        *value = quint8(m_parts.at(m_part).at(m_at++));
        return true;
    }
    bool number(qsizetype bytes, quint32* value) {
        *value = 0;
        for (qsizetype i = 0; i < bytes; ++i) {
            quint8 b = 0;
            if (!byte(&b))
                return false;
            *value |= quint32(b) << (8 * i);
        }
        return true;
    }
    bool skip(qint64 count) {
        while (count > 0) {
            if (atEnd())
                return false;
            const qint64 n = std::min<qint64>(count, m_parts.at(m_part).size() - m_at);
            m_at += n;
            count -= n;
        }
        return true;
    }
    bool chars(qint64 count, bool wide, QString* out) {
        out->reserve(out->size() + count);
        while (count > 0) {
            if (m_part >= m_parts.size())
                return false;
            const QByteArrayView part = m_parts.at(m_part);
            if (m_at == part.size()) {
                quint8 flags = 0;
                if (++m_part >= m_parts.size())
                    return false;
                m_at = 0;
                if (!byte(&flags))
                    return false;
                wide = flags & 1;
                continue;
            }
            const qint64 available = part.size() - m_at;
            const qint64 n = std::min(count, wide ? available / 2 : available);
            if (n == 0)
                return false; // half a 16-bit character
            const char* from = part.data() + m_at;
            if (wide) {
                for (qint64 i = 0; i < n; ++i)
                    out->append(QChar(qFromLittleEndian<quint16>(from + 2 * i)));
            } else {
                out->append(QLatin1StringView(from, n));
            }
            m_at += wide ? 2 * n : n;
            count -= n;
        }
        return true;
    }
    // A string with a `lengthBytes` character count, a flags byte and, when the flags say
    // so, formatting runs and phonetic data that are skipped.
    bool string(qsizetype lengthBytes, QString* out) {
        quint32 count = 0, runs = 0, extra = 0;
        quint8 flags = 0;
        if (!number(lengthBytes, &count) || !byte(&flags))
            return false;
        if ((flags & 0x08) && !number(2, &runs))
            return false;
        if ((flags & 0x04) && !number(4, &extra))
            return false;
        return chars(count, flags & 1, out) && skip(4 * qint64(runs)) && skip(extra);
    }

private:
    QList<QByteArrayView> m_parts;
    qsizetype m_part = 0;
    qsizetype m_at = 0;
};

// The decoder of a workbook's code page (the CODEPAGE record), for the 8-bit strings of
// Excel 5.0/95 workbooks where the codecs' own name differs; null for the others.
const char* codePageName(quint16 codePage) {
    switch (codePage) {
    case 437:
        return "IBM437";
    case 850:
        return "IBM850";
    case 874:
        return "windows-874";
    case 932:
        return "Shift_JIS";
    case 936:
        return "GB18030"; // a superset of GBK
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 1250:
    case 1251:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258: {
        static const char* const names[] = {"windows-1250", "windows-1251", nullptr,
                                            "windows-1253", "windows-1254", "windows-1255",
                                            "windows-1256", "windows-1257", "windows-1258"};
        return names[codePage - 1250];
    }
    case 10000:
    case 32768:
        return "macintosh";
    default:
        return nullptr;
    }
}

// The decoder of a code page: by the names above, else by the names the codecs give code
// pages (windows-10029 is Mac Central European), else Western European.
QStringDecoder codePageDecoder(quint16 codePage) {
    constexpr auto flags = QStringConverter::Flag::Stateless;
    if (const char* name = codePageName(codePage))
        return QStringDecoder(name, flags);
    for (const char* form : {"windows-%1", "cp%1", "ibm-%1"}) {
        QStringDecoder decoder(QString::fromLatin1(form).arg(codePage).toLatin1().constData(),
                               flags);
        if (decoder.isValid())
            return decoder;
    }
    return QStringDecoder("windows-1252", flags);
}

// A string that sits wholly in one record (sheet names, formats, LABEL).
std::optional<QString> recordString(QByteArrayView data, qsizetype at, qsizetype lengthBytes) {
    if (at > data.size())
        return std::nullopt;
    Pieces pieces({data.sliced(at)});
    QString text;
    if (!pieces.string(lengthBytes, &text))
        return std::nullopt;
    return text;
}

// An RK value: a 30-bit integer or the high 30 bits of a double, maybe divided by 100.
double rkValue(quint32 rk) {
    double value =
        (rk & 2) ? double(qint32(rk) >> 2) : std::bit_cast<double>(quint64(rk & 0xFFFFFFFC) << 32);
    return (rk & 1) ? value / 100 : value;
}

QString errorText(quint8 code) {
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    default:
        return QStringLiteral("#N/A"); // 0x2A and codes later programs added
    }
}

QString boolText(bool value) {
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

} // namespace

QString BiffReader::byteString(QByteArrayView bytes) const {
    if (!m_decoder.isValid())
        return QString::fromLatin1(bytes);
    return m_decoder.decode(bytes);
}

std::optional<QString> BiffReader::string(QByteArrayView data, qsizetype at,
                                          qsizetype lengthBytes) const {
    if (m_biff8)
        return recordString(data, at, lengthBytes);
    if (at + lengthBytes > data.size())
        return std::nullopt;
    const qsizetype length = lengthBytes == 1 ? quint8(data.at(at)) : u16(data, at);
    if (at + lengthBytes + length > data.size())
        return std::nullopt;
    return byteString(data.sliced(at + lengthBytes, length));
}

bool BiffReader::readGlobals(SheetGrid* grid, QString* error) {
    m_sheets.clear();
    m_sharedStrings.clear();
    m_xfStyles.clear();
    m_date1904 = false;
    m_stream.detach(); // decryption writes into it while records are read from it
    RecordStream records(m_stream, 0);
    Record record;
    // BIFF8 (Excel 97-2003, version 0x0600) and BIFF5/7 (Excel 5.0/95, 0x0500), whose
    // strings are 8-bit in the workbook's code page and which have no shared strings. Some
    // writers put other minor versions of BIFF5 (0x0580) in the BOF; Excel reads them alike.
    if (!records.next(&record) || record.type != kBof || record.data.size() < 4 ||
        (u16(record.data, 0) != 0x0600 && (u16(record.data, 0) & 0xFF00) != 0x0500)) {
        *error = readmsg::notSpreadsheet();
        return false;
    }
    m_biff8 = u16(record.data, 0) == 0x0600;
    m_decoder = codePageDecoder(1252);
    QHash<int, QString> formats;
    QList<int> xfFormats;
    int fonts = 0;
    bool chinese = false; // GBK code page, or a default font with the GB2312 character set
    while (true) {
        if (!records.next(&record)) {
            *error = readmsg::damaged();
            return false;
        }
        const QByteArrayView data = record.data;
        if (record.type == kEof)
            break;
        switch (record.type) {
        case kFilePass: {
            // Decrypted in place when the workbook opens with the built-in password; the
            // record is then blanked, so reading the globals again does not decrypt twice.
            const BiffDecryption::Result result =
                BiffDecryption::decrypt(m_stream, records.position() - 4 - data.size(), m_biff8);
            if (result != BiffDecryption::Result::Ok) {
                *error = result == BiffDecryption::Result::NeedsPassword ? readmsg::needsPassword()
                                                                         : readmsg::damaged();
                return false;
            }
            break;
        }
        case kCodePage:
            if (data.size() >= 2 && !m_biff8) {
                const quint16 codePage = u16(data, 0);
                chinese = chinese || codePage == 936;
                m_decoder = codePageDecoder(codePage);
            }
            break;
        case kFont:
            if (++fonts == 1 && data.size() >= 13)
                chinese = chinese || quint8(data.at(12)) == 134;
            break;
        case kDateMode:
            m_date1904 = data.size() >= 2 && u16(data, 0) == 1;
            break;
        case kFormat:
            if (data.size() >= 2) {
                if (const auto code = string(data, 2, m_biff8 ? 2 : 1))
                    formats.insert(u16(data, 0), *code);
            }
            break;
        case kXf:
            if (data.size() >= 4)
                xfFormats.append(u16(data, 2));
            break;
        case kBoundSheet:
            if (data.size() >= 8) {
                const auto name = string(data, 6, 1);
                if (!name) {
                    *error = readmsg::damaged();
                    return false;
                }
                if (quint8(data.at(5)) == 0) // a worksheet, not a chart or macro sheet
                    m_sheets.append({*name, u32(data, 0)});
            }
            break;
        case kSst: {
            if (!grid || data.size() < 8 || !m_biff8)
                break;
            const quint32 unique = u32(data, 4);
            Pieces pieces(records.withContinues(record));
            pieces.skip(8);
            // The count comes from the file; the strings end with the data regardless.
            for (quint32 i = 0; i < unique && !pieces.atEnd(); ++i) {
                QString text;
                if (!pieces.string(2, &text)) {
                    *error = readmsg::damaged();
                    return false;
                }
                if (!grid->countChars(text.size() + 16)) {
                    *error = readmsg::tooLarge();
                    return false;
                }
                m_sharedStrings.append(std::move(text));
            }
            break;
        }
        default:
            break;
        }
    }
    // Style records share their format: each distinct one is parsed once, however many
    // records name it.
    QHash<int, cellformat::Style> byFormat;
    m_xfStyles.reserve(xfFormats.size());
    for (int id : xfFormats) {
        auto style = byFormat.constFind(id);
        if (style == byFormat.constEnd()) {
            const auto custom = formats.constFind(id);
            style = byFormat.insert(id, custom != formats.constEnd()
                                            ? cellformat::classifyFormatCode(*custom)
                                            : cellformat::builtinStyle(id, chinese));
        }
        m_xfStyles.append(*style);
    }
    return true;
}

QStringList BiffReader::sheetNames() const {
    QStringList names;
    for (const Sheet& sheet : m_sheets)
        names.append(sheet.name);
    return names;
}

const cellformat::Style& BiffReader::style(quint16 xf) const {
    static const cellformat::Style general;
    return xf < m_xfStyles.size() ? m_xfStyles.at(xf) : general;
}

QString BiffReader::numberText(double value, quint16 xf) const {
    return cellformat::styledText(value, style(xf), m_date1904);
}

bool BiffReader::readSheet(qsizetype index, SheetGrid& grid, QString* error) const {
    const quint32 offset = m_sheets.at(index).offset;
    RecordStream records(m_stream, offset);
    Record record;
    if (offset >= m_stream.size() || !records.next(&record) || record.type != kBof) {
        *error = readmsg::damaged();
        return false;
    }
    // sharedIndex: the shared string the cell shows unchanged, or -1.
    auto put = [&](quint16 row, quint16 column, const QString& text, qint64 sharedIndex = -1) {
        if (!grid.wantsRow(row) ||
            (sharedIndex >= 0 ? grid.setSharedCell(row, column, sharedIndex, text)
                              : grid.setCell(row, column, text)))
            return true;
        *error = readmsg::tooLarge();
        return false;
    };
    // A number under a date format keeps its date beside the text it shows.
    auto putNumber = [&](quint16 row, quint16 column, double value, quint16 xf) {
        const QString text = numberText(value, xf);
        if (!put(row, column, text))
            return false;
        if (text.isEmpty() || !cellformat::showsDate(style(xf)))
            return true;
        const std::optional<QDateTime> date = cellformat::serialDateTime(value, m_date1904);
        if (!date || grid.setCellDate(row, column, *date))
            return true;
        *error = readmsg::tooLarge();
        return false;
    };
    // A FORMULA with a text result is followed (maybe after shared-formula records) by
    // a STRING record holding the text.
    qint32 pendingRow = -1; // with pendingColumn and pendingXf, the cell waiting for its text
    quint16 pendingColumn = 0;
    quint16 pendingXf = 0;
    int depth = 1; // charts embedded in the sheet bring their own BOF ... EOF
    while (depth > 0) {
        if (!records.next(&record)) {
            *error = readmsg::damaged();
            return false;
        }
        const QByteArrayView data = record.data;
        if (record.type == kBof) {
            ++depth;
            continue;
        }
        if (record.type == kEof) {
            --depth;
            continue;
        }
        if (depth > 1)
            continue;
        if (record.type == kString) {
            if (pendingRow < 0)
                continue;
            QString text;
            if (m_biff8) {
                Pieces pieces(records.withContinues(record));
                if (!pieces.string(2, &text)) {
                    *error = readmsg::damaged();
                    return false;
                }
            } else if (const auto plain = string(data, 0, 2)) {
                text = *plain;
            } else {
                *error = readmsg::damaged();
                return false;
            }
            if (!put(quint16(pendingRow), pendingColumn,
                     cellformat::styledText(text, style(pendingXf))))
                return false;
            pendingRow = -1;
            continue;
        }
        if (data.size() < 6)
            continue;
        const quint16 row = u16(data, 0);
        const quint16 column = u16(data, 2);
        const quint16 xf = u16(data, 4);
        bool ok = true;
        switch (record.type) {
        case kLabelSst:
            if (data.size() >= 10) {
                const quint32 item = u32(data, 6);
                if (item < m_sharedStrings.size()) {
                    const QString& text = m_sharedStrings.at(item);
                    const QString shown = cellformat::styledText(text, style(xf));
                    ok = put(row, column, shown, shown.isSharedWith(text) ? qint64(item) : -1);
                }
            }
            break;
        case kLabel:
        case kRString: // a label with formatting runs after its text
            if (const auto text = string(data, 6, 2))
                ok = put(row, column, cellformat::styledText(*text, style(xf)));
            break;
        case kNumber:
            if (data.size() >= 14)
                ok = putNumber(row, column, f64(data, 6), xf);
            break;
        case kRk:
            if (data.size() >= 10)
                ok = putNumber(row, column, rkValue(u32(data, 6)), xf);
            break;
        case kMulRk:
            for (qsizetype at = 4, c = column; at + 6 + 2 <= data.size() && ok; at += 6, ++c) {
                if (c > 0xFFFF)
                    break;
                ok = putNumber(row, quint16(c), rkValue(u32(data, at + 2)), u16(data, at));
            }
            break;
        case kBoolErr:
            if (data.size() >= 8) {
                const quint8 value = quint8(data.at(6));
                ok = put(row, column, data.at(7) ? errorText(value) : boolText(value != 0));
            }
            break;
        case kFormula:
        case kOldFormula:
            pendingRow = -1;
            if (data.size() < 14)
                break;
            if (u16(data, 12) != 0xFFFF) {
                ok = putNumber(row, column, f64(data, 6), xf);
            } else if (data.at(6) == 0) {
                pendingRow = row;
                pendingColumn = column;
                pendingXf = xf;
            } else if (data.at(6) == 1) {
                ok = put(row, column, boolText(data.at(8) != 0));
            } else if (data.at(6) == 2) {
                ok = put(row, column, errorText(quint8(data.at(8))));
            }
            break; // 3: an empty text
        default:
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}
