#include "data/BiffDecryption.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <array>
#include <functional>

namespace BiffDecryption {

namespace {

constexpr char kPassword[] = "VelvetSweatshop";
constexpr qsizetype kPasswordLength = sizeof kPassword - 1;
// RC4 starts a fresh key every 1024 bytes of the stream, counted from its start.
constexpr qsizetype kBlockSize = 1024;

quint16 u16(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint16>(data.constData() + at);
}
quint32 u32(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint32>(data.constData() + at);
}

QByteArray le32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray passwordUtf16() {
    QByteArray bytes;
    for (char c : QByteArrayView(kPassword, kPasswordLength))
        bytes.append(c).append('\0');
    return bytes;
}

QByteArray hash(QCryptographicHash::Algorithm algorithm, const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, algorithm);
}

class Rc4 {
public:
    explicit Rc4(const QByteArray& key) {
        for (int k = 0; k < 256; ++k)
            m_s[k] = quint8(k);
        quint8 j = 0;
        for (int k = 0; k < 256; ++k) {
            j = quint8(j + m_s[k] + quint8(key.at(k % key.size())));
            std::swap(m_s[k], m_s[j]);
        }
    }
    void apply(char* data, qsizetype count) {
        for (qsizetype k = 0; k < count; ++k) {
            m_i = quint8(m_i + 1);
            m_j = quint8(m_j + m_s[m_i]);
            std::swap(m_s[m_i], m_s[m_j]);
            data[k] = char(quint8(data[k]) ^ m_s[quint8(m_s[m_i] + m_s[m_j])]);
        }
    }
    void skip(qsizetype count) {
        char scratch[256];
        for (; count > 0; count -= 256)
            apply(scratch, std::min<qsizetype>(count, 256));
    }
    QByteArray applied(QByteArray data) {
        apply(data.data(), data.size());
        return data;
    }

private:
    std::array<quint8, 256> m_s{};
    quint8 m_i = 0, m_j = 0;
};

// The keystream of a byte depends on its place in the stream: its block's key, and its
// offset in the block.
class StreamCipher {
public:
    explicit StreamCipher(std::function<QByteArray(quint32)> keyFor)
        : m_keyFor(std::move(keyFor)), m_rc4(m_keyFor(0)) {}

    void decrypt(char* data, qsizetype at, qsizetype count) {
        while (count > 0) {
            const qsizetype block = at / kBlockSize;
            if (block != m_block || at < m_pos) {
                m_rc4 = Rc4(m_keyFor(quint32(block)));
                m_rc4.skip(at % kBlockSize);
                m_block = block;
            } else {
                m_rc4.skip(at - m_pos);
            }
            const qsizetype n = std::min(count, (block + 1) * kBlockSize - at);
            m_rc4.apply(data, n);
            data += n;
            at += n;
            count -= n;
            m_pos = at;
        }
    }

private:
    std::function<QByteArray(quint32)> m_keyFor;
    Rc4 m_rc4;
    qsizetype m_block = 0;
    qsizetype m_pos = 0;
};

// The 16-bit verifier of a password, as XOR obfuscation stores it.
quint16 xorVerifier() {
    quint16 verifier = 0;
    QByteArray bytes = QByteArray(1, char(kPasswordLength)) + kPassword;
    for (qsizetype k = bytes.size() - 1; k >= 0; --k) {
        const quint16 high = (verifier & 0x4000) ? 1 : 0;
        verifier = quint16(high | ((verifier << 1) & 0x7FFF)) ^ quint8(bytes.at(k));
    }
    return verifier ^ 0xCE4B;
}

constexpr quint16 kInitialCode[] = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
                                    0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};
constexpr quint16 kXorMatrix[] = {
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7,
    0x9DCF, 0x2BBF, 0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4,
    0x1BA8, 0x3750, 0x6EA0, 0xDD40, 0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45,
    0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A, 0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC,
    0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0, 0xB861, 0x60E3, 0xC1C6, 0x93AD,
    0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10, 0xAA51, 0x4483,
    0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C,
    0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373,
    0x06E6, 0x0DCC, 0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4};
