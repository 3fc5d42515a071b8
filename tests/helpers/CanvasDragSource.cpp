// A drag source in a process of its own, for the canvas's X11 drop test: a
// window at (0, 0) whose press starts a drag of the file named on the
// command line (as a URI list and as text), offering Copy and Move the way
// a file manager does. Prints "ready" once shown and the drag's outcome at
// its end, and runs on like a file manager until it is ended.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSourceWindow final : public QWidget {
public:
    explicit DragSourceWindow(QString path) : m_path(std::move(path)) {}

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(m_path)});
        data->setText(QUrl::fromLocalFile(m_path).toString());
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        std::printf("dropped %d\n", int(action));
        std::fflush(stdout);
        // The target asks for the data after the drop: keep serving it
        // until the test ends this process.
    }

private:
    QString m_path;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    DragSourceWindow window(QString::fromLocal8Bit(argv[1]));
    // Above a canvas window that stays on top itself.
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(QStringLiteral("canvas-drag-source"));
    window.setGeometry(0, 0, 200, 200);
    window.show();
    QTimer::singleShot(200, &window, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    // Never outlive a test that stopped waiting.
    QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
    return app.exec();
}
