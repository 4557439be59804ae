// The traffic graph painted into an image: black while idle or without samples, the coarse and the finer grid
// where the rules put them for two peaks and a peak below one, the two curves, the sample interval of a range,
// the clamp of a range of no time, and the oldest sample dropped past 800.
#include "harness/fakeclientmodel.h"
#include "harness/guitest.h"
#include "harness/screenshot.h"

#include "qt/trafficgraphwidget.h"

#include <QImage>

#include <memory>

namespace {

// The widget's size in the tests: a plot area of 800 x 200 pixels inside the margins.
constexpr int WIDTH = 820;
constexpr int HEIGHT = 220;
constexpr int PLOT_HEIGHT = HEIGHT - 20;
// A column of the grid away from the labels on the left and the curves on the right.
constexpr int GRID_COLUMN = 400;

const QRgb BLACK = qRgb(0, 0, 0);
const QRgb COARSE = QColor(Qt::gray).rgb();
const QRgb FINE = QColor(Qt::gray).darker(200).rgb();

QImage Paint(TrafficGraphWidget& graph) {
    QImage image(graph.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    graph.render(&image);
    return image;
}

// The row of the grid line of a rate, as the graph computes it.
int RowOf(float fRate, float fPeak) { return int(float(10 + PLOT_HEIGHT) - float(PLOT_HEIGHT) * fRate / fPeak); }

// The rows of the image's grid column, by colour; everything that is neither line colour must be black.
QList<int> RowsOf(const QImage& image, QRgb colour) {
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(GRID_COLUMN, y) == colour) rows << y;
    return rows;
}

} // namespace

class TrafficGraphWidgetTests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void idleIsBlack();
    void sampleIntervals_data();
    void sampleIntervals();
    void gridOfThePeak_data();
    void gridOfThePeak();
    void curves();
    void oldestSampleDropped();
    void clearMeasuresFromNow();

private:
    // One sample in which the totals grew by these many bytes.
    void Sample(quint64 nBytesIn, quint64 nBytesOut);

    std::unique_ptr<FakeClientModel> model;
    std::unique_ptr<TrafficGraphWidget> graph;
};

void TrafficGraphWidgetTests::init() {
    model = std::make_unique<FakeClientModel>();
    graph = std::make_unique<TrafficGraphWidget>(nullptr);
    graph->resize(WIDTH, HEIGHT);
}

void TrafficGraphWidgetTests::cleanup() {
    graph.reset();
    model.reset();
}

void TrafficGraphWidgetTests::Sample(quint64 nBytesIn, quint64 nBytesOut) {
    model->nBytesIn += nBytesIn;
    model->nBytesOut += nBytesOut;
    graph->updateRates();
}

void TrafficGraphWidgetTests::idleIsBlack() {
    QImage black(WIDTH, HEIGHT, QImage::Format_RGB32);
    black.fill(Qt::black);
    // No model: samples change nothing.
    graph->setGraphRangeMins(30);
    graph->updateRates();
    QCOMPARE(graph->sampleCount(), 0);
    QCOMPARE(Paint(*graph), black);
    // Samples of no traffic keep it black: there is no peak to scale to.
    graph->bindClientModel(model.get());
    Sample(0, 0);
    Sample(0, 0);
    QCOMPARE(graph->sampleCount(), 2);
    QCOMPARE(graph->peakRate(), 0.0f);
    QCOMPARE(Paint(*graph), black);
}

void TrafficGraphWidgetTests::sampleIntervals_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("interval");

    QTest::newRow("5 minutes") << 5 << 5 << 375;
    QTest::newRow("30 minutes") << 30 << 30 << 2250;
    QTest::newRow("a day") << 1440 << 1440 << 108000;
    QTest::newRow("one minute") << 1 << 1 << 75;
    QTest::newRow("no time is one minute") << 0 << 1 << 75;
    QTest::newRow("a negative range is one minute") << -5 << 1 << 75;
}

void TrafficGraphWidgetTests::sampleIntervals() {
    QFETCH(int, minutes);
    QFETCH(int, range);
    QFETCH(int, interval);

    graph->bindClientModel(model.get());
    Sample(1024, 0);
    graph->setGraphRangeMins(minutes);
    QCOMPARE(graph->rangeMinutes(), range);
    QCOMPARE(graph->sampleInterval(), interval);
    // A new range starts empty.
    QCOMPARE(graph->sampleCount(), 0);
    // A kilobyte over one interval.
    Sample(1024, 0);
    QCOMPARE(graph->peakRate(), 1000.0f / float(interval));
}

