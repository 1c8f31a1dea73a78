// The plot's drawing, checked by pixels on rendered pictures of a 582 × 244
// control: geometry, pixel primitives, band arithmetic, areas and curves,
// axes, the crash warning, the mutation marker and the inactive colours.

#include "Numbers.h"
#include "PlotFixture.h"
#include "PlotText.h"
#include "TestMain.h"

#include <QFontMetricsF>
#include <cmath>
#include <limits>

using Pixels = QList<QPair<QPoint, QRgb>>;

// Renders plots through the fixture's helpers and checks them pixel by pixel, mostly at the 582 ×
// 244 design size, where the panel spans x 45 to 545 and y 5 to 205. Pure functions are tested
// directly: CalculateSizes for the layout, the plotpx primitives on a blank 20 × 20 image, and
// stackBands for how frequencies become vertical spans. The other slots build a game with
// makeGame, change frequencies or PlotData fields, render through renderPlot and sample exact
// colours, so every expected pixel depends on that geometry. Most pictures are also saved with
// savePicture under the row's data tag.
class TestPlotDrawing : public QObject {
    Q_OBJECT

private:
    // Checks each (pixel, colour) pair; the message names the first miss.
    static void checkPixels(const QImage& image, const Pixels& pixels)
    {
        // Only the low 24 bits are compared, so the alpha byte of either value never decides a
        // match. QVERIFY2 returns from the slot on the first failing pixel, so later pairs go
        // unchecked.
        for (const auto& [p, expected] : pixels)
            QVERIFY2((image.pixel(p) & 0xFFFFFF) == (expected & 0xFFFFFF),
                     qPrintable(QStringLiteral("(%1, %2) is %3, expected %4")
                                    .arg(p.x())
                                    .arg(p.y())
                                    .arg(hexOf(image.pixel(p)), hexOf(expected))));
    }

private slots:
    void geometry_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("expected"); // L T W H TSX NTX TSY NTY R B points
        // At the design size the panel is 500 × 200, with 45 pixels on the left and 5 above. That
        // puts right and bottom at 545 and 205 and gives 250 points, one per two columns.
        QTest::newRow("design size") << QSize(582, 244)
                                     << QList<int>{45, 5, 500, 200, 50, 10, 20, 10, 545, 205, 250};
        // Subtracting the 44 rows the design size loses in height would leave 218, yet 220 is
        // expected, with a tick spacing of 22 for the same ten ticks.
        QTest::newRow("height not a multiple of ten")
            << QSize(600, 262) << QList<int>{45, 5, 518, 220, 50, 10, 22, 10, 563, 225, 259};
        // 2782 - 82 gives 2700 columns, which makes 54 ticks 50 apart and 1350 points. 1644 - 44
        // gives 1600 rows, in ten ticks of 160.
        QTest::newRow("largest window")
            << QSize(2782, 1644) << QList<int>{45, 5, 2700, 1600, 50, 54, 160, 10, 2745, 1605, 1350};
        // A control narrower or lower than its margins gets a zero-sized panel rather than a
        // negative one, so right and bottom collapse onto left and top.
        QTest::newRow("smaller than the margins")
            << QSize(60, 30) << QList<int>{45, 5, 0, 0, 50, 0, 0, 10, 45, 5, 0};
    }
    void geometry()
    {
        QFETCH(QSize, size);
        QFETCH(QList<int>, expected);
        // The points count is not a PlotGeometry field, so it is derived here as half the width: a
        // width of 500 gives 250.
        const PlotGeometry g = CalculateSizes(size.width(), size.height());
        const QList<int> got{g.PlotLeft,
                             g.PlotTop,
                             g.PlotWidth,
                             g.PlotHeight,
                             g.TickSpacingX,
                             g.NumTicksX,
                             g.TickSpacingY,
                             g.NumTicksY,
                             g.PlotRight,
                             g.PlotBottom,
                             toInt32(g.PlotWidth / 2.0)};
        QCOMPARE(got, expected);

        GamePlotCanvas canvas;
        canvas.resize(size);
        // Resize on a sized canvas must return the same points count, and its stored geometry must
        // equal the pure calculation.
        QCOMPARE(canvas.Resize(), expected.last());
        QCOMPARE(canvas.geometry(), g);
    }

    void primitives_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("args");
        QTest::addColumn<QRect>("box"); // bounding box of the drawn pixels
        QTest::addColumn<int>("count"); // number of drawn pixels
        // Arguments are x, y, width and height, so 4 × 5 gives 20 pixels.
        QTest::newRow("filled rectangle") << 0 << QList<int>{2, 3, 4, 5} << QRect(2, 3, 4, 5) << 20;
        // vBand takes x, two inclusive ends and a pen width. Rows 2 to 8 make 7 pixels whichever
        // end comes first.
        QTest::newRow("band, both ends") << 1 << QList<int>{5, 2, 8, 1} << QRect(5, 2, 1, 7) << 7;
        QTest::newRow("band, reversed ends") << 1 << QList<int>{5, 8, 2, 1} << QRect(5, 2, 1, 7) << 7;
        // A pen of 2 adds a column to the right of x, not the left, giving 2 × 7 = 14 pixels.
        QTest::newRow("band, pen 2 wide grows right")
            << 1 << QList<int>{5, 2, 8, 2} << QRect(5, 2, 2, 7) << 14;
        QTest::newRow("one-pixel band") << 1 << QList<int>{5, 4, 4, 1} << QRect(5, 4, 1, 1) << 1;
        // hLine takes x0, x1 and y, with both ends inclusive: x 3 to 9 on row 4 is 7 pixels.
        QTest::newRow("horizontal line") << 2 << QList<int>{3, 9, 4} << QRect(3, 4, 7, 1) << 7;
        // An outline of 6 × 4 sets only its border: 2 × 6 + 2 × 4 - 4 corners = 16 pixels. A zero
        // width draws nothing.
        QTest::newRow("outline") << 3 << QList<int>{2, 2, 6, 4} << QRect(2, 2, 6, 4) << 16;
        QTest::newRow("empty outline") << 3 << QList<int>{2, 2, 0, 4} << QRect() << 0;
    }
    void primitives()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, args);
        QFETCH(QRect, box);
        QFETCH(int, count);
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own block so that it has ended before the image is read
            // back.
            QPainter g(&image);
            switch (kind) {
            case 0:
                plotpx::fill(g, args[0], args[1], args[2], args[3], Qt::black);
                break;
            case 1:
                plotpx::vBand(g, args[0], args[1], args[2], Qt::black, args[3]);
                break;
            case 2:
                plotpx::hLine(g, args[0], args[1], args[2], Qt::black);
                break;
            case 3:
                plotpx::outlineRect(g, args[0], args[1], args[2], args[3], Qt::black);
                break;
            }
        }
        QRect drawn;
        int n = 0;
        // Every non-white pixel counts, and the box is the union of their one-pixel rects. An
        // empty drawing therefore keeps the null QRect that the empty case expects.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                    drawn |= QRect(x, y, 1, 1);
                    ++n;
                }
        QCOMPARE(drawn, box);
        QCOMPARE(n, count);
    }

    void stackBands_data()
    {
        QTest::addColumn<QList<double>>("freqs");
        QTest::addColumn<QList<int>>("spans"); // strategy, y0, y1 per band, top band first
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // With top 10, height 200 and bottom 210, the last strategy is stacked first. 0.2 × 200 =
        // 40 gives 10 to 50, 0.3 adds 60 pixels down to 110, and 0.5 takes the last 100 down to
        // 210.
        QTest::newRow("0.5 0.3 0.2") << QList<double>{0.5, 0.3, 0.2}
                                     << QList<int>{2, 10, 50, 1, 50, 110, 0, 110, 210};
        // 0.25 × 200 gives 50 pixels, from 10 to 60. 0.249 gives 49.8, which ends at 110. Strategy
        // 0's 100.2 pixels then stop at the bottom, 210.
        QTest::newRow("rounding up cuts the lowest band")
            << QList<double>{0.501, 0.249, 0.25} << QList<int>{2, 10, 60, 1, 60, 110, 0, 110, 210};
        // 0.00005 × 200 is only 0.01 of a pixel, yet one pixel is drawn. A frequency just under
        // 0.00005 gets no span at all.
        QTest::newRow("0.00005 draws one pixel") << QList<double>{0.00005} << QList<int>{0, 10, 11};
        QTest::newRow("just below draws nothing") << QList<double>{0.0000499} << QList<int>{};
        // A band with a negative, NaN or infinite frequency is dropped, and the bands below it
        // move up. Here strategy 1 alone fills 10 to 210. With NaN in the middle, the two halves
        // meet at 110.
        QTest::newRow("negative draws nothing") << QList<double>{-0.5, 1.0} << QList<int>{1, 10, 210};
        QTest::newRow("not a number draws nothing")
            << QList<double>{0.5, nan, 0.5} << QList<int>{2, 10, 110, 0, 110, 210};
        // Infinity for strategy 0 leaves only strategy 1's 0.25, which spans 10 to 60.
        QTest::newRow("infinity draws nothing") << QList<double>{inf, 0.25} << QList<int>{1, 10, 60};
    }
    void stackBands()
    {
        QFETCH(QList<double>, freqs);
        QFETCH(QList<int>, spans);
        QList<int> got;
        // The spans are flattened to triples so that the whole list compares in one QCOMPARE.
        for (const BandSpan& b : ::stackBands(freqs.constData(), int(freqs.size()), 10, 200, 210))
            got << b.strategy << b.y0 << b.y1;
        QCOMPARE(got, spans);
    }

    void defaultGame_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<Pixels>("pixels");
        const QRgb black = 0x000000;
        QTest::newRow("active")
            << true
            << Pixels{
                   {{45, 50}, 0x0000FF},  // strategy 1 is the top band
                   {{45, 150}, 0xFF0000}, // strategy 0 the bottom one
                   {{45, 105}, 0xFF0000}, // the boundary pixel belongs to the band drawn later
                   {{46, 50}, 0xFFFFFF},  // gap column
                   {{44, 100}, black},    {{546, 100}, black},
                   {{300, 4}, black},     {{300, 205}, black}, // frame
                   {{45, 0}, black},      {{95, 2}, black},
                   {{40, 5}, black},      {{42, 25}, black},    // ticks
                   {{95, 1}, 0xFFFFFF},   {{41, 25}, 0xFFFFFF}, // odd ticks are 3 pixels
                   {{545, 0}, black},     {{550, 205}, black},
                   {{548, 25}, black},    {{549, 25}, 0xFFFFFF},
               };
        // Inactive drawing swaps every colour: bands become paler tints, the gap column turns
        // 0xEEEEEE and the axes 0x666666. The area outside the panel stays white.
        QTest::newRow("inactive") << false
                                  << Pixels{
                                         {{45, 50}, 0x5E5EDD},  {{45, 150}, 0xDD5E5E}, {{46, 50}, 0xEEEEEE},
                                         {{44, 100}, 0x666666}, {{45, 0}, 0x666666},   {{0, 0}, 0xFFFFFF},
                                     };
    }
    void defaultGame()
    {
        QFETCH(bool, active);
        QFETCH(Pixels, pixels);
        GameCore game;
        makeGame(game);
        const QImage image = renderPlot(plotDataOf(game), active);
        savePicture(image, QStringLiteral("default-") + QTest::currentDataTag());
        checkPixels(image, pixels);
        // 0xEEEEEE is the crash box fill, but the inactive picture uses the same grey for its gap
        // columns. The absence check therefore only holds when active.
        QVERIFY(!containsColor(image, image.rect(), 0xEEEEEE) || !active); // no crash box
    }

    void twoRoles_data()
    {
        QTest::addColumn<bool>("areas");
        QTest::addColumn<Pixels>("pixels");
        // With two roles each panel is 100 rows tall, and a black line at y 105 splits them. Both
        // panels stack blue over red, and the left ticks run every 10 pixels instead of 20.
        QTest::newRow("areas") << true
                               << Pixels{
                                      {{300, 105}, 0x000000},                        // middle line
                                      {{45, 30}, 0x0000FF},   {{45, 80}, 0xFF0000},  // upper panel
                                      {{45, 130}, 0x0000FF},  {{45, 180}, 0xFF0000}, // lower panel
                                      {{145, 103}, 0x000000}, {{145, 107}, 0x000000},
                                      {{145, 102}, 0xFF0000},                        // long middle tick
                                      {{95, 104}, 0x000000},  {{95, 103}, 0xFF0000}, // short middle tick
                                      {{40, 25}, 0x000000},   {{42, 15}, 0x000000},
                                      {{41, 15}, 0xFFFFFF}, // ticks every 10 pixels
                                      {{300, 205}, 0x000000},
                                  };
        QTest::newRow("curves") << false
                                << Pixels{
                                       {{300, 105}, 0x000000},
                                       {{300, 206}, 0x000000}, // frame one pixel lower
                                       {{300, 55}, 0x0000FF},
                                       {{300, 56}, 0x0000FF}, // upper curve rows 55 and 56
                                       {{300, 156}, 0x0000FF},
                                       {{300, 157}, 0x0000FF}, // lower panel starts at 106
                                       {{300, 158}, 0xFFFFFF},
                                   };
    }
    void twoRoles()
    {
        QFETCH(bool, areas);
        QFETCH(Pixels, pixels);
        GameCore game;
        // The plot is always rendered active here; only the areas flag differs between rows.
        makeGame(game, 2);
        const QImage image = renderPlot(plotDataOf(game, areas), true);
        savePicture(image, QStringLiteral("two-roles-") + QTest::currentDataTag());
        checkPixels(image, pixels);
    }

    void crashWarning_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<bool>("areas");
        QTest::addColumn<QList<double>>("lastRow1");
        QTest::addColumn<QList<double>>("lastRow2");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<bool>("lowerDrawn");
        // Row 250 is the last of the 251 filled rows. A last row summing to 0 raises the warning,
        // while a sum of exactly 0.5, or a NaN entry, does not.
        QTest::newRow("one role crashed")
            << 1 << true << QList<double>{0, 0} << QList<double>{} << true << true;
        QTest::newRow("sum exactly one half")
            << 1 << true << QList<double>{0.25, 0.25} << QList<double>{} << false << true;
        // When role 1 crashes, the lower panel is not drawn at all, which the sentinel background
        // reveals. A crash in role 2 still draws both panels and puts the box over the upper one.
        QTest::newRow("role 1 crashed: lower half untouched")
            << 2 << true << QList<double>{0, 0} << QList<double>{0.5, 0.5} << true << false;
        QTest::newRow("role 2 crashed: box over the upper panel")
            << 2 << true << QList<double>{0.5, 0.5} << QList<double>{0, 0} << true << true;
        QTest::newRow("not a number is no crash")
            << 1 << true << QList<double>{std::nan(""), 0} << QList<double>{} << false << true;
        // Curves test the row before the last: a crash in the last row only
        // shows no warning there.
        QTest::newRow("curves, last row only")
            << 1 << false << QList<double>{0, 0} << QList<double>{} << false << true;
    }
    void crashWarning()
    {
        QFETCH(int, roles);
        QFETCH(bool, areas);
        QFETCH(QList<double>, lastRow1);
        QFETCH(QList<double>, lastRow2);
        QFETCH(bool, warning);
        QFETCH(bool, lowerDrawn);
        GameCore game;
        makeGame(game, roles);
        // Only the columns listed are overwritten, so an empty list leaves that table as makeGame
        // filled it.
        for (int s = 0; s < lastRow1.size(); ++s)
            game.Frequency1.at(250, s) = lastRow1[s];
        for (int s = 0; s < lastRow2.size(); ++s)
            game.Frequency2.at(250, s) = lastRow2[s];
        // An unusual background colour marks pixels the plot never painted, so lowerDrawn can be
        // read from a single pixel in the lower half.
        const QRgb sentinel = 0x123456;
        const QImage image = renderPlot(plotDataOf(game, areas), true, QColor::fromRgb(sentinel));
        savePicture(image, QStringLiteral("crash-") + QTest::currentDataTag());

        // A pixel inside the box, in a gap column left of the text.
        const double h = QFontMetricsF(systemFont(12))
                             .boundingRect(QRectF(0, 0, 9999, 100000), Qt::TextWordWrap,
                                           QStringLiteral("Try increasing the baseline fitness."))
                             .height();
        // The box's top depends on the height of the wrapped message in the 12-point system font,
        // so the probe's y is computed from that same font rather than fixed. x 82 is even, like
        // the gap column 46 sampled in defaultGame.
        const QPoint inBox(82, 5 + 40 - toInt32(h) + 4);
        QCOMPARE((image.pixel(inBox) & 0xFFFFFF) == 0xEEEEEE, warning);
        if (warning)
            QVERIFY(!inkBox(image, QRect(85, 30, 150, 12)).isEmpty()); // "The population crashed."
        // Pixel (300, 150) lies in the lower half in either layout. It keeps the sentinel colour
        // only when nothing was painted there.
        QCOMPARE((image.pixel(300, 150) & 0xFFFFFF) != sentinel, lowerDrawn);
    }

    void curves()
    {
        GameCore game;
        makeGame(game);
        // With 0.25 and 0.75 in every row, red sits at y 205 - 0.25 × 200 = 155 and blue at 205 -
        // 150 = 55, each two rows tall.
        fillRows(game.Frequency1, 251, {0.25, 0.75});
        // Row 100 falls at x 45 + 2 × 100 = 245, so the segments on both sides of it, including
        // column 246, must be left out.
        game.Frequency1.at(100, 0) = std::nan("");
        const QImage image = renderPlot(plotDataOf(game, false), true);
        savePicture(image, QStringLiteral("curves"));
        checkPixels(image,
                    Pixels{
                        {{300, 155}, 0xFF0000},
                        {{300, 156}, 0xFF0000}, // y = 155, pen 2 × 2
                        {{300, 55}, 0x0000FF},
                        {{300, 56}, 0x0000FF},
                        {{300, 57}, 0xFFFFFF},
                        {{44, 100}, 0x000000},
                        {{300, 206}, 0x000000},
                        {{246, 156}, 0xFFFFFF}, // the segments next to the NaN are not drawn
                    });
        // Nothing runs off the panel towards the control's edges.
        QVERIFY(!containsColor(image, QRect(46, 0, 499, 4), 0xFF0000));
        // Rows 0 to 3 lie above the panel's top and rows from 207 lie below the frame, so red in
        // either place would mean a curve ran past the panel.
        QVERIFY(!containsColor(image, QRect(46, 207, 499, 37), 0xFF0000));
    }

    void inactiveCurves()
    {
        GameCore game;
        makeGame(game);
        // Inactive curves use 0xF7F7F7 for the panel background and 0x666666 for the axes.
        const QImage image = renderPlot(plotDataOf(game, false), false);
        checkPixels(image, Pixels{{{100, 20}, 0xF7F7F7}, {{44, 100}, 0x666666}});
    }

    void notANumberInAreas()
    {
        // A start row of all NaN (all initial weights 0) and a NaN band.
        GameCore game;
        makeGame(game);
        // With every entry of row 0 NaN, column 45 gets no band at all.
        game.Frequency1.at(0, 0) = std::nan("");
        game.Frequency1.at(0, 1) = std::nan("");
        // Row 10 is column 65. With strategy 1 NaN there, strategy 0's band is stacked from the
        // top, and column 67, for row 11, shows blue again.
        game.Frequency1.at(10, 1) = std::nan("");
        const QImage image = renderPlot(plotDataOf(game), true);
        checkPixels(image,
                    Pixels{
                        {{45, 50}, 0xFFFFFF},
                        {{45, 150}, 0xFFFFFF}, // column 0 shows background only
                        {{65, 50}, 0xFF0000},
                        {{65, 150}, 0xFFFFFF}, // red moved to the top, no band above the panel
                        {{67, 50}, 0x0000FF},
                    });
        // No band is stacked above PlotTop, even when a NaN shifts the others up.
        QVERIFY(!containsColor(image, QRect(46, 0, 499, 4), 0xFF0000));
    }

    void mutationMarker_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QPoint>("tip");
        QTest::addColumn<QRgb>("fill");
        // Generation 100 lands at x 145 in every row. The tip's y is the bottom of the role's
        // panel: 205 for a lone role or the lower role, and 105 for the upper of two. An inactive
        // plot fills the marker with 0xDDDD5E.
        QTest::newRow("one role") << 1 << 0 << true << QPoint(145, 205) << QRgb(0xFFFF00);
        QTest::newRow("one role, inactive") << 1 << 0 << false << QPoint(145, 205) << QRgb(0xDDDD5E);
        QTest::newRow("two roles, role 0") << 2 << 0 << true << QPoint(145, 105) << QRgb(0xFFFF00);
        QTest::newRow("two roles, role 1") << 2 << 1 << true << QPoint(145, 205) << QRgb(0xFFFF00);
    }
    void mutationMarker()
    {
        QFETCH(int, roles);
        QFETCH(int, role);
        QFETCH(bool, active);
        QFETCH(QPoint, tip);
        QFETCH(QRgb, fill);
        GameCore game;
        makeGame(game, roles);
        PlotData d = plotDataOf(game);
        d.mutationGen = 100;
        d.mutationRole = role;
        QPoint drawn;
        const QImage image = renderPlot(d, active, Qt::white, &drawn);
        savePicture(image, QStringLiteral("marker-") + QTest::currentDataTag());
        // renderPlot reports where it placed the tip. The two sampled points lie inside the
        // marker, above the tip.
        QCOMPARE(drawn, tip);
        checkPixels(image, Pixels{{tip + QPoint(-2, -7), fill}, {tip + QPoint(2, -10), fill}});
    }

    void noMarker_data()
    {
        QTest::addColumn<int>("gen");
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("genPerPoint");
        // Any one of a negative role, a negative generation or zero generations per point
        // suppresses the marker: the tip reads (-1, -1) and no yellow appears.
        QTest::newRow("no role") << 40 << -1 << 2;
        QTest::newRow("no generation") << -1 << 0 << 2;
        QTest::newRow("no generations per point") << 40 << 0 << 0;
    }
    void noMarker()
    {
        QFETCH(int, gen);
        QFETCH(int, role);
        QFETCH(int, genPerPoint);
        GameCore game;
        makeGame(game);
        PlotData d = plotDataOf(game);
        d.mutationGen = gen;
        d.mutationRole = role;
        d.genPerPoint = genPerPoint;
        QPoint tip;
        const QImage image = renderPlot(d, true, Qt::white, &tip);
        QCOMPARE(tip, QPoint(-1, -1));
        QVERIFY(!containsColor(image, image.rect(), 0xFFFF00));
    }

    void hugeMutationGeneration()
    {
        // A generation from a document far beyond the plot: the tip is
        // computed in 64 bits and clamped, and nothing is drawn.
        GameCore game;
        makeGame(game);
        PlotData d = plotDataOf(game);
        // Any pixel x for this generation lies beyond what an int holds, so the expected INT_MAX x
        // shows the clamp rather than a wrapped value.
        d.mutationGen = std::numeric_limits<int>::max();
        d.mutationRole = 0;
        d.genPerPoint = 1;
        QPoint tip;
        const QImage image = renderPlot(d, true, Qt::white, &tip);
        QCOMPARE(tip.x(), std::numeric_limits<int>::max());
        QVERIFY(!containsColor(image, image.rect(), 0xFFFF00));
    }

    void controlKeyCheckerboard()
    {
        GameCore game;
        makeGame(game);
        PlotData d = plotDataOf(game);
        // With controlKey set, the bands are drawn with a 2-pixel pen in a checkerboard, so gap
        // columns alternate between band colour and white.
        d.controlKey = true;
        const QImage image = renderPlot(d, true);
        checkPixels(image,
                    Pixels{
                        {{46, 51}, 0x0000FF}, // the 2-pixel pen fills the gap column
                        {{46, 50}, 0xFFFFFF}, // (a + b) even: checkerboard
                        {{45, 50}, 0x0000FF},
                        {{545, 205}, 0x000000}, // axes are drawn over it
                    });
    }

    void missingRowsAndColumns()
    {
        // Fewer columns than strategies, no rows, a control below its margins:
        // drawing does what it can and never throws.
        GameCore game;
        makeGame(game);
        // StrategyCount exceeds the table's two columns, yet the columns that exist still draw,
        // with blue on top.
        game.StrategyCount = 3;
        PlotData d = plotDataOf(game);
        QImage image = renderPlot(d, true);
        QCOMPARE(image.pixel(45, 50) & 0xFFFFFF, 0x0000FFu);
        // With zero rows no band is drawn but the axes still are, first in areas mode and, once
        // areas is cleared, in curve mode.
        game.Frequency1.resize(0, 2);
        image = renderPlot(d, true);
        QCOMPARE(image.pixel(45, 50) & 0xFFFFFF, 0xFFFFFFu);
        QCOMPARE(image.pixel(44, 100) & 0xFFFFFF, 0x000000u);
        d.areas = false;
        image = renderPlot(d, true);
        QCOMPARE(image.pixel(44, 100) & 0xFFFFFF, 0x000000u);
        makeGame(game);
        // A 40 × 20 control is smaller than the 82 × 44 margins, and rendering must still return
        // an image of exactly that size.
        image = renderPlot(plotDataOf(game), true, Qt::white, nullptr, QSize(40, 20));
        QCOMPARE(image.size(), QSize(40, 20));
    }

    void labels()
    {
        GameCore game;
        makeGame(game);
        const QImage one = renderPlot(plotDataOf(game), true);
        // "1.0" ends at x 38 near the top tick, "0.0" near the bottom one.
        const QRect top = inkBox(one, QRect(0, 0, 40, 14));
        QVERIFY2(
            top.right() <= 38 && top.right() >= 35 && top.top() <= 3,
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(top.x()).arg(top.y()).arg(top.width()).arg(top.height())));
        QVERIFY(!inkBox(one, QRect(20, 196, 20, 14)).isEmpty());
        // The same labels right of the plot, starting at PlotRight + 7.
        const QRect right = inkBox(one, QRect(551, 0, 31, 14));
        // PlotRight is 545, so labels that start at PlotRight + 7 begin near 552, allowing two
        // pixels of slack for the font.
        QVERIFY(right.left() >= 552 && right.left() <= 554);
        // x labels centred under every second tick; "500" under x 545.
        const QRect x500 = inkBox(one, QRect(520, 210, 50, 14));
        QVERIFY(qAbs(x500.center().x() - 545) <= 2);
        // "Generation" centred under the plot; "Proportion" reads upward at x 13.
        const QRect gen = inkBox(one, QRect(200, 222, 200, 22));
        QVERIFY(qAbs(gen.center().x() - 297) <= 2);
        const QRect prop = inkBox(one, QRect(0, 20, 16, 180));
        QVERIFY(prop.height() > prop.width() * 3);
        QVERIFY(qAbs(prop.center().y() - 103) <= 2);

        // With two roles each panel carries its own upright role name, centred near y 53 in rows 5
        // to 103 and near 153 in rows 106 to 204.
        makeGame(game, 2);
        const QImage two = renderPlot(plotDataOf(game), true);
        const QRect row = inkBox(two, QRect(0, 5, 16, 99));
        const QRect column = inkBox(two, QRect(0, 106, 16, 99));
        QVERIFY(qAbs(row.center().y() - 53) <= 2);
        QVERIFY(qAbs(column.center().y() - 153) <= 2);
        QVERIFY(column.height() > row.height()); // "Column" is the longer name
    }
};

KELVANE_TEST_MAIN(TestPlotDrawing)
#include "tst_plotdrawing.moc"
