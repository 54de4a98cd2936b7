#include "data/OoxmlDecryption.h"

#include <QXmlStreamReader>
#include <QtEndian>
#include <memory>
#include <openssl/evp.h>

namespace OoxmlDecryption {

namespace {

// The password as the key derivation takes it: UTF-16LE without a terminator.
QByteArray defaultPassword() {
    QByteArray out;
    for (char c : QByteArrayView("VelvetSweatshop"))
        out.append(c).append('\0');
    return out;
}

// Up to `length` bytes from `at`, fewer at the end; none past it.
QByteArrayView part(QByteArrayView bytes, qsizetype at, qsizetype length = -1) {
    if (at >= bytes.size())
        return {};
    const qsizetype left = bytes.size() - at;
    return bytes.sliced(at, length < 0 || length > left ? left : length);
}

QByteArray le32(quint32 v) {
    QByteArray out(4, '\0');
    qToLittleEndian(v, out.data());
    return out;
}

class Hasher {
public:
    explicit Hasher(const EVP_MD* md) : m_md(md), m_ctx(EVP_MD_CTX_new()) {}
    QByteArray operator()(QByteArrayView a, QByteArrayView b = {}) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestInit_ex(m_ctx.get(), m_md, nullptr);
        EVP_DigestUpdate(m_ctx.get(), a.data(), size_t(a.size()));
        EVP_DigestUpdate(m_ctx.get(), b.data(), size_t(b.size()));
        EVP_DigestFinal_ex(m_ctx.get(), out, &size);
        return QByteArray(reinterpret_cast<const char*>(out), size);
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    const EVP_MD* m_md;
    std::unique_ptr<EVP_MD_CTX, Free> m_ctx;
};

// Whole cipher blocks decrypted without padding; empty when the cipher refuses.
QByteArray decryptBlocks(const EVP_CIPHER* cipher, QByteArrayView key, QByteArrayView iv,
                         QByteArrayView data) {
    struct Free {
        void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, Free> ctx(EVP_CIPHER_CTX_new());
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data());
    QByteArray out(data.size() + EVP_MAX_BLOCK_LENGTH, '\0');
    int written = 0, last = 0;
    if (!EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, k, v) ||
        !EVP_CIPHER_CTX_set_padding(ctx.get(), 0) ||
        !EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                           reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) ||
        !EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written,
                             &last))
        return {};
    out.resize(written + last);
    return out;
}

const EVP_CIPHER* aes(int keyBits, bool cbc) {
    switch (keyBits) {
    case 128:
        return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 192:
        return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 256:
        return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default:
        return nullptr;
    }
}

// The stated size of the package and its encrypted bytes, whole blocks that cover it.
bool packageParts(QByteArrayView package, qint64 blockSize, qint64* size, QByteArrayView* data) {
    if (package.size() < 8)
        return false;
    *size = qint64(qFromLittleEndian<quint64>(package.data()) & 0x7FFFFFFFFFFFFFFF);
    const qint64 covered = (*size + blockSize - 1) / blockSize * blockSize;
    if (*size > package.size() - 8 || covered > package.size() - 8)
        return false;
    *data = part(package, 8, covered);
    return true;
}

