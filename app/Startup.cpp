/*
 * Prepares what the main window needs before it appears: a display check, Chinese texts and locale
 * for Qt, the caption font, and a store opened on the home's database. The functions keep no state
 * of their own; translator, locale and database changes live in Qt or in the store passed in.
 * haveDisplay reads only the environment, so it can run before an application object exists, while
 * the translator and font functions need one.
 */
#include "app/Startup.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/MainWindow.h"
#include "widgets/Prompter.h"
#include "store/DatabaseMessages.h"
#include "store/TemplateStore.h"


namespace startup {

std::unique_ptr<MainWindow> createMainWindow(const ProgramHome& home, TemplateStore& store,
                                             Prompter& prompter) {
    // The window is built on an open store, so the opening comes first; null means the messages
    // have already been shown.
    if (!store.open(home.databasePath())) {
        for (const QString& message : database_messages::forFailedOpen(store, home))
            prompter.message(nullptr, message);
        return nullptr;
    }
    return std::make_unique<MainWindow>(store, home, prompter);
}

QString noDisplayMessage() {
    return QStringLiteral(
        "printdesk: no display found (DISPLAY is not set); run the window under a display, "
        "e.g. `xvfb-run printdesk`, or use the command-line verbs `printdesk list`, "
        "`printdesk export` and `printdesk print` (see `printdesk --help`).");
}

bool haveDisplay() {
    // One non-empty variable is enough, and no connection is tried. QT_QPA_PLATFORM counts because
    // it can name a platform that needs no display, such as offscreen.
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace startup

bool startup::installQtTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Its parent is the application, so a translator that found no file would otherwise stay
        // until exit.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void startup::useChineseLocale() {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

QFont startup::uiFont() {
    constexpr int kPixelSize = 13; // the forms' captions were placed for about this size
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Both conditions matter: a bitmap face may list Simplified Chinese and still not scale
    // smoothly.
    const auto drawsChinese = [](const QString& family) {
        return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese) &&
               QFontDatabase::isSmoothlyScalable(family);
    };
    // The desktop's face may be an alias (Sans Serif) whose real face has no Chinese: Qt then
    // takes whatever face has the characters, often a thin bitmap one.
    const QString desktop = QFontInfo(font).family();
    if (!drawsChinese(desktop)) {
        const QStringList wanted = {"Noto Sans CJK SC",    "Source Han Sans SC", "Noto Sans SC",
                                    "WenQuanYi Micro Hei", "Microsoft YaHei",    "微软雅黑",
                                    "Droid Sans Fallback", "Noto Serif CJK SC"};
        for (const QString& family : wanted)
            if (drawsChinese(family)) {
                // The first family that qualifies wins and draws Latin text too; the desktop's
                // face remains as fallback. When none qualifies, the font keeps the desktop's
                // family and only its size changes.
                font.setFamilies({family, desktop});
                break;
            }
    }
    // Set in pixels, not points, so the screen's DPI does not alter the size.
    font.setPixelSize(kPixelSize);
    return font;
}
