// The explorer's main window.
#pragma once

#include <QMainWindow>

class QTreeWidget;

namespace ondrel {

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

private:
    QTreeWidget* TreeView1;
};

}  // namespace ondrel
