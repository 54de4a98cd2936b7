// .pdt import: a template file read and checked and, when it passes, imported into a database
// and deleted again. Each input is first sealed with the checksum of its own tables, as an
// attacker would, so that the fuzzer reaches the checks of rows, types and bounds behind it.
// The seeds are files that `printdesk export-template` wrote: one template with every kind of
// row (texts, one with a box, a picture, a code with a running number, kept links), and one
// with a single text.
#include "FuzzSupport.h"

#include "store/ExtraTables.h"
#include "store/Schema.h"
#include "store/TemplateFile.h"
#include "store/TemplateStore.h"
#include "tests/common/TemplateFileSeal.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

// Rows left in the tables that hold templates once the imported one is deleted: a row the
// import wrote that is not the template's own.
qint64 rowsLeft(TemplateStore& store) {
    qint64 n = 0;
    QSqlQuery q(store.database());
    for (const QString& t : Schema::tables().mid(0, 3) + Schema::perTemplate())
        if (extra_tables::exists(store.database(), t) &&
            q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(extra_tables::quoted(t))) &&
            q.next())
            n += q.value(0).toLongLong();
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir(QStringLiteral("/dev/shm/printdesk-fuzz-pdt-XXXXXX"));
    static TemplateStore* store = [] {
        const QString db = dir.filePath(QStringLiteral("mb.db"));
        auto* s = new TemplateStore;
        if (!TemplateStore::createEmpty(db) || !s->open(db))
            std::abort();
        return s;
    }();
    const QString path = dir.filePath(QStringLiteral("in.pdt"));
    for (const char* beside : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(beside));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    testing_helpers::resealTemplateFile(path);
    for (const char* beside : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(beside));

    QString error;
    const auto contents = TemplateFile::read(path, &error);
    if (!contents)
        return 0;
    const QString id = QStringLiteral("MBFZ");
    if (!TemplateFile::import(*store, *contents, id, &error))
        return 0;
    if (!store->deleteTemplate(id) || rowsLeft(*store) != 0) {
        std::fprintf(stderr, "an import wrote rows that are not its template's own\n");
        std::abort();
    }
    return 0;
}
