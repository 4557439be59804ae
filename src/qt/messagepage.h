#ifndef TOVALINT_QT_MESSAGEPAGE_H
#define TOVALINT_QT_MESSAGEPAGE_H

#include <QPoint>
#include <QString>
#include <QWidget>

class MessageModel;
class MessageViewDelegate;
class QAction;
class QItemSelectionModel;
class QMenu;
class QSortFilterProxyModel;

namespace Ui {
class MessagePage;
}

// The secure-messages page. In the list mode a table shows one row per conversation (the other party's address
// with an own address); selecting one opens the conversation mode, which shows its messages as bubbles, oldest
// first, with an editor for the reply. Both modes show the one proxy of the message model, whose filter and sort
// go with the mode.
class MessagePage : public QWidget {
    Q_OBJECT

public:
    explicit MessagePage(QWidget* parent = nullptr);
    ~MessagePage() override;

    void bindModel(MessageModel* model);

public slots:
    void exportClicked();

private slots:
    void on_sendButton_clicked();
    void on_newButton_clicked();
    void on_copyFromAddressButton_clicked();
    void on_copyToAddressButton_clicked();
    void on_deleteButton_clicked();
    void on_backButton_clicked();
    void selectionChanged();
    void itemSelectionChanged();
    void incomingMessage();
    void contextualMenu(const QPoint& point);
    void modelWasReset();

private:
    QSortFilterProxyModel* proxy() const;
    // The proxy shows the open conversation, oldest first, and its first message is selected.
    void applyConversationFilter();
    void showSelectionControls(bool fSelection);
    // The page as a selection of either view leaves it: without one the message and its controls go, with one the
    // controls show and the list gives way. True when something is selected.
    bool followSelection(const QItemSelectionModel* selection);

    Ui::MessagePage* ui;
    MessageModel* model = nullptr;
    QMenu* contextMenu;
    QAction* replyAction;
    QAction* copyFromAddressAction;
    QAction* copyToAddressAction;
    QAction* deleteAction;
    QString replyFromAddress;
    QString replyToAddress;
    MessageViewDelegate* messageDelegate;
    bool fConversationOpen = false;
    bool fOpening = false;
};

#endif
