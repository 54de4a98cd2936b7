// Reads a 100,000-row x 10-column workbook with SpreadsheetReader::readTable and prints
// the wall time and peak memory of the read. Targets: at most 2 s and 300 MB.
// The workbook is written in libxlsxwriter's constant-memory mode (inline strings); a
// second one with a shared string table, as spreadsheet programs save, follows.

#include "data/SpreadsheetReader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <dlfcn.h>
#include <malloc.h>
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
    int (*trim)(size_t) = nullptr; // the namespace's own malloc_trim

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
               get(writeNumber, "worksheet_write_number") && get(close, "workbook_close") &&
               get(trim, "malloc_trim");
    }
};

bool writeWorkbook(const Writer& w, const QString& path, bool constantMemory) {
    lxw_workbook_options options = {};
    options.constant_memory = constantMemory;
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = w.newWorkbook(file.constData(), &options);
    lxw_worksheet* ws = w.addWorksheet(wb, "名单");
    lxw_format* date = w.addFormat(wb);
    w.setNumFormat(date, "yyyy-mm-dd");
    const char* head[kColumns] = {"姓名", "编号", "日期", "金额",   "电话",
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
    const bool ok = w.close(wb) == LXW_NO_ERROR;
    // Hand the writer's freed heap back, so the figures below are the reader's.
    w.trim(0);
    return ok;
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

// Times readTable on one workbook and prints the figures; false when the read fails.
bool measure(const Writer& writer, const QString& path, bool constantMemory) {
    QElapsedTimer timer;
    timer.start();
    if (!writeWorkbook(writer, path, constantMemory)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s: wrote %d x %d cells (%.1f MB) in %lld ms\n",
                constantMemory ? "inline strings" : "shared strings", kRows, kColumns,
                QFile(path).size() / 1e6, static_cast<long long>(timer.elapsed()));

    QString error;
    timer.restart();
    const auto preview = SpreadsheetReader::readRows(path, QString(), 20, &error);
    std::printf("  readRows(20 rows): %lld ms\n", static_cast<long long>(timer.elapsed()));

    malloc_trim(0); // what the previous round freed
    resetPeak();
    const qint64 before = statusKiB("VmRSS:");
    timer.restart();
    const auto table = SpreadsheetReader::readTable(path, QString(), 1, &error);
    const qint64 elapsed = timer.elapsed();
    if (!preview || !table) {
        std::fprintf(stderr, "read failed: %s\n", qPrintable(error));
        return false;
    }
    std::printf("  readTable: %lld rows x %lld columns in %lld ms (target 2000 ms)\n",
                static_cast<long long>(table->rows.size()),
                static_cast<long long>(table->columns.size()), static_cast<long long>(elapsed));
    std::printf("  RSS before read: %.1f MB; peak during read: %.1f MB (target 300 MB)\n",
                before / 1024.0, statusKiB("VmHWM:") / 1024.0);
    std::printf("  row 42: %s\n", qPrintable(table->rows.at(41).join(QStringLiteral(" | "))));
    return true;
}

} // namespace

int main() {
    Writer writer;
    if (!writer.load()) {
        std::fprintf(stderr, "could not load libxlsxwriter: %s\n", dlerror());
        return 1;
    }
    QTemporaryDir dir;
    const bool ok = measure(writer, dir.filePath(QStringLiteral("inline.xlsx")), true) &&
                    measure(writer, dir.filePath(QStringLiteral("shared.xlsx")), false);
    return ok ? 0 : 1;
}
