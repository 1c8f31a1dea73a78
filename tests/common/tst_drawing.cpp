// Text drawing and the colour adjustments. A recording paint device shows
// which pieces of text are drawn where and in which style; images show the
// upward text's placement.

#include "Globals.h"
#include "Numbers.h"
#include "TestMain.h"

#include <QBuffer>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>

using namespace Globals;

namespace {

// One text item as the engine received it: its baseline point, its text, whether its font was
// italic, and the painter's world transform at that moment.
struct DrawnText {
    QPointF at;
    QString text;
    bool italic;
    QTransform transform;
};

// The engine draws nothing and keeps only the text items. Declaring every feature should keep
// QPainter from emulating operations around it, so text arrives here as text items.
class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // The transform is read from the painter at draw time so the upward-text test can check
        // the rotation and the scale that were in force.
        texts.append({p, item.text(), item.font().italic(), painter()->transform()});
    }
    Type type() const override { return User; }

    QList<DrawnText> texts;
};

// A 400 by 400 device whose engine is mutable because paintEngine() is const. Its width of 400 px
// over 106 mm gives 400 / 106 × 25.4 ≈ 95.8 dots per inch, in line with the 96 returned for the
// DPI metrics.
class RecordingDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

protected:
    // The default case answers the logical and physical DPI queries with 96, so fonts measured on
    // this device and fonts drawn on it agree.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 400;
        case PdmWidthMM:
        case PdmHeightMM:
            return 106;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 96;
        }
    }
};

// One fixed family and pixel size are used both for drawing and in widthOf, so the expected
// positions come from the same metrics as the drawn text.
QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    return font;
}

// The text is measured against a RecordingDevice so the widths use the same device metrics as the
// drawing.
double widthOf(const QString& text, bool italic = false)
{
    QFont font = testFont();
    font.setItalic(italic);
    RecordingDevice device;
    return QFontMetricsF(font, &device).horizontalAdvance(text);
}

// The bounding box of the pixels that are not white.
QRect inkBox(const QImage& image)
{
    // A default QRect is null, and each united 1×1 rect grows it; an all-white image therefore
    // gives an empty box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestDrawing : public QObject {
    Q_OBJECT
private slots:
    void drawStringC_data();
    void drawStringC();
    void drawStringCClearsItalicAfterE();
    void drawStringR();
    void drawStringUPlacement_data();
    void drawStringUPlacement();
    void drawStringUReadsUpwardAndRestores();
    void drawStringUPrintsAsText();
    void muteColor_data();
    void muteColor();
    void darkenColor_data();
    void darkenColor();
};

void TestDrawing::drawStringC_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("italicE");
    // Parts drawn in order; "e*" marks the italic "e".
    QTest::addColumn<QStringList>("pieces");
    // The "é" is built from its code point, so the data does not depend on the source file's
    // encoding.
    const QString e = QString(QChar(0xE9));
    QTest::newRow("plain, centred") << "Strategy 1" << true << QStringList{"Strategy 1"};
    QTest::newRow("italicE off") << "2" + e << false << QStringList{"2" + e};
    // With italicE set, each "é" is drawn as a separate italic "e", splitting "2é" into "2" and an
    // italic "e".
    QTest::newRow("2 then italic e") << "2" + e << true << QStringList{"2", "e*"};
    QTest::newRow("only the e") << e << true << QStringList{"e*"};
    QTest::newRow("inside") << "a" + e + "b" << true << QStringList{"a", "e*", "b"};
    QTest::newRow("two in a row") << e + e << true << QStringList{"e*", "e*"};
}

void TestDrawing::drawStringC()
{
    QFETCH(QString, text);
    QFETCH(bool, italicE);
    QFETCH(QStringList, pieces);
    RecordingDevice device;
    {
        QPainter g(&device);
        g.setFont(testFont());
        DrawStringC(g, text, 100, 50, italicE);
    }
    const QList<DrawnText>& drawn = device.engine.texts;
    QCOMPARE(drawn.size(), pieces.size());
    // Centred on the width of the whole text with upright "é"; each piece
    // starts where the previous one ended, cut to whole pixels.
    int left = toInt32(100 - widthOf(text) / 2);
    for (int i = 0; i < pieces.size(); ++i) {
        // "e*" in the data stands for an italic "e", so the expected text is a plain "e" drawn in
        // italic.
        const bool italic = pieces[i] == "e*";
        const QString piece = italic ? QStringLiteral("e") : pieces[i];
        QCOMPARE(drawn[i].text, piece);
        QCOMPARE(drawn[i].italic, italic);
        QCOMPARE(drawn[i].at, QPointF(left, 50));
        left = toInt32(left + widthOf(piece, italic));
    }
}

void TestDrawing::drawStringCClearsItalicAfterE()
{
    RecordingDevice device;
    QPainter g(&device);
    QFont italic = testFont();
    italic.setItalic(true);
    g.setFont(italic);
    DrawStringC(g, "x", 100, 50, true);
    // When the text has no "é", DrawStringC leaves the italic font in place; after drawing an "é",
    // the painter's font is no longer italic.
    QVERIFY(g.font().italic()); // no "é": nothing changes
    DrawStringC(g, QString("x") + QChar(0xE9), 100, 50, true);
    QVERIFY(!g.font().italic());
}

