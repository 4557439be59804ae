#ifndef TOVALINT_QT_EVENTLOOPPROBE_H
#define TOVALINT_QT_EVENTLOOPPROBE_H

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

// An opt-in measure of how responsive the interface stays: a short timer on the interface thread notes the
// longest time between two of its turns, and once a second a line "<UTC milliseconds> <longest gap in ms>" for that
// second goes to a file. A test names the file in the environment variable TOVALINT_EVENT_LOOP_PROBE and reads the
// lines of the time it is interested in; without the variable nothing runs.
class EventLoopProbe : public QObject {
    Q_OBJECT

public:
    static constexpr char ENVIRONMENT_VARIABLE[] = "TOVALINT_EVENT_LOOP_PROBE";
    // The timer's step, which is also the least gap the probe can see.
    static constexpr int TICK_MS = 5;
    static constexpr int REPORT_MS = 1000;

    explicit EventLoopProbe(QObject* parent = nullptr);

    // Starts writing to the file the environment names; false when none is named or it cannot be written.
    bool startFromEnvironment();
    bool start(const QString& path);
    // The longest gap since the last report.
    qint64 longestGap() const { return nLongestGap; }

private:
    void tick();

    QFile file;
    QTimer timer;
    QElapsedTimer clock;
    qint64 nLastTick = 0;
    qint64 nLastReport = 0;
    qint64 nLongestGap = 0;
};

#endif
