#include "KxEarlyLeakCheck.h"

#include <QApplication>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Widget tests run on the offscreen platform unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        // QApplication adopts the user's locale; files are always written in "C".
        std::setlocale(LC_NUMERIC, "C");
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    KxEarlyLeakCheck();
    return result;
}
