// The program entry of Ondrel Explorer.
#include "browser/application.h"

int main(int argc, char** argv) {
    ondrel::TApplication app(argc, argv);
    return ondrel::RunExplorer(app);
}
