#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/Prompter.h"
#include "app/Startup.h"
#include "render/PrintJob.h"
#include "render/Renderer.h"
#include "store/TemplateStore.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyleFactory>
#include <cstdio>

int main(int argc, char** argv) {
    tuneAllocatorForPrinting();
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString verb = command_line::verbOf(args);

    if (!verb.isEmpty()) {
        // The verbs draw and print without a window.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return command_line::run(args, QCoreApplication::applicationDirPath());
    }
    if (!startup::haveDisplay()) {
        std::fprintf(stderr, "%s\n", qPrintable(startup::noDisplayMessage()));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("printdesk"));
    if (QStyleFactory::keys().contains(QStringLiteral("Fusion")))
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    renderer::registerFontSubstitutions();
    const ProgramHome home = ProgramHome::resolve(command_line::homeOption(args),
                                                  QCoreApplication::applicationDirPath());
    WidgetPrompter prompter;
    TemplateStore store;
    auto window = startup::createMainWindow(home, store, prompter);
    if (!window)
        return 1;
    window->move(50, 50);
    window->show();
    return app.exec();
}
