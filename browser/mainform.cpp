#include "browser/mainform.h"

#include <QTreeWidget>

namespace ondrel {

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), TreeView1(new QTreeWidget(this)) {
    setObjectName("Form1");
    resize(565, 453);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    setCentralWidget(TreeView1);
}

}  // namespace ondrel
