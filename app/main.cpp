#include "cli/CommandLine.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "print/PrintJob.h"
#include "render/Renderer.h"
#include "store/TemplateStore.h"
#include "widgets/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    tuneAllocatorForPrinting();
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString verb = command_line::verbOf(args);
    const QStringList filesToOpen = command_line::filesToOpen(args);

    if (!verb.isEmpty() && filesToOpen.isEmpty()) {
        // The verbs draw and print without a window.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt warns on stderr without a runtime folder; stderr is for our own messages here.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            const QByteArray dir = "/tmp/runtime-" + QByteArray::number(getuid());
            if (QDir().mkpath(QString::fromLocal8Bit(dir)) &&
                QFile::setPermissions(QString::fromLocal8Bit(dir),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                qputenv("XDG_RUNTIME_DIR", dir);
        }
        // No widget is made: the verbs need Qt Gui's application (fonts, painting, printers).
        QGuiApplication app(argc, argv);
        return command_line::run(args, QCoreApplication::applicationDirPath());
    }
    if (!startup::haveDisplay()) {
        std::fprintf(stderr, "%s\n", qPrintable(startup::noDisplayMessage()));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("printdesk"));
    // The desktop entry's name: the shell shows its icon and name for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("cn.lanzhou.printdesk"));
    if (QStyleFactory::keys().contains(QStringLiteral("Fusion")))
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    renderer::registerFontSubstitutions();
    QApplication::setFont(startup::uiFont());
    startup::installQtTranslations();
    startup::useChineseLocale(); // the captions are Chinese
    const ProgramHome home = ProgramHome::resolve(command_line::homeOption(args),
                                                  QCoreApplication::applicationDirPath());
    WidgetPrompter prompter;
    TemplateStore store;
    auto window = startup::createMainWindow(home, store, prompter);
    if (!window)
        return 1;
    window->move(50, 50);
    window->show();
    // Files named on the command line are offered once the window is up.
    QTimer::singleShot(0, window.get(), [w = window.get(), filesToOpen] {
        for (const QString& file : filesToOpen)
            w->importTemplateFile(file);
    });
    return app.exec();
}
