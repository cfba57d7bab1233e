// Renders an SVG into a square image of the given size, in the format the output file's
// suffix names (png, icns): render_icons <in.svg> <size> <out>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() != 4) {
        err << "usage: render_icons <in.svg> <size> <out.png|out.icns>\n";
        return 2;
    }
    QSvgRenderer renderer(args.at(1));
    bool sizeOk = false;
    const int size = args.at(2).toInt(&sizeOk);
    if (!renderer.isValid() || !sizeOk || size <= 0) {
        err << "cannot read " << args.at(1) << " or bad size " << args.at(2) << "\n";
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.save(args.at(3))) {
        err << "cannot write " << args.at(3) << "\n";
        return 1;
    }
    return 0;
}
