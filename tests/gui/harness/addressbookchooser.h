#ifndef TOVALINT_TESTS_GUI_HARNESS_ADDRESSBOOKCHOOSER_H
#define TOVALINT_TESTS_GUI_HARNESS_ADDRESSBOOKCHOOSER_H

#include "harness/modalresponder.h"

#include <QString>
#include <QStringList>

// What a person does with the address book opened to pick an address: a ModalResponder answer that finds the
// chooser (an AddressBookPage), notes the addresses it lists and its title, saves a screenshot when asked, and then
// double-clicks the row of the address to pick, or presses Escape when there is none to pick (or the chooser does
// not list it). Any other modal window is rejected.
class AddressBookChooser {
public:
    // pick: the address to double-click; empty for Escape. screenshot: the file's name, or empty for none.
    explicit AddressBookChooser(const QString& pick = QString(), const QString& screenshot = QString());

    ModalResponder::Answer Answer();

    QStringList listed; // the addresses of the chooser's rows, top to bottom
    QString title;
    int nChoosers = 0;    // the choosers it answered
    bool fMissed = false; // the double click or Escape left the chooser open (it was then rejected)

private:
    QString pick;
    QString screenshot;
};

#endif
