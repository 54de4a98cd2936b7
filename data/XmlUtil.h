#pragma once

#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

namespace xmlutil {

// An attribute by local name: writers differ in the prefixes they bind.
inline QStringView attribute(const QXmlStreamAttributes& attributes, QStringView localName) {
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == localName)
            return a.value();
    }
    return {};
}

// A part name relative to the folder of another part, with "." and ".." resolved;
// a leading "/" makes it relative to the package root.
inline QString resolvePart(const QString& baseFolder, const QString& target) {
    QStringList parts;
    if (!target.startsWith(u'/'))
        parts = baseFolder.split(u'/', Qt::SkipEmptyParts);
    for (const QString& segment : target.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (segment != u".") {
            parts.append(segment);
        }
    }
    return parts.join(u'/');
}

} // namespace xmlutil
