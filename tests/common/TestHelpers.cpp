#include "TestHelpers.h"

#include "store/TemplateStore.h"

#include <QDir>
#include <QFile>

namespace testing_helpers {

TempHome::TempHome() {
    QDir(dir.path()).mkpath("data");
    QDir(dir.path()).mkpath("ini");
    TemplateStore::createEmpty(dbPath());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace testing_helpers
