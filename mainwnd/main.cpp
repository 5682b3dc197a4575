#include <QApplication>
#include <QMainWindow>

#include <clocale>

#include "app/brapp.h"

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QMainWindow w;
    w.setWindowTitle("Brindle");
    w.resize(800, 600);
    w.show();
    return qapp.exec();
}
