#pragma once

#include "store/TemplateRows.h"

#include <QString>
#include <optional>

class TemplateStore;

// The back of a template: another template of the library, named in 背面表 by the front's
// 编号. The back is a whole template of its own and is filled from its front's data row. The
// table is made on the first write.
namespace back_sides {

// The back of `frontId`; empty when it has none, or when the back named has been deleted.
QString backOf(TemplateStore& store, const QString& frontId);
// Names `backId` as the back of `frontId`, or takes the back away when `backId` is empty.
// Refused with a message: a template missing, the front as its own back, or a back whose
// paper is not the front's.
bool setBack(TemplateStore& store, const QString& frontId, const QString& backId,
             QString* error);
// Why `back` cannot print behind `front`: the sheet is one piece of paper, so the size and
// the way it is turned must agree. Empty when it can.
QString paperMismatch(const TemplateRow& front, const TemplateRow& back);

} // namespace back_sides
