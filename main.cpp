// The program entry of Ondrel Explorer.
#include <QApplication>

#include "browser/mainform.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Ondrel Explorer");
    ondrel::TForm1 form;
    form.setWindowTitle("Ondrel Explorer");
    form.show();
    return QApplication::exec();
}
