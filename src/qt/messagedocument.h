#ifndef TOVALINT_QT_MESSAGEDOCUMENT_H
#define TOVALINT_QT_MESSAGEDOCUMENT_H

#include <QTextDocument>

#include <atomic>

// The document a received message is laid out in. A message is the sender's own HTML, so it may name images
// and style sheets anywhere: on this machine (file:), in the program's resources (qrc:) or on the network. A plain
// QTextDocument loads local files and resources for them, which would let a stranger probe and show the
// reader's files; this one refuses every resource, so a message shows its text and nothing it points at.
class MessageDocument : public QTextDocument {
    Q_OBJECT

public:
    explicit MessageDocument(QObject* parent = nullptr) : QTextDocument(parent) {}

    // The resources refused by every message document so far.
    static int refusedLoads() { return nRefusedLoads.load(); }

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    static std::atomic<int> nRefusedLoads;
};

#endif
