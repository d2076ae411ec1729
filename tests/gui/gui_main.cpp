// The GUI tests' entry: the explorer's own application object, on Qt's
// offscreen platform unless another one is asked for.
#include <gtest/gtest.h>

#include "browser/application.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ondrel::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
