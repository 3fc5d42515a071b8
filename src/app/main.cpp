#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvane"));
    window.setCentralWidget(new QLabel(QStringLiteral("Quorvane")));
    window.resize(480, 640);
    window.show();
    return app.exec();
}