// Standard encryption: AES-ECB under a key from 50,000 rounds of SHA-1.
Result decryptStandard(QByteArrayView info, QByteArrayView package, QByteArray* plain) {
    if (info.size() < 12)
        return Result::Damaged;
    const quint32 flags = qFromLittleEndian<quint32>(info.data() + 4);
    const quint32 headerSize = qFromLittleEndian<quint32>(info.data() + 8);
    if (headerSize < 32 || headerSize > quint32(info.size()) - 12)
        return Result::Damaged;
    const char* header = info.data() + 12;
    const quint32 algorithm = qFromLittleEndian<quint32>(header + 8);
    const quint32 hashAlgorithm = qFromLittleEndian<quint32>(header + 12);
    const int keyBits = int(qFromLittleEndian<quint32>(header + 16));
    const bool aesFlag = flags & 0x20;
    const bool knownAes = (algorithm == 0x660E && keyBits == 128) ||
                          (algorithm == 0x660F && keyBits == 192) ||
                          (algorithm == 0x6610 && keyBits == 256) || algorithm == 0;
    if (!aesFlag || !knownAes || (hashAlgorithm != 0 && hashAlgorithm != 0x8004))
        return Result::Unsupported; // RC4 CryptoAPI and the rest
    const QByteArrayView verifier = part(info, 12 + headerSize);
    if (verifier.size() < 4 + 16 + 16 + 4 + 32 || qFromLittleEndian<quint32>(verifier.data()) != 16)
        return Result::Damaged;
    const QByteArrayView salt = part(verifier, 4, 16);
    const QByteArrayView encryptedVerifier = part(verifier, 20, 16);
    const QByteArrayView encryptedVerifierHash = part(verifier, 40, 32);

    Hasher sha1(EVP_sha1());
    QByteArray h = sha1(salt, defaultPassword());
    for (quint32 i = 0; i < 50000; ++i)
        h = sha1(le32(i), h);
    h = sha1(h, le32(0));
    QByteArray inner(64, '\x36'), outer(64, '\x5C');
    for (qsizetype i = 0; i < h.size(); ++i) {
        inner[i] = char(inner[i] ^ h[i]);
        outer[i] = char(outer[i] ^ h[i]);
    }
    const QByteArray key = (sha1(inner) + sha1(outer)).left(keyBits / 8);
    const EVP_CIPHER* cipher = aes(keyBits, false);
    const QByteArray shown = decryptBlocks(cipher, key, {}, encryptedVerifier);
    const QByteArray shownHash = decryptBlocks(cipher, key, {}, encryptedVerifierHash);
    if (shown.isEmpty() || shownHash.left(20) != sha1(shown))
        return Result::NeedsPassword;
    qint64 size = 0;
    QByteArrayView data;
    if (!packageParts(package, 16, &size, &data))
        return Result::Damaged;
    *plain = decryptBlocks(cipher, key, {}, data);
    plain->truncate(size);
    return plain->size() == size ? Result::Ok : Result::Damaged;
}

const EVP_MD* digestNamed(QStringView name) {
    static const struct {
        const char16_t* name;
        const EVP_MD* (*md)();
    } digests[] = {{u"SHA1", EVP_sha1},
                   {u"SHA256", EVP_sha256},
                   {u"SHA384", EVP_sha384},
                   {u"SHA512", EVP_sha512},
                   {u"MD5", EVP_md5}};
    for (const auto& d : digests) {
        if (name.compare(QStringView(d.name), Qt::CaseInsensitive) == 0)
            return d.md();
    }
    return nullptr;
}

// The cipher settings of <keyData> and of the password's <encryptedKey>.
struct CipherParams {
    const EVP_MD* md = nullptr;
    const EVP_CIPHER* cipher = nullptr;
    int keyBytes = 0;
    int blockSize = 0;
    int hashSize = 0;
    QByteArray salt;
    bool read(const QXmlStreamAttributes& a) {
        md = digestNamed(a.value(QLatin1String("hashAlgorithm")));
        const bool cbc = a.value(QLatin1String("cipherChaining")) == u"ChainingModeCBC";
        const int keyBits = a.value(QLatin1String("keyBits")).toInt();
        cipher = a.value(QLatin1String("cipherAlgorithm")) == u"AES" && cbc ? aes(keyBits, true)
                                                                            : nullptr;
        keyBytes = keyBits / 8;
        blockSize = a.value(QLatin1String("blockSize")).toInt();
        hashSize = a.value(QLatin1String("hashSize")).toInt();
        salt = QByteArray::fromBase64(a.value(QLatin1String("saltValue")).toLatin1());
        return md && cipher && blockSize == 16 && hashSize > 0 && hashSize <= EVP_MAX_MD_SIZE &&
               !salt.isEmpty();
    }
};

// A key or vector cut to `size`, or padded with 0x36 up to it.
QByteArray fitted(QByteArray bytes, int size) {
    if (bytes.size() < size)
        bytes.append(QByteArray(size - bytes.size(), '\x36'));
    return bytes.left(size);
}

