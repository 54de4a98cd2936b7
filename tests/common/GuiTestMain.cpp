#include <QGuiApplication>
#include <gtest/gtest.h>

// For the binaries below the user interface: pages, fonts and pictures need a QGuiApplication,
// and nothing may create a widget.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
