// `printdesk` with a fault point armed: the kill test's child. "kill-after-history ARGS..."
// ends the process by SIGKILL where the print's record is written and what goes with it is
// not yet; "run ARGS..." is the command line as it is.
#include "cli/CommandLine.h"
#include "store/FaultPoint.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <csignal>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "kill-after-history") == 0)
        fault_point::setHook([](const char* name) {
            if (std::strcmp(name, "print-history-written") == 0)
                std::raise(SIGKILL);
        });
    // As main() runs the verbs: no window system.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeAt(1); // the program's name stays first, as main() passes it
    return command_line::run(args, QCoreApplication::applicationDirPath());
}
