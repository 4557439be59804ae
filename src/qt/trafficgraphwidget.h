#ifndef TOVALINT_QT_TRAFFICGRAPHWIDGET_H
#define TOVALINT_QT_TRAFFICGRAPHWIDGET_H

#include <QQueue>
#include <QWidget>

class ClientModel;
class QPainterPath;
class QTimer;

// The node's traffic as two filled curves, received (green) and sent (red), in kilobytes per second over a time
// range: a timer samples the client model's byte totals 800 times per range, the newest sample at the right
// edge, and the picture is scaled to the largest sample kept, with a grid at the powers of ten below it.
class TrafficGraphWidget : public QWidget {
    Q_OBJECT

public:
    // Samples kept per direction, the width of the whole range.
    static constexpr int SAMPLES_PER_RANGE = 800;
    // Pixels between the widget's edges and the plot area, on every side.
    static constexpr int MARGIN = 10;

    explicit TrafficGraphWidget(QWidget* parent);

    void bindClientModel(ClientModel* model);
    int rangeMinutes() const { return nRangeMinutes; }
    // The milliseconds between two samples.
    int sampleInterval() const;
    int sampleCount() const { return int(vSamplesIn.size()); }
    float peakRate() const { return fPeak; }

public Q_SLOTS:
    void updateRates();
    // A range below one minute is taken as one minute.
    void setGraphRangeMins(int mins);
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildSamplePath(QPainterPath& path, const QQueue<float>& samples) const;

    QTimer* sampleTimer;
    float fPeak = 0;
    int nRangeMinutes = 0;
    QQueue<float> vSamplesIn;  // newest first, kilobytes per second
    QQueue<float> vSamplesOut; // newest first
    quint64 nLastBytesIn = 0;
    quint64 nLastBytesOut = 0;
    ClientModel* clientModel = nullptr;
};

#endif
