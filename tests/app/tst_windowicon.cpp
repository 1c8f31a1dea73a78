// Kelvane's own icon on its windows: a game window opened through the App
// carries the built-in icon, at every size drawn, when the icon theme has no
// usable one (nothing installed, the installed SVG unreadable without Qt's
// SVG plugin, a damaged file), and the theme's when the theme draws one.

#include "AppTestSupport.h"
#include "FileBytes.h"
#include "TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

namespace {
enum Expected { BuiltIn, Theme, BuiltInOrTheme };

const QString appId = QStringLiteral(KELVANE_APP_ID);

// The hicolor theme's index as the desktop installs it, cut to the folders
// used here.
const QByteArray hicolorIndex = "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,scalable/apps\n\n"
                                "[48x48/apps]\nSize=48\nContext=Applications\nType=Threshold\n\n"
                                "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\n"
                                "Context=Applications\nType=Scalable\n";

QImage comparable(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }
QImage drawn(const QIcon& icon, int size) { return comparable(icon.pixmap(size).toImage()); }
QImage builtInPicture(int size)
{
    return comparable(QImage(QStringLiteral(":/kelvane/icons/kelvane-%1.png").arg(size)));
}

// A picture unlike Kelvane's, as a theme that restyles the icon has it.
QImage restyled()
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0, 160, 80));
    return image;
}

// What the desktop's platform theme gives Qt on X11 and Wayland: the hicolor
// theme over the icons folders of the XDG data folders. The offscreen
// platform of the tests has no icon theme.
void useDesktopIconTheme(const QStringList& dataDirs)
{
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDirs.join(QLatin1Char(':'))));
    QIcon::setThemeSearchPaths(QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory));
    QIcon::setThemeName(QStringLiteral("hicolor"));
}

void writeThemeIcon(const QString& dataDir, const QByteArray& bytes)
{
    const QString apps = dataDir + QStringLiteral("/icons/hicolor/48x48/apps");
    QVERIFY(QDir().mkpath(apps));
    writeBytes(apps + QLatin1Char('/') + appId + QStringLiteral(".png"), bytes);
}
} // namespace

class TestWindowIcon : public QObject, AppFixture<> {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_searchPaths;
    QString m_themeName;
    QByteArray m_dataDirs;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_searchPaths = QIcon::themeSearchPaths();
        m_themeName = QIcon::themeName();
        m_dataDirs = qgetenv("XDG_DATA_DIRS");

        // The system's hicolor theme, and a folder with no icons at all.
        QVERIFY(QDir().mkpath(path(QStringLiteral("system/icons/hicolor"))));
        writeBytes(path(QStringLiteral("system/icons/hicolor/index.theme")), hicolorIndex);
        QVERIFY(QDir().mkpath(path(QStringLiteral("empty"))));

        // Kelvane installed as the user installs it. Named for its component,
        // the install lists its files apart from the user's own
        // build/install_manifest.txt.
        QProcess install;
        install.start(QStringLiteral(CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(KELVANE_BUILD_DIR),
                       QStringLiteral("--component"), QStringLiteral("Unspecified"),
                       QStringLiteral("--prefix"), path(QStringLiteral("prefix"))});
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
        QVERIFY(QFile::exists(path(QStringLiteral("prefix/share/icons/hicolor/scalable/apps/")) + appId
                              + QStringLiteral(".svg")));

        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(restyled().save(&buffer, "PNG"));
        writeThemeIcon(path(QStringLiteral("restyled")), png);
        writeThemeIcon(path(QStringLiteral("damaged")), png.left(png.size() / 2));
    }

    void cleanup()
    {
        stopApp();
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setThemeName(m_themeName);
        qputenv("XDG_DATA_DIRS", m_dataDirs);
        QGuiApplication::setWindowIcon(QIcon());
    }

    void gameWindowIcon_data()
    {
        QTest::addColumn<QStringList>("dataDirs"); // none: no icon theme at all
        QTest::addColumn<int>("expected");
        QTest::newRow("no icon theme") << QStringList{} << int(BuiltIn);
        QTest::newRow("not installed") << QStringList{"empty", "system"} << int(BuiltIn);
        QTest::newRow("installed") << QStringList{"prefix/share", "system"} << int(BuiltInOrTheme);
        QTest::newRow("theme restyles it") << QStringList{"restyled", "system"} << int(Theme);
        QTest::newRow("theme's file damaged") << QStringList{"damaged", "system"} << int(BuiltIn);
    }
    void gameWindowIcon()
    {
        QFETCH(QStringList, dataDirs);
        QFETCH(int, expected);
        if (!dataDirs.isEmpty()) {
            for (QString& dir : dataDirs)
                dir = path(dir);
            useDesktopIconTheme(dataDirs);
        }
        startApp();
        WindowGame* w = app->NewWindow();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // What the window system is given for the title bar and switchers.
        const QIcon icon = w->windowHandle()->icon();

        if (expected == Theme) {
            QCOMPARE(drawn(icon, 48), comparable(restyled()));
            return;
        }
        if (expected == BuiltInOrTheme && icon.name() == appId) {
            // Qt's SVG plugin is installed: the theme's SVG is drawn.
            QVERIFY(!icon.pixmap(48).isNull());
            return;
        }
        QList<QSize> sizes;
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            sizes.append(QSize(size, size));
            QVERIFY(!builtInPicture(size).isNull());
            QCOMPARE(drawn(icon, size), builtInPicture(size));
        }
        QCOMPARE(icon.availableSizes(), sizes);
    }
};

KELVANE_TEST_MAIN(TestWindowIcon)
#include "tst_windowicon.moc"
