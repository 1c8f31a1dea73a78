#pragma once
// Every widget test runs on the offscreen platform with the Fusion style and
// DejaVu Sans, so text metrics and pixels are the same on every machine; and
// whatever it starts ends with it (ProcessKeeper.h).

#include "Application.h"
#include "ProcessKeeper.h"

#include <QStandardPaths>
#include <QtTest>

#define KELVANE_RUN_TEST(TestClass)                                                                          \
    ProcessKeeper::keepWhatTheTestsStart();                                                                  \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                      \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                             \
    QStandardPaths::setTestModeEnabled(true);                                                                \
    KelvaneApplication app(argc, argv);                                                                      \
    KelvaneApplication::useFixedLook();                                                                      \
    app.setAttribute(Qt::AA_Use96Dpi, true);                                                                 \
    TestClass tc;                                                                                            \
    QTEST_SET_MAIN_SOURCE_PATH                                                                               \
    return QTest::qExec(&tc, argc, argv);

#define KELVANE_TEST_MAIN(TestClass)                                                                         \
    int main(int argc, char** argv) { KELVANE_RUN_TEST(TestClass) }

// For a test that starts its own executable again as a second process: given
// childOption as its first argument, the executable runs childMain(argc, argv)
// instead of the tests.
#define KELVANE_TEST_MAIN_WITH_CHILD(TestClass, childOption, childMain)                                      \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        if (argc > 1 && qstrcmp(argv[1], childOption) == 0)                                                  \
            return childMain(argc, argv);                                                                    \
        KELVANE_RUN_TEST(TestClass)                                                                          \
    }
