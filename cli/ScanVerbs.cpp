#include "cli/ScanVerbs.h"
#include "cli/CommandLine.h"

#include "document/TemplateDocument.h"
#include "scan/FieldFinder.h"
#include "scan/Straighten.h"
#include "store/DatabaseMessages.h"
#include "store/ProgramHome.h"
#include "store/TemplateStore.h"

#include <QFile>
#include <cstdio>

namespace command_line {

namespace {

void printLine(FILE* to, const QString& text) {
    std::fputs(qPrintable(text + QLatin1Char('\n')), to);
}

// The words after the verb (without --home DIR) split into positional ones and the flags
// `known`; false with the usage printed for anything else.
bool splitArguments(const QStringList& args, const QStringList& known, int positional,
                    QStringList* words, QStringList* flags) {
    bool verbSeen = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--home")) {
            ++i;
        } else if (!verbSeen) {
            verbSeen = true;
        } else if (args[i].startsWith(QLatin1String("--"))) {
            if (!known.contains(args[i])) {
                printLine(stderr, QStringLiteral("printdesk: unknown option %1").arg(args[i]));
                std::fputs(qPrintable(usage()), stderr);
                return false;
            }
            *flags << args[i];
        } else {
            *words << args[i];
        }
    }
    if (words->size() != positional) {
        std::fputs(qPrintable(usage()), stderr);
        return false;
    }
    return true;
}

bool openStore(TemplateStore& store, const QStringList& args, const QString& executableDir) {
    const ProgramHome home = ProgramHome::resolve(homeOption(args), executableDir);
    if (store.open(home.databasePath()))
        return true;
    for (const QString& message : database_messages::forFailedOpen(store, home))
        printLine(stderr, message);
    return false;
}

std::optional<TemplateRow> readTemplate(TemplateStore& store, const QString& id) {
    auto row = store.readTemplate(id);
    if (!row)
        printLine(stderr, QStringLiteral("没有编号为“%1”的模板。").arg(id));
    return row;
}

} // namespace

int runBackground(const QStringList& args, const QString& executableDir) {
    QStringList words, flags;
    if (!splitArguments(args, {QStringLiteral("--straighten")}, 2, &words, &flags))
        return 2;
    TemplateStore store;
    if (!openStore(store, args, executableDir))
        return 1;
    std::optional<TemplateRow> row = readTemplate(store, words[0]);
    if (!row)
        return 1;
    QFile file(words[1]);
    if (!file.open(QIODevice::ReadOnly)) {
        printLine(stderr, QStringLiteral("无法读取图片文件“%1”。").arg(words[1]));
        return 1;
    }
    row->background = file.readAll();
    if (flags.contains(QLatin1String("--straighten"))) {
        const StraightenResult r = straighten::straighten(row->background, row->width, row->height);
        row->background = r.picture;
        printLine(stdout, straighten::summary(r));
    }
    if (!store.updateTemplate(row->id, *row, false)) {
        printLine(stderr, store.lastError());
        return 1;
    }
    return 0;
}

int runFindFields(const QStringList& args, const QString& executableDir) {
    QStringList words, flags;
    if (!splitArguments(args, {QStringLiteral("--add")}, 1, &words, &flags))
        return 2;
    TemplateStore store;
    if (!openStore(store, args, executableDir))
        return 1;
    TemplateDocument doc(store);
    if (!doc.open(words[0])) {
        printLine(stderr, QStringLiteral("没有编号为“%1”的模板。").arg(words[0]));
        return 1;
    }
    const TemplateRow& tpl = doc.storedTemplate();
    QString error;
    const QList<FieldProposal> found =
        field_finder::find(tpl.background, tpl.width, tpl.height, &error);
    if (!error.isEmpty()) {
        printLine(stderr, error);
        return 1;
    }
    QList<TextItemRow> texts;
    QList<PictureItemRow> pictures;
    for (const FieldProposal& p : found) {
        printLine(stdout, field_finder::describe(p));
        if (p.kind == FieldProposal::Kind::Text)
            texts << field_finder::textItem(p);
        else
            pictures << field_finder::pictureItem(p);
    }
    if (flags.contains(QLatin1String("--add")) && !found.isEmpty() &&
        !doc.addItems(texts, pictures, QStringLiteral("识别填写位置"), &error)) {
        printLine(stderr, error);
        return 1;
    }
    return 0;
}

} // namespace command_line