constexpr quint8 kPad[] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                           0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};

quint16 xorKey() {
    quint16 key = kInitialCode[kPasswordLength - 1];
    int element = 0x68;
    for (qsizetype k = kPasswordLength - 1; k >= 0; --k) {
        quint8 c = quint8(kPassword[k]);
        for (int bit = 0; bit < 7; ++bit, --element) {
            if (c & 0x40)
                key ^= kXorMatrix[element];
            c = quint8(c << 1);
        }
    }
    return key;
}

quint8 xorRor(quint8 a, quint8 b) {
    const quint8 v = a ^ b;
    return quint8((v >> 1) | (v << 7));
}

std::array<quint8, 16> xorArray() {
    const quint16 key = xorKey();
    const quint8 high = quint8(key >> 8), low = quint8(key & 0xFF);
    std::array<quint8, 16> out{};
    qsizetype index = kPasswordLength;
    if (index % 2 == 1) {
        out[index] = xorRor(kPad[0], high);
        --index;
        out[index] = xorRor(quint8(kPassword[kPasswordLength - 1]), low);
    }
    while (index > 0) {
        --index;
        out[index] = xorRor(quint8(kPassword[index]), high);
        --index;
        out[index] = xorRor(quint8(kPassword[index]), low);
    }
    index = 15;
    for (qsizetype pad = 15 - kPasswordLength; pad > 0;) {
        out[index--] = xorRor(kPad[pad--], high);
        out[index--] = xorRor(kPad[pad--], low);
    }
    return out;
}

// Records that stay plain text in a locked stream; of a sheet's BOUNDSHEET record the first
// four bytes (the sheet's offset) do too.
bool isPlainRecord(quint16 type) {
    switch (type) {
    case 0x0809: // BOF
    case 0x002F: // FILEPASS
    case 0x0194: // USREXCL
    case 0x0195: // FILELOCK
    case 0x00E1: // INTERFACEHDR
    case 0x0196: // RRDINFO
    case 0x0138: // RRDHEAD
        return true;
    default:
        return false;
    }
}
constexpr quint16 kBoundSheet = 0x0085;

// Calls `transform(at, count, recordData, recordEnd)` for the encrypted bytes of each record
// after the FILEPASS record. A tail too short for a record (padding) is left as it is: the reader
// finds any damage when it gets there.
void forEachEncrypted(
    const QByteArray& stream, qsizetype from,
    const std::function<void(qsizetype, qsizetype, qsizetype, qsizetype)>& transform) {
    for (qsizetype pos = from; pos + 4 <= stream.size();) {
        const quint16 type = u16(stream, pos);
        const qsizetype length = u16(stream, pos + 2);
        const qsizetype data = pos + 4;
        if (data + length > stream.size())
            return;
        if (!isPlainRecord(type)) {
            const qsizetype skip = type == kBoundSheet ? std::min<qsizetype>(4, length) : 0;
            transform(data + skip, length - skip, data, data + length);
        }
        pos = data + length;
    }
}

Result decryptXor(QByteArray& stream, qsizetype from, quint16 key, quint16 verifier) {
    if (key != xorKey() || verifier != xorVerifier())
        return Result::NeedsPassword;
    const std::array<quint8, 16> array = xorArray();
    char* bytes = stream.data();
    // The array index of a record's first data byte is that of the byte after the record,
    // counted on over bytes left plain (a BOUNDSHEET's offset) as over encrypted ones.
    forEachEncrypted(
        stream, from, [&](qsizetype at, qsizetype count, qsizetype data, qsizetype end) {
            for (qsizetype k = 0; k < count; ++k) {
                const quint8 v = quint8(bytes[at + k]) ^ array[(end + at - data + k) % 16];
                bytes[at + k] = char(quint8((v >> 5) | (v << 3)));
            }
        });
    return Result::Ok;
}

