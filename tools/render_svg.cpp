// Renders SVG files to PNG at given pixel sizes through Qt's own SVG image plugin, the renderer the
// editor itself draws its icons with. Usage: render_svg IN.svg SIZE OUT.png [IN.svg SIZE OUT.png ...]
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments().mid(1);
    if (args.isEmpty() || args.size() % 3 != 0) {
        std::fputs("usage: render_svg IN.svg SIZE OUT.png [IN.svg SIZE OUT.png ...]\n", stderr);
        return 2;
    }
    for (qsizetype i = 0; i < args.size(); i += 3) {
        bool ok = false;
        const int size = args.at(i + 1).toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "bad size: %s\n", qPrintable(args.at(i + 1)));
            return 2;
        }
        QImageReader reader(args.at(i), QByteArrayLiteral("svg"));
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(args.at(i)), qPrintable(reader.errorString()));
            return 1;
        }
        if (!image.save(args.at(i + 2), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(i + 2)));
            return 1;
        }
    }
    return 0;
}
