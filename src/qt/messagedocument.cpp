#include "qt/messagedocument.h"

std::atomic<int> MessageDocument::nRefusedLoads{0};

QVariant MessageDocument::loadResource(int, const QUrl&) {
    ++nRefusedLoads;
    return QVariant();
}
