// Build-time helper: the menu icon that is installed is made from the program's own
// artwork, so the two never drift apart.  icon_png INPUT.xpm OUTPUT.png

#include <QImage>
#include <QString>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const QImage image(QString::fromLocal8Bit(argv[1]));
  return !image.isNull() && image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