void TrafficGraphWidgetTests::gridOfThePeak_data() {
    QTest::addColumn<quint64>("bytes"); // received in one sample of 2,250 ms
    QTest::addColumn<float>("peak");
    QTest::addColumn<QList<float>>("coarse"); // the rates of the coarse lines
    QTest::addColumn<QList<float>>("fine");

    // 250 KB/s: lines at 100 and 200, and finer ones every 10 but on those two.
    QList<float> fine250;
    for (int n = 1; n < 25; ++n)
        if (n % 10 != 0) fine250 << float(10 * n);
    QTest::newRow("250 KB/s") << quint64(576000) << 250.0f << QList<float>{100, 200} << fine250;
    // 1,000 KB/s: the only coarse line would lie at the peak; finer ones from 100 to 900.
    QList<float> fine1000;
    for (int n = 1; n < 10; ++n)
        fine1000 << float(100 * n);
    QTest::newRow("1000 KB/s") << quint64(2304000) << 1000.0f << QList<float>{} << fine1000;
    // 0.5 KB/s: lines every 0.1 and no finer grid, since the peak holds the step five times.
    QTest::newRow("0.5 KB/s") << quint64(1152) << 0.5f << QList<float>{0.1f, 0.1f * 2, 0.1f * 3, 0.1f * 4}
                              << QList<float>{};
}

void TrafficGraphWidgetTests::gridOfThePeak() {
    QFETCH(quint64, bytes);
    QFETCH(float, peak);
    QFETCH(QList<float>, coarse);
    QFETCH(QList<float>, fine);

    graph->bindClientModel(model.get());
    graph->setGraphRangeMins(30);
    Sample(bytes, 0);
    QCOMPARE(graph->peakRate(), peak);

    const QImage image = Paint(*graph);
    QList<int> coarseRows{10 + PLOT_HEIGHT}; // the baseline
    for (float fRate : coarse)
        coarseRows << RowOf(fRate, peak);
    std::sort(coarseRows.begin(), coarseRows.end());
    QList<int> fineRows;
    for (float fRate : fine)
        fineRows << RowOf(fRate, peak);
    std::sort(fineRows.begin(), fineRows.end());
    QCOMPARE(RowsOf(image, COARSE), coarseRows);
    QCOMPARE(RowsOf(image, FINE), fineRows);
    QCOMPARE(RowsOf(image, BLACK).size() + coarseRows.size() + fineRows.size(), qsizetype(HEIGHT));
    SaveScreenshot(graph.get(), QStringLiteral("trafficgraph_%1").arg(QString::number(double(peak))));
}

void TrafficGraphWidgetTests::curves() {
    graph->bindClientModel(model.get());
    graph->setGraphRangeMins(30);
    // The rows looked at lie between the lines of the grid (every 10 KB/s).
    // Five samples of 200 KB/s received and 50 KB/s sent: the newest at the right edge, each older one a pixel
    // further left, so the curves cover columns 806 to 810.
    for (int i = 0; i < 5; ++i)
        Sample(460800, 115200);
    QCOMPARE(graph->peakRate(), 200.0f);
    const QImage image = Paint(*graph);
    const int x = WIDTH - 10 - 2; // inside both fills, away from their outlines
    // Below the sent curve the red fill lies over the green one; above it only the green one shows; above both
    // the picture is black, and so it is left of the oldest sample.
    const QColor both = image.pixelColor(x, RowOf(25, 200));
    QVERIFY2(both.red() > 100 && both.green() > 30 && both.blue() == 0, qPrintable(both.name()));
    const QColor receivedOnly = image.pixelColor(x, RowOf(125, 200));
    QVERIFY2(receivedOnly.green() > 100 && receivedOnly.red() == 0 && receivedOnly.blue() == 0,
             qPrintable(receivedOnly.name()));
    QCOMPARE(image.pixel(x, RowOf(199, 200) - 2), BLACK);
    QCOMPARE(image.pixel(WIDTH - 10 - 6, RowOf(125, 200)), BLACK);
    SaveScreenshot(graph.get(), QStringLiteral("trafficgraph_curves"));
}

void TrafficGraphWidgetTests::oldestSampleDropped() {
    graph->bindClientModel(model.get());
    graph->setGraphRangeMins(30);
    // The first sample is the largest; the next 799 keep it, the 801st pushes it out.
    Sample(576000, 0);
    for (int i = 1; i < TrafficGraphWidget::SAMPLES_PER_RANGE; ++i)
        Sample(2304, 2304);
    QCOMPARE(graph->sampleCount(), 800);
    QCOMPARE(graph->peakRate(), 250.0f);
    Sample(2304, 2304);
    QCOMPARE(graph->sampleCount(), 800);
    QCOMPARE(graph->peakRate(), 1.0f);
    for (int i = 0; i < 10; ++i)
        Sample(0, 0);
    QCOMPARE(graph->sampleCount(), 800);
}

void TrafficGraphWidgetTests::clearMeasuresFromNow() {
    graph->bindClientModel(model.get());
    graph->setGraphRangeMins(30);
    Sample(576000, 0);
    // Traffic before a clear does not count in the first sample after it.
    model->nBytesIn += 1000000;
    graph->clear();
    QCOMPARE(graph->sampleCount(), 0);
    QCOMPARE(graph->peakRate(), 0.0f);
    Sample(2304, 0);
    QCOMPARE(graph->peakRate(), 1.0f);
}

TOVALINT_GUI_TEST_MAIN(TrafficGraphWidgetTests)
#include "trafficgraphwidget_tests.moc"
