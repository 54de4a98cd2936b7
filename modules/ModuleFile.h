#pragma once

// Opening one of the program's own modules (the scan layer, the MySQL client): the libraries
// a print never needs are loaded only when their feature is first used.
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QString>
#include <QStringList>

namespace modules {

// The table the module file `name` gives through its C function `entry`: the file loaded into
// `library` — looked for next to the program (the build's program folder), then in
// `installedDir`. Null when it cannot be had, with `failure` set to `caption` (holding %1 for
// the path) and the loader's reason when the file is there but does not load.
template <typename Module>
Module* open(QLibrary& library, const char* name, const char* entry, const QString& installedDir,
             const QString& caption, QString& failure) {
    QStringList places;
    if (QCoreApplication::instance())
        places << QCoreApplication::applicationDirPath();
    places << installedDir;
    QString path = installedDir + u'/' + QLatin1String(name);
    for (const QString& dir : places) {
        if (QFileInfo::exists(dir + u'/' + QLatin1String(name))) {
            path = dir + u'/' + QLatin1String(name);
            break;
        }
    }
    library.setFileName(path);
    Module* module = nullptr;
    if (const auto give = reinterpret_cast<Module* (*)()>(library.resolve(entry)))
        module = give();
    if (!module) {
        failure = caption.arg(path);
        if (QFileInfo::exists(path))
            failure += QStringLiteral("（%1）").arg(library.errorString());
    }
    return module;
}

} // namespace modules