void TestDrawing::drawStringR()
{
    RecordingDevice device;
    {
        QPainter g(&device);
        g.setFont(testFont());
        DrawStringR(g, "0.25", 80, 30);
    }
    QCOMPARE(device.engine.texts.size(), 1);
    // Right-aligned: the text ends at x = 80, so it starts at the whole-pixel position toInt32(80
    // − width), on baseline 30.
    QCOMPARE(device.engine.texts[0].at, QPointF(toInt32(80 - widthOf("0.25")), 30));
}

void TestDrawing::drawStringUPlacement_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("scale 1") << 1.0;
    QTest::newRow("printout scale 4") << 4.0;
}

void TestDrawing::drawStringUPlacement()
{
    QFETCH(double, scale);
    // The image starts all white so that inkBox finds only the drawn text.
    QImage image(300, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter g(&image);
        g.setFont(testFont());
        g.setPen(Qt::red);
        DrawStringU(g, "Generations", 200, 150, scale);
    }
    const QRect ink = inkBox(image);
    QVERIFY(!ink.isEmpty());
    // Tall and narrow, its baseline just left of x (a text without
    // descenders ends there), centred on y.
    QVERIFY2(ink.right() < 200 && ink.right() >= 194, qPrintable(QString::number(ink.right())));
    QVERIFY(ink.width() <= 16);
    // Turned upright, the text's height should equal its horizontal width within 4 px.
    QVERIFY(qAbs(ink.height() - widthOf("Generations")) <= 4);
    QVERIFY2(qAbs(ink.center().y() - 150) <= 3, qPrintable(QString::number(ink.center().y())));
    // Drawn in black, not in the painter's colour.
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Red close to green means grey or black pixels; drawing with the red pen would give
            // high red and low green.
            QVERIFY(qAbs(c.red() - c.green()) <= 2);
        }
}

void TestDrawing::drawStringUReadsUpwardAndRestores()
{
    RecordingDevice device;
    QPainter g(&device);
    QFont font = testFont();
    font.setBold(true);
    g.setFont(font);
    g.setPen(Qt::blue);
    DrawStringU(g, "Payoff", 100, 100, 4);
    QCOMPARE(device.engine.texts.size(), 1);
    const QTransform t = device.engine.texts[0].transform;
    // The image of the unit x vector shows the direction of the text: x ≈ 0 and y ≈ −0.25 mean a
    // turn to point upward at a quarter of the scale.
    const QPointF along = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
    QVERIFY(qAbs(along.x()) < 1e-9);
    QVERIFY(along.y() < 0);                 // reads from bottom to top
    QVERIFY(qAbs(along.y() + 0.25) < 0.05); // drawn four times as large, reduced to a quarter
    // After drawing, the font, the pen and the identity transform must all be back as they were.
    QCOMPARE(g.font(), font);
    QCOMPARE(g.pen().color(), QColor(Qt::blue));
    QVERIFY(g.transform().isIdentity());
}

void TestDrawing::drawStringUPrintsAsText()
{
    // Printed upward text stays text (sharp at any resolution), not a picture.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The writer and painter live in a block, so the PDF is finished before its bytes are
        // searched.
        QPdfWriter writer(&pdf);
        QPainter g(&writer);
        g.setFont(testFont());
        DrawStringU(g, "Frequency", 2000, 2000, 4);
    }
    // "/FontFile" marks an embedded font, and "/Subtype /Image" would mark a raster picture.
    QVERIFY(pdf.data().contains("/FontFile"));
    QVERIFY(!pdf.data().contains("/Subtype /Image"));
}

void TestDrawing::muteColor_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("active unchanged") << QColor(0xFF0000) << true << QColor(0xFF0000);
    // The rows fit the inactive channel (c + 188) / 2 cut to a whole number, for example (255 +
    // 188) / 2 = 221 for red; black alone gives 0x66 instead of (0 + 188) / 2 = 94 = 0x5E.
    QTest::newRow("black inactive is 666666, not 5E5E5E") << QColor(0, 0, 0) << false << QColor(0x666666);
    QTest::newRow("red halfway to 188") << QColor(0xFF0000) << false << QColor(221, 94, 94);
    QTest::newRow("white") << QColor(0xFFFFFF) << false << QColor(221, 221, 221);
    // (1 + 188) / 2 = 94.5 → 94, 190 / 2 = 95, and 191 / 2 = 95.5 → 95.
    QTest::newRow("odd difference truncated") << QColor(1, 2, 3) << false << QColor(94, 95, 95);
}

void TestDrawing::muteColor()
{
    QFETCH(QColor, colour);
    QFETCH(bool, active);
    QFETCH(QColor, expected);
    QCOMPARE(MuteColor(colour, active), expected);
}

void TestDrawing::darkenColor_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("black stays black") << QColor(0, 0, 0) << 0.2 << QColor(0, 0, 0);
    // Darkening by 0.2 keeps 0.8 of each channel: 255 × 0.8 = 204 = 0xCC.
    QTest::newRow("white to CC") << QColor(0xFFFFFF) << 0.2 << QColor(0xCCCCCC);
    // 128 × 0.8 = 102.4 is cut to 102, and 255 × 0.8 gives 204.
    QTest::newRow("truncated") << QColor(0x0080FF) << 0.2 << QColor(0, 102, 204);
    QTest::newRow("nothing") << QColor(0x123456) << 0.0 << QColor(0x123456);
}

void TestDrawing::darkenColor()
{
    QFETCH(QColor, colour);
    QFETCH(double, amount);
    QFETCH(QColor, expected);
    QCOMPARE(DarkenColor(colour, amount), expected);
}

KELVANE_TEST_MAIN(TestDrawing)
#include "tst_drawing.moc"
