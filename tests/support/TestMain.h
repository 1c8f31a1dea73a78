#pragma once
// Every widget test runs on the offscreen platform with the Fusion style and
// DejaVu Sans, so text metrics and pixels are the same on every machine.

#include "Application.h"

#include <QStandardPaths>
#include <QtTest>

#define KELVANE_TEST_MAIN(TestClass)                                                                         \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                         \
        QStandardPaths::setTestModeEnabled(true);                                                            \
        KelvaneApplication app(argc, argv);                                                                  \
        KelvaneApplication::useFixedLook();                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        TestClass tc;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
