#include <QApplication>
#include <gtest/gtest.h>

// Widgets need an application object. The tests run on the offscreen platform unless told
// otherwise, so they need no display, not even while CTest lists them.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
