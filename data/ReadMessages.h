#pragma once

#include <QString>

// Texts shown to the user in a message box when a data file cannot be read.
namespace readmsg {

inline QString cannotOpen() {
    return QStringLiteral("无法打开该文件，请确认文件存在并且有读取权限。");
}
inline QString notSpreadsheet() {
    return QStringLiteral("无法读取该文件：不是有效的电子表格文件。");
}
inline QString damaged() {
    return QStringLiteral("无法读取该文件：文件已损坏或不完整。");
}
inline QString encrypted() {
    return QStringLiteral("该文件已加密，无法读取。");
}
inline QString needsPassword() {
    return QStringLiteral(
        "该文件设有打开密码，无法读取：请在电子表格程序中去掉密码后另存，再导入。");
}
inline QString oldExcel() {
    return QStringLiteral("无法读取该文件：Excel 4.0 及更早版本的文件，请另存为 .xlsx 后再导入。");
}
inline QString tooLarge() {
    return QStringLiteral("无法读取该文件：文件中的数据过大，超出了可以导入的范围。");
}
inline QString noRows() {
    return QStringLiteral("该工作表没有数据行。");
}
inline QString headerPastEnd() {
    return QStringLiteral("标题行号超出了表格的行数。");
}
inline QString noSuchSheet(const QString& name) {
    return QStringLiteral("找不到工作表“%1”。").arg(name);
}
inline QString skippedEmptyRows(qsizetype count) {
    return QStringLiteral("已跳过 %1 个空行（整行单元格都为空），它们不打印。").arg(count);
}
inline QString unknownEncoding(const QString& name) {
    return QStringLiteral("不认识的文字编码“%1”，请换一种编码（如 UTF-8、GB18030、Windows-1252）。")
        .arg(name);
}
inline QString noSheets() {
    return QStringLiteral("该文件中没有工作表。");
}

} // namespace readmsg
