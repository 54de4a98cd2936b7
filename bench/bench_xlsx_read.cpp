// Reads a 100,000-row x 10-column workbook with SpreadsheetReader::readTable and prints
// the wall time and peak memory of the read. Targets: at most 2 s and 300 MB.

#include "data/SpreadsheetReader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <dlfcn.h>
#include <xlsxwriter.h>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 10;

// libxlsxwriter in a link namespace of its own: linked normally, its minizip calls bind to
// the zipOpen & co. that QuaZip exports under the same names, and it crashes.
struct Writer {
    decltype(&workbook_new_opt) newWorkbook = nullptr;
    decltype(&workbook_add_worksheet) addWorksheet = nullptr;
    decltype(&workbook_add_format) addFormat = nullptr;
    decltype(&format_set_num_format) setNumFormat = nullptr;
    decltype(&worksheet_write_string) writeString = nullptr;
    decltype(&worksheet_write_number) writeNumber = nullptr;
    decltype(&workbook_close) close = nullptr;

    bool load() {
        void* lib = dlmopen(LM_ID_NEWLM, "libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return false;
        auto get = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        return get(newWorkbook, "workbook_new_opt") &&
               get(addWorksheet, "workbook_add_worksheet") &&
               get(addFormat, "workbook_add_format") &&
               get(setNumFormat, "format_set_num_format") &&
               get(writeString, "worksheet_write_string") &&
               get(writeNumber, "worksheet_write_number") && get(close, "workbook_close");
    }
};

bool writeWorkbook(const QString& path) {
    Writer w;
    if (!w.load())
        return false;
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = w.newWorkbook(file.constData(), &options);
    lxw_worksheet* ws = w.addWorksheet(wb, "名单");
    lxw_format* date = w.addFormat(wb);
    w.setNumFormat(date, "yyyy-mm-dd");
    const char* head[kColumns] = {"姓名", "编号", "日期", "金额", "电话",
                                  "单位", "职务", "地址", "证书号", "备注"};
    for (int c = 0; c < kColumns; ++c)
        w.writeString(ws, 0, c, head[c], nullptr);
    for (int r = 1; r <= kRows; ++r) {
        const QByteArray name = "学员" + QByteArray::number(r);
        const QByteArray unit = "第" + QByteArray::number(r % 97) + "分公司";
        const QByteArray address = "北京市海淀区某某路" + QByteArray::number(r) + "号";
        const QByteArray cert = "ZS2024-" + QByteArray::number(100000 + r);
        w.writeString(ws, r, 0, name.constData(), nullptr);
        w.writeNumber(ws, r, 1, r, nullptr);
        w.writeNumber(ws, r, 2, 40000 + r % 5000, date);
        w.writeNumber(ws, r, 3, r * 1.25, nullptr);
        w.writeNumber(ws, r, 4, 13800000000.0 + r, nullptr);
        w.writeString(ws, r, 5, unit.constData(), nullptr);
        w.writeString(ws, r, 6, r % 2 ? "工程师" : "经理", nullptr);
        w.writeString(ws, r, 7, address.constData(), nullptr);
        w.writeString(ws, r, 8, cert.constData(), nullptr);
        w.writeString(ws, r, 9, "合格", nullptr);
    }
    return w.close(wb) == LXW_NO_ERROR;
}

qint64 statusKiB(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Resets the peak so that it covers the read only, not writing the workbook.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

int main() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.xlsx"));
    QElapsedTimer timer;
    timer.start();
    if (!writeWorkbook(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("wrote %d x %d cells (%.1f MB) in %lld ms\n", kRows, kColumns,
                QFile(path).size() / 1e6, static_cast<long long>(timer.elapsed()));

    QString error;
    timer.restart();
    const auto preview = SpreadsheetReader::readRows(path, QString(), 20, &error);
    std::printf("readRows(20 rows): %lld ms\n", static_cast<long long>(timer.elapsed()));

    resetPeak();
    const qint64 before = statusKiB("VmRSS:");
    timer.restart();
    const auto table = SpreadsheetReader::readTable(path, QString(), 1, &error);
    const qint64 elapsed = timer.elapsed();
    if (!preview || !table) {
        std::fprintf(stderr, "read failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("readTable: %lld rows x %lld columns in %lld ms (target 2000 ms)\n",
                static_cast<long long>(table->rows.size()),
                static_cast<long long>(table->columns.size()), static_cast<long long>(elapsed));
    std::printf("RSS before read: %.1f MB; peak during read: %.1f MB (target 300 MB)\n",
                before / 1024.0, statusKiB("VmHWM:") / 1024.0);
    std::printf("sample row: %s\n", qPrintable(table->rows.at(41).join(QStringLiteral(" | "))));
    return 0;
}
