#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Office Open XML workbooks that Excel encrypts with its built-in password (VelvetSweatshop)
// when the user typed none (a write password, "read-only recommended"): the zip package
// sits encrypted in a compound file, beside a stream that describes the encryption.
// Spreadsheet programs open these without asking, so we do too, for Standard (AES-ECB) and
// Agile (AES-CBC) encryption. A file locked with a password of its own needs that password,
// which we never ask for.
namespace OoxmlDecryption {

enum class Result { Ok, NeedsPassword, Unsupported, Damaged };

// `info` and `package` are the EncryptionInfo and EncryptedPackage streams; on Ok
// `plain` holds the zip package.
Result decrypt(QByteArrayView info, QByteArrayView package, QByteArray* plain);

} // namespace OoxmlDecryption
