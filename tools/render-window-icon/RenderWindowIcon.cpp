// Draws the window's icon when the panel is built: `fm_render_window_icon SVG FOLDER SIDE...`
// writes FOLDER/SIDE for each side, the icon as Qt's X11 platform draws a scalable icon into
// the window's _NET_WM_ICON: premultiplied ARGB pixels, row by row, as this machine stores them.
// The panel shows these pixels as they are, and loads neither the icon theme, whose index Qt
// parses at every start, nor Qt's SVG renderer.
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <stdexcept>
#include <string>

namespace {

void render(const QIcon& icon, int side, const QString& path) {
    const QImage image = icon.pixmap(QSize(side, side))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.size() != QSize(side, side)) {
        throw std::runtime_error("cannot draw the icon " + std::to_string(side) +
                                 " pixels wide: is Qt's SVG icon plugin installed?");
    }
    QFile file(path);
    const auto bytes = static_cast<qint64>(image.sizeInBytes());
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(image.constBits()), bytes) != bytes) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // Off screen, one device pixel a pixel: the build has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 4) {
        throw std::invalid_argument("usage: fm_render_window_icon SVG FOLDER SIDE...");
    }
    const QIcon icon(arguments[1]);
    for (qsizetype i = 3; i < arguments.size(); ++i) {
        render(icon, arguments[i].toInt(), arguments[2] + '/' + arguments[i]);
    }
    return 0;
}
