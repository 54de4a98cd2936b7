#pragma once

#include <QString>

class TemplateStore;

// The database a template's rows were last imported from, kept per template in 数据源表 as its
// address without password, so that the next 从数据库导入 offers it. The table is made on the
// first write and goes with its template (export, delete).
namespace kept_source {

// The kept address; empty when none is kept or the table does not exist yet.
QString read(TemplateStore& store, const QString& templateId);
// Keeps `address` for the template (an empty one forgets it).
bool write(TemplateStore& store, const QString& templateId, const QString& address,
           QString* error);

} // namespace kept_source
