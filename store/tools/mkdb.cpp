// Lays out the empty delivered template database; an existing file is left as it is.
#include "store/TemplateStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: printdesk-mkdb PATH\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (QFileInfo::exists(path))
        return 0;
    QString error;
    if (!TemplateStore::createEmpty(path, &error)) {
        std::fprintf(stderr, "printdesk-mkdb: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