Result decryptRc4(QByteArray& stream, qsizetype from,
                  const std::function<QByteArray(quint32)>& keyFor,
                  QCryptographicHash::Algorithm verifierHash, const QByteArray& encryptedVerifier,
                  const QByteArray& encryptedHash) {
    Rc4 check(keyFor(0));
    const QByteArray verifier = check.applied(encryptedVerifier);
    if (hash(verifierHash, verifier) != check.applied(encryptedHash))
        return Result::NeedsPassword;
    StreamCipher cipher(keyFor);
    char* bytes = stream.data();
    forEachEncrypted(stream, from, [&](qsizetype at, qsizetype count, qsizetype, qsizetype) {
        cipher.decrypt(bytes + at, at, count);
    });
    return Result::Ok;
}

} // namespace

Result decrypt(QByteArray& stream, qsizetype filePassAt, bool biff8) {
    if (filePassAt < 0 || filePassAt + 4 > stream.size())
        return Result::Damaged;
    const qsizetype length = u16(stream, filePassAt + 2);
    const qsizetype data = filePassAt + 4;
    const qsizetype from = data + length;
    if (from > stream.size())
        return Result::Damaged;
    const QByteArray pass = stream.mid(data, length);
    Result result = Result::NeedsPassword;
    if (!biff8) {
        if (pass.size() < 4)
            return Result::Damaged;
        result = decryptXor(stream, from, u16(pass, 0), u16(pass, 2));
    } else if (pass.size() >= 6 && u16(pass, 0) == 0) {
        result = decryptXor(stream, from, u16(pass, 2), u16(pass, 4));
    } else if (pass.size() >= 6 && u16(pass, 0) == 1 && u16(pass, 2) == 1 && u16(pass, 4) == 1) {
        if (pass.size() < 54)
            return Result::Damaged;
        // RC4: MD5 of the password, then of its first five bytes with the salt, 16 times.
        const QByteArray salt = pass.mid(6, 16);
        const QByteArray first = hash(QCryptographicHash::Md5, passwordUtf16()).left(5);
        const QByteArray intermediate =
            hash(QCryptographicHash::Md5, (first + salt).repeated(16)).left(5);
        const auto keyFor = [intermediate](quint32 block) {
            return hash(QCryptographicHash::Md5, intermediate + le32(block));
        };
        result = decryptRc4(stream, from, keyFor, QCryptographicHash::Md5, pass.mid(22, 16),
                            pass.mid(38, 16));
    } else if (pass.size() >= 6 && u16(pass, 0) == 1 && u16(pass, 4) == 2) {
        // RC4 CryptoAPI: an encryption header of its own size, then the verifier.
        if (pass.size() < 14)
            return Result::Damaged;
        const qsizetype headerSize = u32(pass, 10);
        const qsizetype header = 14;
        const qsizetype verifier = header + headerSize;
        if (headerSize < 20 || verifier + 4 + 16 + 16 + 4 + 20 > pass.size())
            return Result::Damaged;
        const quint32 keyBits = u32(pass, header + 16);
        const qsizetype keyBytes = keyBits == 0 ? 5 : std::clamp<qsizetype>(keyBits / 8, 5, 16);
        const QByteArray salt = pass.mid(verifier + 4, 16);
        const QByteArray base = hash(QCryptographicHash::Sha1, salt + passwordUtf16());
        const auto keyFor = [base, keyBytes](quint32 block) {
            QByteArray key = hash(QCryptographicHash::Sha1, base + le32(block)).left(keyBytes);
            if (keyBytes == 5)
                key.append(QByteArray(11, '\0')); // 40-bit keys are used as 128-bit ones
            return key;
        };
        result =
            decryptRc4(stream, from, keyFor, QCryptographicHash::Sha1,
                       pass.mid(verifier + 4 + 16, 16), pass.mid(verifier + 4 + 16 + 16 + 4, 20));
    } else {
        return Result::NeedsPassword; // a scheme we do not know: only a password opens it
    }
    if (result == Result::Ok)
        qToLittleEndian<quint16>(0, stream.data() + filePassAt);
    return result;
}

} // namespace BiffDecryption
