#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tavrin"));
    window.resize(480, 800);
    window.show();
    return QApplication::exec();
}
