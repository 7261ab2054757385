#include "app/window/ScaleLook.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "posix/PathText.h"
#include "posix/ProgramFolder.h"
#include "posix/SmallFile.h"
#include "posix/XdgFolder.h"

namespace fm {

namespace {

// The widest stretch of `font`, at most `first` and at least kNarrowest, at which `text` fits
// `width`, as stepping down from `first` would find it. Qt draws a stretch in the face whose own
// stretch lies nearest, scaled: each face takes a run of stretches, and within it the text widens
// with the stretch. So between two stretches of one face that are too wide, all are; and above
// one that fits, the widest that fits is a step or two up.
constexpr int kNarrowest = 50;

int fittingStretch(QFont font, const QString& text, int width, int first) {
    const auto widthAt = [&](int stretch) {
        font.setStretch(stretch);
        return QFontMetrics(font).horizontalAdvance(text);
    };
    const auto faceAt = [&](int stretch) {
        font.setStretch(stretch);
        return QFontInfo(font).styleName();
    };
    int tooWide = first + 1;
    int tooWideWidth = 0;
    for (;;) {
        int next = first;
        if (tooWide <= first) {
            // The width shrinks about in proportion to the stretch within a face.
            next = std::clamp(tooWide * width / tooWideWidth, kNarrowest, tooWide - 1);
            if (faceAt(next) != faceAt(tooWide)) {
                next = tooWide - 1;
            }
        }
        const int measured = widthAt(next);
        if (measured <= width) {
            while (next + 1 < tooWide && widthAt(next + 1) <= width) {
                ++next;
            }
            return next;
        }
        if (next == kNarrowest) {
            return next;
        }
        tooWide = next;
        tooWideWidth = measured;
    }
}

// What the stretch depends on, as the cache keeps it beside the stretch: the font, its size, the
// width to fit, the text's width unstretched, which changes with the font's version, and the
// text, which a calibration of the scale changes. A change of the fonts that this misses,
// another condensed face, is the search's to find after the first frame.
QString cacheKey(const QString& text, const QFont& designed, int width, int designedWidth) {
    return QStringList{designed.family(), QString::number(designed.pixelSize()),
                       QString::number(width), QString::number(designedWidth), text}
        .join('\t');
}

// The cache's folder. One that cannot be had, a link there that may not be followed among them,
// costs each start the search and is no failure: the cache is not used.
ProgramFolder cacheFolder() {
    return ProgramFolder(joinedPath(xdgFolder("XDG_CACHE_HOME", ".cache"), "fm"));
}

constexpr char kCacheName[] = "scale";

constexpr std::size_t kLargestCache = 1024;

// The stretch that the cache keeps for `key`: nothing where it keeps none, or for another key.
std::optional<int> rememberedStretch(const QString& key) {
    const auto bytes = readSmallFile(cacheFolder(), kCacheName, kLargestCache);
    const QString line = bytes ? QString::fromUtf8(*bytes) : QString();
    const qsizetype split = line.lastIndexOf('\t');
    if (!line.endsWith('\n') || split < 0 || QStringView(line).first(split) != key) {
        return std::nullopt;
    }
    bool isNumber = false;
    const int stretch = QStringView(line).sliced(split + 1).chopped(1).toInt(&isNumber);
    if (!isNumber || stretch < kNarrowest || stretch > 100) {
        return std::nullopt;
    }
    return stretch;
}

class CacheNotKept final : public std::runtime_error {
public:
    CacheNotKept() : std::runtime_error("the cache cannot be written") {}
};

[[noreturn]] void notKept(int) {
    throw CacheNotKept();
}

void keepStretch(const QString& key, int stretch) {
    try {
        ProgramFolder folder = cacheFolder();
        replaceSmallFile(folder, kCacheName,
                         (key + '\t' + QString::number(stretch) + '\n').toStdString(), notKept);
    } catch (const CacheNotKept&) {
        // A cache that cannot be written costs the next start the search, and nothing else.
    }
}

ScaleLook lookAt(const QString& text, const QFont& designed, int stretch) {
    QFont font = designed;
    font.setStretch(stretch);
    QLabel measure(text);
    measure.setFont(font);
    return ScaleLook{font, measure.sizeHint()};
}

int searchedStretch(const QString& text, int width, const QFont& designed, int designedWidth) {
    const int first = std::clamp(100 * width / designedWidth, kNarrowest, 100);
    return fittingStretch(designed, text, width, first);
}

}  // namespace

ScaleLook scaleLook(const QString& text, int width, const QFont& designed) {
    const int designedWidth = QFontMetrics(designed).horizontalAdvance(text);
    if (const auto stretch = rememberedStretch(cacheKey(text, designed, width, designedWidth))) {
        const ScaleLook look = lookAt(text, designed, *stretch);
        if (QFontMetrics(look.font).horizontalAdvance(text) <= width) {
            return look;
        }
    }
    return lookAt(text, designed, searchedStretch(text, width, designed, designedWidth));
}

ScaleLook searchedScaleLook(const QString& text, int width, const QFont& designed) {
    const int designedWidth = QFontMetrics(designed).horizontalAdvance(text);
    const int stretch = searchedStretch(text, width, designed, designedWidth);
    const QString key = cacheKey(text, designed, width, designedWidth);
    if (rememberedStretch(key) != stretch) {
        keepStretch(key, stretch);
    }
    return lookAt(text, designed, stretch);
}

}  // namespace fm
