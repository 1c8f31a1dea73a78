// Draws the About picture (resources/about.png): a rock-paper-scissors
// replicator flow in the simplex beside its stacked frequencies. Not built
// with the program; when the picture should change:
//   cmake --build build --target draw_about
//   QT_QPA_PLATFORM=offscreen build/draw_about resources/about.png
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>

using V = std::array<double, 3>;
// Replicator dynamics of a generalised rock-paper-scissors game.
static V step(V x, double a, double b, double dt)
{
    // Each strategy earns a against the one it beats and loses b to the one that beats it: 0 beats
    // 2, 1 beats 0, 2 beats 1.
    double A[3][3] = {{0, -b, a}, {a, 0, -b}, {-b, a, 0}};
    V f{};
    // f holds each strategy's fitness (A·x), and mean is the population's average fitness x·f.
    double mean = 0;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            f[i] += A[i][j] * x[j];
        mean += x[i] * f[i];
    }
    V y;
    double s = 0;
    for (int i = 0; i < 3; i++) {
        // One Euler step of the replicator equation. The increments sum to zero when x sums to 1,
        // so s differs from 1 only by rounding, and dividing by it keeps y on the simplex.
        y[i] = x[i] + dt * x[i] * (f[i] - mean);
        s += y[i];
    }
    for (int i = 0; i < 3; i++)
        y[i] /= s;
    return y;
}
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QImage img(360, 240, QImage::Format_ARGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 240);
    g.setColorAt(0, QColor(0xF4, 0xF1, 0xE8));
    g.setColorAt(1, QColor(0xE2, 0xE8, 0xEE));
    p.fillRect(img.rect(), g);
    // simplex
    QPointF A(40, 205), B(220, 205), C(130, 49);
    // Maps barycentric proportions to a point in the triangle, with pure strategy i at vertex A, B
    // or C; (1/3,1/3,1/3) lands on the centroid (130,153).
    auto map = [&](V x) {
        return QPointF(x[0] * A.x() + x[1] * B.x() + x[2] * C.x(),
                       x[0] * A.y() + x[1] * B.y() + x[2] * C.y());
    };
    QPolygonF tri;
    tri << A << B << C;
    p.setPen(QPen(QColor(0x44, 0x44, 0x44), 1.5));
    // A translucent white fill lets the gradient background show through the simplex.
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawPolygon(tri);
    QColor cols[3] = {QColor(0xFF, 0, 0), QColor(0, 0, 0xFF), QColor(0x00, 0x66, 0x33)};
    // trajectories spiralling in (a > b: stable interior point)
    double starts[][3] = {{0.80, 0.10, 0.10}, {0.62, 0.30, 0.08}, {0.45, 0.45, 0.10}, {0.15, 0.70, 0.15}};
    int k = 0;
    for (auto& s : starts) {
        V x{s[0], s[1], s[2]};
        QPainterPath path(map(x));
        // 9000 steps of 0.004 cover time 36; keeping every sixth step gives 1500 path vertices.
        for (int i = 0; i < 9000; i++) {
            x = step(x, 1.4, 1.0, 0.004);
            if (i % 6 == 0)
                path.lineTo(map(x));
        }
        // There are four starts but three colours, so the fourth trajectory reuses red.
        QColor c = cols[k % 3];
        c.setAlpha(200);
        p.setPen(QPen(c, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        k++;
    }
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; i++) {
        p.setBrush(cols[i]);
        p.drawEllipse((i == 0 ? A : i == 1 ? B : C), 5, 5);
    }
    p.setBrush(QColor(0x33, 0x33, 0x33));
    // Marks the interior rest point; the cyclic payoffs make it the centroid.
    p.drawEllipse(map({1.0 / 3, 1.0 / 3, 1.0 / 3}), 2.5, 2.5);
    // stacked area strip on the right
    QRectF strip(244, 60, 100, 120);
    V x{0.7, 0.2, 0.1};
    int n = 100;
    std::vector<V> xs;
    // Records 100 samples from (0.7,0.2,0.1), 60 steps (time 0.24) apart.
    for (int i = 0; i < n; i++) {
        xs.push_back(x);
        for (int s = 0; s < 60; s++)
            x = step(x, 1.4, 1.0, 0.004);
    }
    // Each layer is a band from the sum of the lower layers (lo) to that sum plus its own share
    // (hi). The band is traced forward along its lower edge and back along its upper one, then
    // closed.
    for (int layer = 0; layer < 3; layer++) {
        QPainterPath path;
        for (int i = 0; i < n; i++) {
            double lo = 0;
            for (int l = 0; l < layer; l++)
                lo += xs[i][l];
            // Spreads samples 0..99 over the strip, so sample 99 lands on the right edge at x=344.
            double xx = strip.left() + strip.width() * i / (n - 1);
            // Proportions rise from the strip's bottom: 0 maps to y=180 and 1 to y=60.
            double yy = strip.bottom() - strip.height() * lo;
            if (i == 0)
                path.moveTo(xx, yy);
            else
                path.lineTo(xx, yy);
        }
        for (int i = n - 1; i >= 0; i--) {
            double hi = 0;
            for (int l = 0; l <= layer; l++)
                hi += xs[i][l];
            double xx = strip.left() + strip.width() * i / (n - 1);
            double yy = strip.bottom() - strip.height() * hi;
            path.lineTo(xx, yy);
        }
        path.closeSubpath();
        QColor c = cols[layer];
        c.setAlpha(210);
        p.setBrush(c);
        // The pen is still NoPen from the vertex dots, so the bands are filled without outlines.
        p.drawPath(path);
    }
    // The frame is drawn after the bands so its border stays on top of them.
    p.setPen(QPen(QColor(0x44, 0x44, 0x44), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(strip);
    QFont f("DejaVu Sans");
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x22, 0x2B, 0x38));
    p.drawText(QRectF(0, 6, 360, 40), Qt::AlignHCenter | Qt::AlignVCenter, "Kelvane");
    QFont f2("DejaVu Sans");
    f2.setPixelSize(11);
    p.setFont(f2);
    p.setPen(QColor(0x44, 0x4C, 0x58));
    p.drawText(QRectF(230, 186, 128, 40), Qt::AlignHCenter | Qt::AlignTop, "evolutionary\ndynamics of games");
    p.end();
    img.save(argv[1]);
}