// Agile encryption: an XML description, a password key from SHA-512 (usually) spun
// 100,000 times that unlocks the package's own key, and the package in 4096-byte segments
// of AES-CBC, each with its own vector.
Result decryptAgile(QByteArrayView info, QByteArrayView package, QByteArray* plain) {
    QXmlStreamReader xml(part(info, 8).toByteArray());
    CipherParams data, password;
    bool haveData = false, havePassword = false;
    qint64 spinCount = 0;
    QByteArray verifierInput, verifierValue, keyValue;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == u"keyData") {
            haveData = data.read(a);
        } else if (xml.name() == u"encryptedKey" &&
                   xml.namespaceUri() ==
                       u"http://schemas.microsoft.com/office/2006/keyEncryptor/password") {
            havePassword = password.read(a);
            spinCount = a.value(QLatin1String("spinCount")).toLongLong();
            verifierInput = QByteArray::fromBase64(
                a.value(QLatin1String("encryptedVerifierHashInput")).toLatin1());
            verifierValue = QByteArray::fromBase64(
                a.value(QLatin1String("encryptedVerifierHashValue")).toLatin1());
            keyValue =
                QByteArray::fromBase64(a.value(QLatin1String("encryptedKeyValue")).toLatin1());
        }
    }
    if (xml.hasError() && !(haveData && havePassword))
        return Result::Damaged;
    if (!haveData || !havePassword)
        return Result::Unsupported; // a certificate only, or a cipher we do not know
    // At most the ten million rounds the format allows.
    if (spinCount < 0 || spinCount > 10'000'000)
        return Result::Damaged;

    Hasher hash(password.md);
    QByteArray h = hash(password.salt, defaultPassword());
    for (quint32 i = 0; i < quint32(spinCount); ++i)
        h = hash(le32(i), h);
    auto keyFor = [&](const char* block) {
        return fitted(hash(h, QByteArrayView(block, 8)), password.keyBytes);
    };
    const QByteArray iv = fitted(password.salt, password.blockSize);
    const QByteArray input = decryptBlocks(
        password.cipher, keyFor("\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79"), iv, verifierInput);
    const QByteArray value = decryptBlocks(
        password.cipher, keyFor("\xd7\xaa\x0f\x6d\x30\x61\x34\x4e"), iv, verifierValue);
    if (input.isEmpty() || value.size() < password.hashSize ||
        hash(input.left(password.salt.size())).left(password.hashSize) !=
            value.left(password.hashSize))
        return Result::NeedsPassword;
    const QByteArray key =
        decryptBlocks(password.cipher, keyFor("\x14\x6e\x0b\xe7\xab\xac\xd0\xd6"), iv, keyValue)
            .left(data.keyBytes);
    if (key.size() != data.keyBytes)
        return Result::Damaged;

    qint64 size = 0;
    QByteArrayView encrypted;
    if (!packageParts(package, data.blockSize, &size, &encrypted))
        return Result::Damaged;
    Hasher dataHash(data.md);
    constexpr qsizetype kSegment = 4096;
    plain->clear();
    plain->reserve(encrypted.size());
    for (qsizetype at = 0, segment = 0; at < encrypted.size(); at += kSegment, ++segment) {
        const QByteArray segmentIv =
            fitted(dataHash(data.salt, le32(quint32(segment))), data.blockSize);
        const QByteArray segmentText =
            decryptBlocks(data.cipher, key, segmentIv, part(encrypted, at, kSegment));
        if (segmentText.isEmpty())
            return Result::Damaged;
        plain->append(segmentText);
    }
    plain->truncate(size);
    return plain->size() == size ? Result::Ok : Result::Damaged;
}

} // namespace

Result decrypt(QByteArrayView info, QByteArrayView package, QByteArray* plain) {
    if (info.size() < 8)
        return Result::Damaged;
    const quint16 major = qFromLittleEndian<quint16>(info.data());
    const quint16 minor = qFromLittleEndian<quint16>(info.data() + 2);
    if (major == 4 && minor == 4)
        return decryptAgile(info, package, plain);
    if ((major == 2 || major == 3 || major == 4) && minor == 2)
        return decryptStandard(info, package, plain);
    return Result::Unsupported; // extensible encryption, or a version yet to come
}

} // namespace OoxmlDecryption
