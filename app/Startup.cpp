#include "app/Startup.h"

#include <QCoreApplication>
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
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
