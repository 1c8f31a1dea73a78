#include "Resources.h"

#include <QList>
#include <QSize>
#include <algorithm>

void initResources() { Q_INIT_RESOURCE(kelvane); }

namespace {
// Drawn at each size that title bars, switchers and docks ask for, so none
// is a scaled copy of another.
QIcon builtInIcon()
{
    initResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/kelvane/icons/kelvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The window system takes a pixmap at each size the icon offers; one that
// draws nothing leaves a window with no icon at all.
bool drawsAtEverySize(const QIcon& icon)
{
    const QList<QSize> sizes = icon.availableSizes();
    return !sizes.isEmpty()
        && std::all_of(sizes.begin(), sizes.end(), [&](QSize size) { return !icon.pixmap(size).isNull(); });
}
} // namespace

QIcon ApplicationIcon()
{
    // A theme may restyle the icon. Without Qt's SVG plugin the installed SVG
    // is not found at all; a damaged file is found but draws nothing.
    const QIcon themed = QIcon::fromTheme(QStringLiteral(KELVANE_APP_ID));
    return drawsAtEverySize(themed) ? themed : builtInIcon();
}
