/*
 * Samples the client model's running byte totals on a timer, turns the differences into rates and
 * paints them as two curves over a grid. updateRates adds one sample per direction and recomputes
 * fPeak, the scale that paintEvent and buildSamplePath share. The constructor only connects the
 * timer; clear starts it, and setGraphRangeMins ends in clear, so one of the two must be called
 * before sampling begins.
 */
#include "qt/trafficgraphwidget.h"

#include "qt/clientmodel.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The rate of a byte count over an interval, in kilobytes (1,024 bytes) per second.
float KilobytesPerSecond(quint64 nBytes, int nIntervalMs) {
    // For example, 7,680 bytes in 75 ms are 7.5 KB, or 100 KB/s. The lower bound of 1 ms keeps an
    // interval of zero from dividing by zero.
    return float(nBytes) * (1.0f / 1024.0f) * 1000.0f / float(std::max(nIntervalMs, 1));
}

} // namespace

TrafficGraphWidget::TrafficGraphWidget(QWidget* parent) : QWidget(parent), sampleTimer(new QTimer(this)) {
    connect(sampleTimer, &QTimer::timeout, this, &TrafficGraphWidget::updateRates);
}

// The current totals become the baseline, so the first sample does not count the traffic from
// before the binding. With a null model the timer may run on, but updateRates then does nothing.
void TrafficGraphWidget::bindClientModel(ClientModel* model) {
    clientModel = model;
    if (clientModel == nullptr) return;
    nLastBytesIn = clientModel->bytesReceived();
    nLastBytesOut = clientModel->bytesSent();
}

int TrafficGraphWidget::sampleInterval() const { return sampleTimer->interval(); }

void TrafficGraphWidget::setGraphRangeMins(int mins) {
    // A range of no time at all would sample without pause.
    nRangeMinutes = std::max(mins, 1);
    sampleTimer->stop();
    // A range of 5 minutes gives 300,000 / 800 = 375 ms. Old samples were taken at another
    // interval and would not fit the new time axis, hence the clear that follows.
    sampleTimer->setInterval(nRangeMinutes * 60000 / SAMPLES_PER_RANGE);
    clear();
}

void TrafficGraphWidget::clear() {
    sampleTimer->stop();
    vSamplesIn.clear();
    vSamplesOut.clear();
    fPeak = 0;
    if (clientModel != nullptr) {
        nLastBytesIn = clientModel->bytesReceived();
        nLastBytesOut = clientModel->bytesSent();
    }
    sampleTimer->start();
}

void TrafficGraphWidget::updateRates() {
    if (clientModel == nullptr) return;
    const quint64 nBytesIn = clientModel->bytesReceived();
    const quint64 nBytesOut = clientModel->bytesSent();
    // The subtraction is unsigned and relies on totals that only grow between samples.
    vSamplesIn.push_front(KilobytesPerSecond(nBytesIn - nLastBytesIn, sampleTimer->interval()));
    vSamplesOut.push_front(KilobytesPerSecond(nBytesOut - nLastBytesOut, sampleTimer->interval()));
    nLastBytesIn = nBytesIn;
    nLastBytesOut = nBytesOut;
    while (vSamplesIn.size() > SAMPLES_PER_RANGE)
        vSamplesIn.pop_back();
    while (vSamplesOut.size() > SAMPLES_PER_RANGE)
        vSamplesOut.pop_back();
    // The peak is searched for anew each time, since the sample that set it may just have dropped
    // out.
    fPeak = 0;
    for (float fSample : vSamplesIn)
        fPeak = std::max(fPeak, fSample);
    for (float fSample : vSamplesOut)
        fPeak = std::max(fPeak, fSample);
    update();
}

// Needs fPeak above zero, which paintEvent checks before. The path starts on the base line at the
// right edge, runs left through the samples and drops back to the base line under the oldest, so
// filling it colours the area below the curve.
void TrafficGraphWidget::buildSamplePath(QPainterPath& path, const QQueue<float>& samples) const {
    const int nSamples = int(samples.size());
    if (nSamples == 0) return;
    const int w = width() - 2 * MARGIN;
    const int h = height() - 2 * MARGIN;
    int x = MARGIN + w;
    path.moveTo(x, MARGIN + h);
    for (int i = 0; i < nSamples; ++i) {
        // Multiplying before dividing keeps the whole-number precision. In a widget 820 pixels
        // wide, w is 800 and sample 100 lands at 10 + 800 - 100 = 710.
        x = MARGIN + w - w * i / SAMPLES_PER_RANGE;
        const int y = MARGIN + h - int(float(h) * samples.at(i) / fPeak);
        path.lineTo(x, y);
    }
    path.lineTo(x, MARGIN + h);
}

void TrafficGraphWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Without traffic only the black background is drawn; the logarithm and the divisions below
    // need a positive peak.
    if (fPeak <= 0.0f) return;

    QColor axisColour(Qt::gray);
    const int h = height() - 2 * MARGIN;
    const auto lineAt = [&](float fRate) { return int(float(MARGIN + h) - float(h) * fRate / fPeak); };
    painter.setPen(axisColour);
    painter.drawLine(MARGIN, MARGIN + h, width() - MARGIN, MARGIN + h);

    // The grid's step is the largest power of ten not above the peak.
    int nBase = int(std::floor(std::log10(fPeak)));
    // The logarithm of an exact power of ten may come out just below it.
    if (std::pow(10.0f, float(nBase + 1)) <= fPeak) ++nBase;
    const float fStep = std::pow(10.0f, float(nBase));
    const QString strUnit = tr("KB/s");
    painter.drawText(MARGIN, lineAt(fStep), QStringLiteral("%1 %2").arg(double(fStep)).arg(strUnit));
    // With a peak of 250 the step is 100 and lines are drawn at 100 and 200. As 250 / 100 is at
    // most 3, the finer grid adds lines every 10, up to 240.
    for (int n = 1; float(n) * fStep < fPeak; ++n)
        painter.drawLine(MARGIN, lineAt(float(n) * fStep), width() - MARGIN, lineAt(float(n) * fStep));

    // Three coarse lines or fewer: a finer grid a tenth as wide, without the lines on the coarse ones.
    if (fPeak / fStep <= 3.0f) {
        axisColour = axisColour.darker(200);
        painter.setPen(axisColour);
        const float fStep2 = std::pow(10.0f, float(nBase - 1));
        painter.drawText(MARGIN, lineAt(fStep2), QStringLiteral("%1 %2").arg(double(fStep2)).arg(strUnit));
        for (int n = 1; float(n) * fStep2 < fPeak; ++n) {
            if (n % 10 == 0) continue;
            painter.drawLine(MARGIN, lineAt(float(n) * fStep2), width() - MARGIN, lineAt(float(n) * fStep2));
        }
    }

    // The received curve first, the sent one over it: each a half-transparent fill with a solid outline.
    const auto drawCurve = [&](const QQueue<float>& samples, const QColor& fill, Qt::GlobalColor outline) {
        if (samples.empty()) return;
        QPainterPath path;
        buildSamplePath(path, samples);
        painter.fillPath(path, fill);
        painter.setPen(outline);
        painter.drawPath(path);
    };
    drawCurve(vSamplesIn, QColor(0, 255, 0, 128), Qt::green);
    drawCurve(vSamplesOut, QColor(255, 0, 0, 128), Qt::red);
}
