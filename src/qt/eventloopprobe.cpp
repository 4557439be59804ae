#include "qt/eventloopprobe.h"

#include <QDateTime>

#include <algorithm>
#include <cstdlib>

EventLoopProbe::EventLoopProbe(QObject* parent) : QObject(parent) {
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(TICK_MS);
    connect(&timer, &QTimer::timeout, this, &EventLoopProbe::tick);
}

bool EventLoopProbe::startFromEnvironment() {
    const char* pszPath = std::getenv(ENVIRONMENT_VARIABLE);
    return pszPath != nullptr && *pszPath != '\0' && start(QString::fromLocal8Bit(pszPath));
}

bool EventLoopProbe::start(const QString& path) {
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return false;
    clock.start();
    nLastTick = 0;
    nLastReport = 0;
    nLongestGap = 0;
    timer.start();
    return true;
}

void EventLoopProbe::tick() {
    const qint64 nNow = clock.elapsed();
    nLongestGap = std::max(nLongestGap, nNow - nLastTick);
    nLastTick = nNow;
    if (nNow - nLastReport < REPORT_MS) return;
    file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + QByteArray::number(nLongestGap) + '\n');
    file.flush();
    nLastReport = nNow;
    nLongestGap = 0;
}
