/*
 * Gathers the raw images embedded under one resource folder into a single icon, a pixmap per file.
 */
#include "app/window/WindowIcon.h"

#include <QDirIterator>
#include <QImage>
#include <QPixmap>
#include <QResource>

namespace fm {

QIcon windowIcon() {
    QIcon icon;
    for (QDirIterator images(":/window-icon"); images.hasNext();) {
        const QResource image(images.next());
        // The file name is the side in pixels: "48" takes 48 * 48 * 4 = 9216 bytes of data.
        const int side = images.fileName().toInt();
        icon.addPixmap(QPixmap::fromImage(
            QImage(image.data(), side, side, QImage::Format_ARGB32_Premultiplied)));
    }
    return icon;
}

}  // namespace fm
